// Crawls of a small single-page application, rendered in headless Chromium: what each
// --render-js mode finds, what a rendered page may fetch, and how a renderer that crashes,
// hangs or never settles ends within its bounds while the crawl goes on.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "crawl/RecordingObserver.h"
#include "TestHttpServer.h"
#include "crawl/CrawlEngine.h"
#include "crawl/CrawlOutcome.h"
#include "render/BrowserLocation.h"
#include "render/ChromiumRenderer.h"

namespace {

// Every route of the application is the same shell: a title, an empty mount point, a style
// sheet and an image (never fetched), and the script that writes the route's links.
const QByteArray ShellPage = R"(<!doctype html><html><head><title>Loading</title>
<link rel="stylesheet" href="/style.css"></head>
<body><div id="app"></div><img src="/logo.png"><script src="/app.js"></script></body></html>)";

// Writes the routes named by /api/links.json as links, titles the page after its route,
// and marks /route/3 noindex, all after the load: only a renderer that waits sees them.
const QByteArray AppScript = R"(
window.addEventListener('load', () => {
  fetch('/api/links.json').then(r => r.json()).then(routes => {
    const app = document.getElementById('app');
    for (const route of routes) {
      const a = document.createElement('a');
      a.href = route;
      a.textContent = route;
      app.appendChild(a);
    }
    document.title = location.pathname === '/' ? 'Home' : 'Route ' + location.pathname.split('/').pop();
    if (location.pathname === '/route/3') {
      const meta = document.createElement('meta');
      meta.name = 'robots';
      meta.content = 'noindex';
      document.head.appendChild(meta);
    }
  });
});
)";

const QByteArray Routes = R"(["/route/1", "/route/2", "/route/3", "/route/4"])";

class RenderCrawlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  void SetUp() override {
    Factory = ChromiumRendererFactory();
    if (!Factory) GTEST_SKIP() << "Chromium is not installed (the package chromium): rendering is not tested";
    ASSERT_TRUE(Server.Start());
    for (const char* path : {"/", "/route/1", "/route/2", "/route/3", "/route/4"})
      Server.Route(path, TestResponse::Html(ShellPage));
    Server.Route("/app.js", TestResponse::WithType(200, "text/javascript", AppScript));
    Server.Route("/api/links.json", TestResponse::WithType(200, "application/json", Routes));
    Server.Route("/style.css", TestResponse::WithType(200, "text/css", "body{}"));
    Server.Route("/logo.png", TestResponse::WithType(200, "image/png", "png"));
  }

  // Crawls from path with the given rendering; false when it did not end in time.
  bool Crawl(TRenderMode mode, const std::string& path = "/", TSearchEngineRules rules = PlainListingRules()) {
    StartCrawl(mode, path, rules);
    return WaitFor([&] { return !Observer.Ended.empty(); }, 60000);
  }
  void StartCrawl(TRenderMode mode, const std::string& path, TSearchEngineRules rules = PlainListingRules()) {
    TCrawlServices services;
    services.MakeRenderer = Factory;
    Engine = std::make_unique<TCrawlEngine>(Observer, DefaultSkipExtensionsText, std::move(services));
    TCrawlSettings crawl;
    crawl.Rules = rules;
    crawl.StartingUrl = Server.Url(path);
    crawl.Render = Render;
    crawl.Render.Mode = mode;
    Engine->Start(crawl, {});
  }

  // Robots.txt not read (most tests serve none), the listing test on.
  static TSearchEngineRules PlainListingRules() {
    TSearchEngineRules rules = TSearchEngineRules::Plain();
    rules.ListIndexableOnly = true;
    return rules;
  }

  std::vector<std::string> Listed() const {
    std::vector<std::string> paths;
    for (const TResultRow& row : Engine->Results()) paths.push_back(row.Url.substr(Server.BaseUrl().size()));
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  std::string TitleOf(const std::string& path) const {
    for (const TResultRow& row : Engine->Results())
      if (row.Url == Server.Url(path)) return row.Title;
    return "-";
  }
  TCrawlCounts Counts() const { return Engine->Progress().Counts; }

  TPageRendererFactory Factory;
  TRenderSettings Render;
  TestHttpServer Server;
  TRecordingObserver Observer;
  std::unique_ptr<TCrawlEngine> Engine;
};

TEST_F(RenderCrawlTest, NeverReadsTheShellAloneAndCountsIt) {
  ASSERT_TRUE(Crawl(TRenderMode::Never));
  EXPECT_EQ(Listed(), std::vector<std::string>{"/"});
  EXPECT_EQ(TitleOf("/"), "Loading");
  EXPECT_EQ(Counts().ShellPages, 1u);
  EXPECT_EQ(Counts().Rendered, 0u);
  EXPECT_EQ(Server.CountRequests("/app.js"), 0);
  EXPECT_EQ(RenderingNote(Counts(), TRenderMode::Never), "1 page seems to need JavaScript: --render-js auto renders them");
}

// auto and always both render every route (each is a shell): the script's links and titles
// count, the noindex it sets is obeyed, and the style sheet and image are never fetched.
TEST_F(RenderCrawlTest, RenderingFindsTheRoutesTheScriptWrites) {
  for (TRenderMode mode : {TRenderMode::Auto, TRenderMode::Always}) {
    SCOPED_TRACE(mode == TRenderMode::Auto ? "auto" : "always");
    Observer = {};
    const int routeAsked = Server.CountRequests("/route/1");
    ASSERT_TRUE(Crawl(mode));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"/", "/route/1", "/route/2", "/route/4"}));
    EXPECT_EQ(TitleOf("/"), "Home");
    EXPECT_EQ(TitleOf("/route/2"), "Route 2");
    EXPECT_EQ(Counts().NoIndex, 1u);  // /route/3, by its script
    EXPECT_EQ(Counts().Rendered, 5u);
    EXPECT_EQ(Counts().RenderFailed, 0u);
    EXPECT_GE(Counts().RenderBlocked, 10u);  // a style sheet and an image per page
    EXPECT_EQ(Server.CountRequests("/style.css"), 0);
    EXPECT_EQ(Server.CountRequests("/logo.png"), 0);
    // The pages themselves are given to the browser as fetched: each asked once.
    EXPECT_EQ(Server.CountRequests("/route/1") - routeAsked, 1);
  }
}

TEST_F(RenderCrawlTest, AutoLeavesPagesWithTheirOwnLinksUnrendered) {
  Server.Route("/plain", TestResponse::Html("<title>Plain</title><script>var x;</script>"
                                            "<a href=\"/a\">a</a><a href=\"/b\">b</a><a href=\"/c\">c</a>"
                                            "<p>" + QByteArray(300, 'x') + "</p>"));
  for (const char* path : {"/a", "/b", "/c"}) Server.Route(path, TestResponse::Html("<title>Leaf</title><p>" + QByteArray(300, 'y')));
  ASSERT_TRUE(Crawl(TRenderMode::Auto, "/plain"));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/a", "/b", "/c", "/plain"}));
  EXPECT_EQ(Counts().Rendered, 0u);
  EXPECT_EQ(Counts().ShellPages, 0u);
}

// A script of another host is refused unless that host is allowed.
TEST_F(RenderCrawlTest, ScriptsOfOtherHostsNeedToBeAllowed) {
  const QByteArray other = QByteArray::fromStdString("http://localhost:" + std::to_string(Server.Port()));
  Server.Route("/other", TestResponse::Html("<title>Other</title><script src=\"" + other + "/extra.js\"></script>"));
  Server.Route("/extra.js", TestResponse::WithType(200, "text/javascript",
                                                   "document.write('<a href=\"/from-extra\">x</a>');"));
  Server.Route("/from-extra", TestResponse::Html("<title>Found</title><p>" + QByteArray(300, 'z')));
  ASSERT_TRUE(Crawl(TRenderMode::Auto, "/other"));
  EXPECT_EQ(Listed(), std::vector<std::string>{"/other"});
  EXPECT_EQ(Counts().RenderBlocked, 1u);
  EXPECT_EQ(Server.CountRequests("/extra.js"), 0);

  Observer = {};
  Render.AllowHosts = {"localhost"};
  ASSERT_TRUE(Crawl(TRenderMode::Auto, "/other"));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/from-extra", "/other"}));
  EXPECT_EQ(Counts().RenderBlocked, 0u);
}

// The site's own requests obey its robots.txt: the data the script needs is disallowed.
TEST_F(RenderCrawlTest, TheSitesRequestsObeyItsRobotsTxt) {
  Server.Route("/robots.txt", TestResponse::WithType(200, "text/plain", "User-agent: *\nDisallow: /api/\n"));
  TSearchEngineRules rules;  // robots.txt obeyed
  ASSERT_TRUE(Crawl(TRenderMode::Auto, "/", rules));
  EXPECT_EQ(Listed(), std::vector<std::string>{"/"});
  EXPECT_EQ(Server.CountRequests("/api/links.json"), 0);
  EXPECT_GE(Counts().RenderBlocked, 3u);
}

// The browser killed while it renders a page: the page fails, its HTML's links are
// followed, and the next page is rendered by a new browser.
TEST_F(RenderCrawlTest, ABrowserKilledMidPageFailsThatPageAlone) {
  Server.Route("/hang", TestResponse::Html("<title>Hang</title><a href=\"/after\">next</a>"
                                           "<script>setInterval(() => fetch('/api/poll'), 50);</script>"));
  Server.Route("/api/poll", TestResponse::WithType(200, "application/json", "{}"));
  Server.Route("/after", TestResponse::Html(ShellPage));
  Render.Clients = 1;
  StartCrawl(TRenderMode::Auto, "/hang");
  ASSERT_TRUE(WaitFor([&] { return Server.CountRequests("/api/poll") > 0; }, 30000));
  auto* renderer = dynamic_cast<TChromiumRenderer*>(Engine->PageRenderer());
  ASSERT_NE(renderer, nullptr);
  ASSERT_GT(renderer->BrowserProcessId(), 0);
  ::kill(static_cast<pid_t>(renderer->BrowserProcessId()), SIGKILL);
  ASSERT_TRUE(WaitFor([&] { return !Observer.Ended.empty(); }, 60000));
  EXPECT_EQ(Counts().RenderFailed, 1u);
  EXPECT_EQ(Counts().Failed(), 1u);
  ASSERT_EQ(Engine->RenderMessages().size(), 1u);
  EXPECT_EQ(Engine->RenderMessages()[0].rfind("render failed: " + Server.Url("/hang") + ": the browser", 0), 0u)
      << Engine->RenderMessages()[0];
  // /after, found in /hang's HTML, rendered by the browser started again.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/after", "/route/1", "/route/2", "/route/4"}));
  EXPECT_EQ(Counts().Rendered, 5u);
}

// Stop/Pause ends the rendering at once and queues its page again; Continue renders it anew.
TEST_F(RenderCrawlTest, PauseEndsRenderingAndContinueRendersAgain) {
  Server.Route("/busy", TestResponse::Html("<title>Busy</title><script>"
                                           "document.write('<a href=\"/route/1\">r</a>');"
                                           "setInterval(() => fetch('/api/poll'), 100);</script>"));
  Server.Route("/api/poll", TestResponse::WithType(200, "application/json", "{}"));
  Server.Route("/route/1", TestResponse::Html("<title>One</title><p>" + QByteArray(300, 'x')));
  Render.TimeoutSeconds = 2;
  StartCrawl(TRenderMode::Auto, "/busy");
  ASSERT_TRUE(WaitFor([&] { return Server.CountRequests("/api/poll") > 0; }, 30000));
  Engine->StopAllClients();
  EXPECT_TRUE(Engine->QueueList().Contains({0, Server.Url("/busy")}));
  EXPECT_EQ(Counts().Rendered + Counts().RenderFailed, 0u);
  EXPECT_TRUE(Observer.Ended.empty());
  Engine->Continue();
  ASSERT_TRUE(WaitFor([&] { return !Observer.Ended.empty(); }, 60000));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/busy", "/route/1"}));
  EXPECT_EQ(Counts().Rendered, 1u);
}

// Pages that never settle end at the time limit: one whose network never goes quiet gives
// its DOM as it stands then; one whose script never returns fails.
TEST_F(RenderCrawlTest, PagesThatNeverSettleEndAtTheTimeLimit) {
  Server.Route("/busy", TestResponse::Html("<title>Busy</title><script>"
                                           "document.write('<a href=\"/route/1\">r</a>');"
                                           "setInterval(() => fetch('/api/poll'), 100);</script>"));
  Server.Route("/api/poll", TestResponse::WithType(200, "application/json", "{}"));
  Server.Route("/loop", TestResponse::Html("<title>Loop</title><a href=\"/route/2\">r</a>"
                                           "<script>for (;;) {}</script>"));
  Render.TimeoutSeconds = 2;
  struct TCase {
    const char* Path;
    bool Rendered;
  };
  for (const TCase& test : {TCase{"/busy", true}, TCase{"/loop", false}}) {
    SCOPED_TRACE(test.Path);
    Observer = {};
    QElapsedTimer clock;
    clock.start();
    Server.Route("/route/1", TestResponse::Html("<title>One</title><p>" + QByteArray(300, 'x')));
    Server.Route("/route/2", TestResponse::Html("<title>Two</title><p>" + QByteArray(300, 'x')));
    ASSERT_TRUE(Crawl(TRenderMode::Auto, test.Path));
    EXPECT_LT(clock.elapsed(), 40000);  // bounded: the time limit and its grace, not forever
    EXPECT_EQ(Counts().Rendered, test.Rendered ? 1u : 0u);
    EXPECT_EQ(Counts().RenderFailed, test.Rendered ? 0u : 1u);
    // Either way the crawl goes on with the page's links.
    EXPECT_EQ(Listed().size(), test.Rendered ? 2u : 1u);
  }
}

}  // namespace
