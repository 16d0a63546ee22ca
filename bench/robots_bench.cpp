// robots.txt matching: 1,000 rules against 100,000 URLs of a site, and parsing that file.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "discovery/RobotsRules.h"

namespace {

// A large robots.txt as big sites write them: many folders shut, some opened again inside,
// and a few dozen wildcard rules for file types, parameters and print views.
std::string MakeRobotsTxt() {
  // The Googlebot group's Disallow is not counted in rules, so the 1,000 that
  // BM_RobotsMatch100kUrls expects holds only if Parse leaves that group out of its count.
  std::string text = "User-agent: Googlebot\nDisallow: /nogoogle/\n\nUser-agent: *\nCrawl-delay: 1\n";
  int rules = 0;
  // Three turns add four rules, so 948 stand after i = 710, and i = 711 adds the last two to make
  // exactly 950. Another step or limit could overshoot.
  for (int i = 0; rules < 950; ++i) {
    text += "Disallow: /section-" + std::to_string(i % 97) + "/private-" + std::to_string(i) + "/\n";
    ++rules;
    if (i % 3 == 0) {
      text += "Allow: /section-" + std::to_string(i % 97) + "/private-" + std::to_string(i) + "/public\n";
      ++rules;
    }
  }
  const char* const wildcards[] = {"/*.pdf$",   "/*?sessionid=", "/*&sessionid=",
                                   "/*/print/", "/*.doc$",       "/*?sort=*&page="};
  for (int i = 0; rules < 1000; ++i, ++rules) {
    // The six wildcards and tmp-6 to tmp-49 bring the count from 950 to 1,000.
    if (i < 6) text += std::string("Disallow: ") + wildcards[i] + "\n";
    else text += "Disallow: /*/tmp-" + std::to_string(i) + "/\n";
  }
  return text;
}

std::vector<std::string> MakeUrls() {
  std::vector<std::string> urls;
  urls.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    const std::string section = "/section-" + std::to_string(i % 97);
    std::string url = "http://www.example.com";
    switch (i % 8) {
      case 0: url += section + "/page-" + std::to_string(i) + ".html"; break;
      // With i = 9 this is /section-9/private-9/page-9, under the Disallow for that folder. Folder
      // numbers reach 1199 but the rules end at private-711, so higher ones meet no folder rule.
      case 1: url += section + "/private-" + std::to_string(i % 1200) + "/page-" + std::to_string(i); break;
      case 2: url += section + "/private-" + std::to_string(i % 1200) + "/public/" + std::to_string(i); break;
      case 3: url += "/news/2007/item%20" + std::to_string(i) + ".html"; break;
      case 4: url += section + "/list?sort=date&page=" + std::to_string(i); break;
      case 5: url += "/docs/manual-" + std::to_string(i) + ".pdf"; break;
      // The rules cover tmp-6 to tmp-49 only: i = 6 meets one, while i = 62 gives tmp-2, which has
      // none.
      case 6: url += section + "/tmp-" + std::to_string(i % 60) + "/x"; break;
      default: url += "/index.php?id=" + std::to_string(i) + "&sessionid=abc"; break;
    }
    urls.push_back(std::move(url));
  }
  return urls;
}

void BM_RobotsMatch100kUrls(benchmark::State& state) {
  const TRobotsRules rules = TRobotsRules::Parse(MakeRobotsTxt());
  if (rules.RuleCount() != 1000) state.SkipWithError("expected 1,000 rules");
  const std::vector<std::string> urls = MakeUrls();
  std::size_t allowed = 0;
  for (auto _ : state) {
    // Starts again on each pass, so the "allowed" counter is the result for one run through the
    // URLs and does not grow with the number of iterations.
    allowed = 0;
    for (const std::string& url : urls) allowed += rules.IsUrlAllowed(url) ? 1 : 0;
    benchmark::DoNotOptimize(allowed);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * urls.size()));
  state.counters["allowed"] = static_cast<double>(allowed);
}
BENCHMARK(BM_RobotsMatch100kUrls)->Unit(benchmark::kMillisecond);

void BM_RobotsParse1000Rules(benchmark::State& state) {
  const std::string text = MakeRobotsTxt();
  for (auto _ : state) benchmark::DoNotOptimize(TRobotsRules::Parse(text));
}
BENCHMARK(BM_RobotsParse1000Rules)->Unit(benchmark::kMicrosecond);

}  // namespace
