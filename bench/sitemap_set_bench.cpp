// Building and saving a site map of 120,000 pages as .xml.gz: an index and three parts.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "output/SitemapSet.h"
#include "output/SitemapWriters.h"

namespace {

TResultRows MakeRows(std::int64_t count) {
  TResultRows rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    // Rows 0, 3, 6 and so on have an empty third field, 40,000 of the 120,000, so both the filled
    // and the empty case are built. The others get a different number each.
    rows.push_back({"Page " + std::to_string(i),
                    "http://127.0.0.1:8080/section-" + std::to_string(i % 100) + "/page-" + std::to_string(i) + ".html",
                    i % 3 == 0 ? std::optional<std::int64_t>() : std::optional<std::int64_t>(1773479520 + i)});
  }
  return rows;
}

void BM_XmlGzSetBuild(benchmark::State& state) {
  const TResultRows rows = MakeRows(state.range(0));
  std::size_t files = 0, bytes = 0;
  for (auto _ : state) {
    const TSitemapSet set = BuildXmlSitemapSet(rows, DefaultHeaderTemplate, DefaultEntryTemplate, "/tmp/map.xml.gz",
                                               "http://127.0.0.1:8080/");
    files = set.Files.size();
    // Reset on each pass, so the counters describe one set, not the sum over all iterations.
    bytes = 0;
    for (const TFileBytes& file : set.Files) bytes += file.Bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["gz_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_XmlGzSetBuild)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_XmlGzSetBuildAndSave(benchmark::State& state) {
  const TResultRows rows = MakeRows(state.range(0));
  // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
  // pointer to a literal. From then on it holds the real folder name, which the path and the final
  // removal both use.
  char pattern[] = "/tmp/varnholt_setbench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(pattern) + "/map.xml.gz";
  for (auto _ : state) {
    // Each pass saves to the same path, so from the second one on the names are already taken in
    // the folder.
    const TSaveResult saved = SaveSitemapSet(
        BuildXmlSitemapSet(rows, DefaultHeaderTemplate, DefaultEntryTemplate, path, "http://127.0.0.1:8080/"));
    if (!saved.Ok) state.SkipWithError(saved.Error.c_str());
  }
  std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_XmlGzSetBuildAndSave)->Arg(120000)->Unit(benchmark::kMillisecond);

}  // namespace
