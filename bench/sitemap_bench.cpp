// Building each site map, and sorting the rows, for 10,000 to 100,000 results.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "output/ResultRows.h"
#include "output/SitemapWriters.h"

namespace {

// Rows like a shop's crawl: nested paths, query strings with "&", titles with "&" and "|".
TResultRows MakeRows(std::int64_t count) {
  TResultRows rows;
  rows.reserve(static_cast<std::size_t>(count));
  // A fixed seed gives the same rows in every run, so timings can be compared. The unsigned
  // arithmetic wraps at 2^32 by definition. The first step yields 87628868, hence item 628868 in
  // section 83 % 40 = 3. Ids may repeat, so rows are not guaranteed to be unique.
  std::uint32_t state = 12345;
  for (std::int64_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const std::string id = std::to_string(state % 1000000);
    const std::string section = std::to_string((state >> 20) % 40);
    rows.push_back({"Product " + id + " - Garden tools & supplies | Example Shop",
                    "https://www.example-shop.com/catalog/section-" + section + "/item-" + id +
                        ".html?ref=sitemap&lang=en"});
  }
  return rows;
}

void BM_HtmlSitemap(benchmark::State& state) {
  const TResultRows rows = MakeRows(state.range(0));
  for (auto _ : state) {
    // The string is built and freed inside the loop, so its allocation and release are part of the
    // time.
    std::string out = BuildHtmlSitemap(rows, rows.size(), DefaultPageTemplate, "3/14/2024", TLinkText::Title);
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(state.range(0));
}

void BM_XmlSitemap(benchmark::State& state) {
  const TResultRows rows = MakeRows(state.range(0));
  for (auto _ : state) {
    std::string out = BuildXmlSitemap(rows, DefaultHeaderTemplate, DefaultEntryTemplate);
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(state.range(0));
}

void BM_TextSitemap(benchmark::State& state) {
  const TResultRows rows = MakeRows(state.range(0));
  for (auto _ : state) {
    std::string out = BuildTextSitemap(rows);
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(state.range(0));
}

void BM_SortRows(benchmark::State& state) {
  const TResultRows rows = MakeRows(state.range(0));
  TResultRows copy;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass needs the unsorted rows again; without a fresh copy, every pass after the first
    // would sort rows already in order.
    copy = rows;  // the previous copy is freed here, outside the timing
    state.ResumeTiming();
    SortRows(copy, state.range(1) == 0 ? TSortOrder::Title : TSortOrder::Url);
    benchmark::DoNotOptimize(copy.Url(0).data());
  }
  state.SetComplexityN(state.range(0));
}

// Gives 10,000, 40,000, 70,000 and 100,000 rows. It expands to a method call, so it has to follow
// "->".
#define ROW_RANGE DenseRange(10000, 100000, 30000)

BENCHMARK(BM_HtmlSitemap)->ROW_RANGE->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_XmlSitemap)->ROW_RANGE->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_TextSitemap)->ROW_RANGE->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
// The second argument picks the order, 0 for title and 1 for URL. Only the row count is passed to
// SetComplexityN, so one n log n fit covers both orders.
BENCHMARK(BM_SortRows)
    ->ArgsProduct({{10000, 40000, 70000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
