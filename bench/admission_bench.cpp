// Link admission for one page of 500 links (and of 2,000 that repeat those 500 at other
// anchors) against a crawl that has visited 100,000 URLs.
#include <benchmark/benchmark.h>

#include <string>

#include "discovery/LinkAdmission.h"

namespace {

const std::string Site = "http://www.example.com";

TSortedStringList MakeVisited() {
  TSortedStringList visited{TLetterCase::Exact};  // as the crawl compares URLs
  for (int i = 0; i < 100000; ++i)
    visited.Add(Site + "/section-" + std::to_string(i % 97) + "/page-" + std::to_string(i) + ".html");
  return visited;
}

TSortedStringList MakeSkipExtensions() {
  TSortedStringList list;
  for (const std::string& line : SplitLines(DefaultSkipExtensionsText)) list.Add(line);
  return list;
}

// A mix as navigation-heavy pages have it: relative and root-relative links, links back to
// pages already visited, absolute links to this site and others, images, mail, fragments.
TStringList MakePageLinks() {
  TStringList links;
  for (int i = 0; links.size() < 500; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 10) {
      case 0: links.push_back("article-" + n + ".html"); break;
      case 1: links.push_back("/section-" + std::to_string(i % 97) + "/page-" + n + ".html"); break;
      case 2: links.push_back(Site + "/news/2007/item " + n + ".html#comments"); break;
      case 3: links.push_back("http://partner-" + n + ".example.org/offer?id=" + n); break;
      case 4: links.push_back("images/photo-" + n + ".JPG"); break;
      case 5: links.push_back("../archive/index.php?page=" + n + "&sort=date"); break;
      case 6: links.push_back("#top"); break;
      case 7: links.push_back("https://www.example.com/secure/login-" + n); break;
      case 8: links.push_back(i % 20 == 8 ? "mailto:info@example.com" : "//cdn.example.net/lib-" + n + ".js"); break;
      default: links.push_back("./tags/tag-" + n + "/"); break;
    }
  }
  return links;
}

// Generated manuals link the same pages over and over, at different anchors: here the
// 500 links of MakePageLinks, each four times with a fragment of its own (2,000 links).
TStringList MakeRepeatedPageLinks() {
  TStringList links;
  const TStringList distinct = MakePageLinks();
  for (int round = 0; round < 4; ++round) {
    for (const std::string& link : distinct) links.push_back(link + "#section-" + std::to_string(round));
  }
  return links;
}

void AdmitLinksBenchmark(benchmark::State& state, const TStringList& links) {
  const TSortedStringList visited = MakeVisited();
  const TSortedStringList skipExtensions = MakeSkipExtensions();
  TAdmissionSettings settings;
  settings.StartingUrl = Site + "/";
  settings.NoDepthLimit = true;
  settings.DepthLimit = -1;
  settings.MustNotContainList = {"logout", "print"};
  const std::string pageUrl = Site + "/section-3/page-3.html";
  TStringList candidates;
  std::size_t queued = 0;
  for (auto _ : state) {
    TSortedStringList admitted{TLetterCase::Exact};
    AdmitPageLinks(links, pageUrl, 2, settings, visited, skipExtensions, candidates, admitted);
    queued = admitted.Count();
    benchmark::DoNotOptimize(admitted);
  }
  state.counters["queued"] = static_cast<double>(queued);
  state.counters["links"] = static_cast<double>(links.size());
}
void BM_AdmitPageLinks(benchmark::State& state) { AdmitLinksBenchmark(state, MakePageLinks()); }
void BM_AdmitRepeatedPageLinks(benchmark::State& state) { AdmitLinksBenchmark(state, MakeRepeatedPageLinks()); }
BENCHMARK(BM_AdmitPageLinks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdmitRepeatedPageLinks)->Unit(benchmark::kMicrosecond);

}  // namespace
