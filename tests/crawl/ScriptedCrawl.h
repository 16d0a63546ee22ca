#pragma once
// The fixture of the crawls against scripted clients: a site of fake pages, the engine on
// the fake pool, and helpers that read what was requested and listed.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CrawlEngineProbe.h"
#include "FakeHttpClient.h"
#include "RecordingObserver.h"
#include "TestHttpServer.h"
#include "crawl/CrawlEngine.h"

inline const std::string Site = "http://site.test";

inline std::string Link(const std::string& href) { return "<a href=\"" + href + "\">x</a>"; }

inline void PrintTo(const TQueueEntry& entry, std::ostream* out) { *out << entry.Depth << " " << entry.Url; }

class ScriptedCrawlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  void SetUp() override {
    Engine = std::make_unique<TCrawlEngine>(Observer, DefaultSkipExtensionsText, Pool.Services());
  }

  static std::string Url(const std::string& path) { return Site + path; }

  void Page(const std::string& path, TFakeResponse response) { Pool.Page(Url(path), std::move(response)); }
  void ServeSite(const std::map<std::string, std::string>& pages) {
    for (const auto& [path, body] : pages) Page(path, TFakeResponse::Html(body));
  }

  void Start(const std::string& path, std::optional<int> depthLimit = std::nullopt) {
    TCrawlSettings crawl;
    crawl.Rules = Rules;
    crawl.StartingUrl = Url(path);
    crawl.DepthLimit = depthLimit;
    crawl.FoldCase = FoldCase;
    Engine->Start(crawl, THttpSettings{});
  }

  // Paths of the requests made since the test began (or since `from`), in order.
  std::vector<std::string> Targets(std::size_t from = 0) const {
    std::vector<std::string> paths;
    for (std::size_t k = from; k < Pool.Requested.size(); ++k) paths.push_back(Pool.Requested[k].substr(Site.size()));
    return paths;
  }

  std::string TitleOf(const std::string& path) const {
    for (const TResultRow& row : Engine->Results()) {
      if (row.Url == Url(path)) return row.Title;
    }
    return "-";
  }

  std::vector<std::string> RowPaths() const {
    std::vector<std::string> paths;
    for (const TResultRow& row : Engine->Results()) paths.push_back(row.Url.substr(Site.size()));
    return paths;
  }

  // Crawls "/" with one client until "/drip" has delivered its header and first bytes (a
  // title and a link to "/after") and is still running. False when it was never requested.
  bool CrawlUntilDripIsHalfway() {
    Pool.Hold(Url("/drip"));
    Engine->SetClientCount(1);
    Start("/");
    if (!Pool.Run()) return false;
    TFakeHttpClient* drip = Pool.RunningRequestOf(Url("/drip"));
    if (drip == nullptr) return false;
    drip->SendHeader(200, "text/html");
    drip->SendBody("<title>Drip</title><a href=\"/after\">after</a>   ");
    return true;
  }

  TSearchEngineRules Rules = TSearchEngineRules::Plain();  // these tests are of the plain crawl
  bool FoldCase = false;
  // Declared before the engine: the engine's clients report to the pool while it ends.
  TFakeHttpPool Pool;
  TRecordingObserver Observer;
  std::unique_ptr<TCrawlEngine> Engine;
  TCrawlEngineProbe Probe() const { return TCrawlEngineProbe(*Engine); }
};
