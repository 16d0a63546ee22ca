// Tokenizer throughput: LoadPage (charset detection included) + Execute with the page
// handlers wired, as the crawl runs it for every page. (a) A corpus of real HTML pages from the directory in
// VARNHOLT_HTML_CORPUS (default /usr/share/doc/cmake-doc/html), read into memory first;
// (b) a synthetic 2 MB page.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "discovery/PageHandlers.h"
#include "discovery/PageReading.h"
#include "discovery/xplic.h"

namespace {

std::vector<std::string> LoadCorpus() {
  const char* dir = std::getenv("VARNHOLT_HTML_CORPUS");
  const std::filesystem::path root = dir != nullptr ? dir : "/usr/share/doc/cmake-doc/html";
  std::vector<std::string> pages;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const auto ext = it->path().extension();
    if (!it->is_regular_file() || (ext != ".html" && ext != ".htm")) continue;
    std::ifstream in(it->path(), std::ios::binary);
    pages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return pages;
}

// Nested markup with attributes, entities, scripts, comments and line ends of all kinds.
std::string SyntheticPage(std::size_t size) {
  std::string page = "<!DOCTYPE html>\n<html lang=en><head><title>Synthetic &amp; page</title>\r\n";
  for (int i = 0; page.size() < size; ++i) {
    const std::string n = std::to_string(i);
    page += "<div class=\"row r" + n + "\" id='d" + n + "' data-x=1>\n  <ul>\n";
    page += "    <li><a href=\"/section/" + n + "/page.html?x=1&amp;y=2\" title='Item " + n +
            "'>Item &eacute;l&egrave;ve " + n + "</a></li>\r\n";
    page += "    <li><A HREF=rel" + n + ".html CLASS=nav>Caf&#233; &nbsp; &#x41;   spaced\ttext</A>\n";
    page += "  </ul>\n  <!-- comment " + n + " -- with <b>markup</b> inside -->\n";
    if (i % 4 == 0) page += "<script>var a" + n + " = 1 < 2 && \"</p>\"; f(a" + n + ");</script>\r";
    if (i % 7 == 0) page += "<frame src=menu" + n + ".html><img src=i.png alt=\"\" width=10 height=10>";
    page += "<p>Some text with a > sign, and more text to make the paragraph longer.</p>\n</div>\n";
  }
  return page + "</body></html>\n";
}

// The same page in Windows-1252: its accented letters as bytes, so titles, texts and
// attribute values that hold them go through the conversion to UTF-8.
std::string SyntheticWindows1252Page(std::size_t size) {
  std::string page = SyntheticPage(size);
  for (const auto& [reference, byte] : {std::pair<std::string, char>{"&eacute;", '\xE9'}, {"&egrave;", '\xE8'}}) {
    for (std::size_t at = page.find(reference); at != std::string::npos; at = page.find(reference, at + 1))
      page.replace(at, reference.size(), 1, byte);
  }
  page.replace(page.find("<title>"), 7, "<meta charset=windows-1252><title>Caf\xE9 ");
  return page;
}

void RunPages(benchmark::State& state, const std::vector<std::string>& pages) {
  if (pages.empty()) {
    state.SkipWithError("no HTML pages found (set VARNHOLT_HTML_CORPUS)");
    return;
  }
  TkocHttpinterp parser;
  std::string pageTitle;
  TStringList pageLinkList;
  TPageHandlers handlers(pageTitle, pageLinkList);
  handlers.Attach(parser);
  std::size_t bytes = 0;
  std::size_t links = 0;
  for (auto _ : state) {
    for (const std::string& page : pages) {
      pageLinkList.clear();
      parser.LoadPage(page, "text/html");
      pageTitle = "Untitled";
      parser.Execute();
      links += pageLinkList.size();
      bytes += page.size();
    }
    benchmark::DoNotOptimize(pageTitle.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["pages"] = static_cast<double>(pages.size());
  state.counters["links/iter"] = static_cast<double>(links) / static_cast<double>(state.iterations());
}

void BM_TokenizeCorpus(benchmark::State& state) {
  static const std::vector<std::string> pages = LoadCorpus();
  RunPages(state, pages);
}
BENCHMARK(BM_TokenizeCorpus)->Unit(benchmark::kMillisecond);

void BM_TokenizeSynthetic2MB(benchmark::State& state) {
  static const std::vector<std::string> pages = {SyntheticPage(2 << 20)};
  RunPages(state, pages);
}
BENCHMARK(BM_TokenizeSynthetic2MB)->Unit(benchmark::kMillisecond);

void BM_TokenizeSynthetic2MBWindows1252(benchmark::State& state) {
  static const std::vector<std::string> pages = {SyntheticWindows1252Page(2 << 20)};
  RunPages(state, pages);
}
BENCHMARK(BM_TokenizeSynthetic2MBWindows1252)->Unit(benchmark::kMillisecond);

// The whole reading of a page as the crawl's reader threads do it: the tokenizer with the
// page handlers, the indexing hints and the page's fingerprint.
void ReadPages(benchmark::State& state, const std::vector<std::string>& pages) {
  if (pages.empty()) {
    state.SkipWithError("no HTML pages found (set VARNHOLT_HTML_CORPUS)");
    return;
  }
  TPageReading reading(TCarryMode::PerPage);
  TPageFacts facts;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& page : pages) {
      reading.Read(page, "text/html", facts);
      bytes += page.size();
    }
    benchmark::DoNotOptimize(facts.Title.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_ReadPagesCorpus(benchmark::State& state) {
  static const std::vector<std::string> pages = LoadCorpus();
  ReadPages(state, pages);
}
BENCHMARK(BM_ReadPagesCorpus)->Unit(benchmark::kMillisecond);

void BM_ReadPagesSynthetic2MB(benchmark::State& state) {
  static const std::vector<std::string> pages = {SyntheticPage(2 << 20)};
  ReadPages(state, pages);
}
BENCHMARK(BM_ReadPagesSynthetic2MB)->Unit(benchmark::kMillisecond);

// LoadContent alone, the line-end pass over the received bytes.
void BM_LoadContentSynthetic2MB(benchmark::State& state) {
  static const std::string page = SyntheticPage(2 << 20);
  TkocHttpinterp parser;
  for (auto _ : state) {
    parser.LoadContent(page);
    benchmark::DoNotOptimize(parser.CachedText().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(page.size()) * state.iterations());
}
BENCHMARK(BM_LoadContentSynthetic2MB)->Unit(benchmark::kMillisecond);

}  // namespace
