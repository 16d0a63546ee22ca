// Whole crawls of the engine on the real HTTP client against the local test server: the
// paths where engine and client meet (redirects, settings on the wire, unstartable URLs,
// servers that misbehave). The engine's own rules are tested with scripted clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CrawlEngineProbe.h"
#include "RecordingObserver.h"
#include "TestHttpServer.h"
#include "crawl/CrawlEngine.h"

namespace {

std::string Link(const std::string& href) { return "<a href=\"" + href + "\">x</a>"; }

class CrawlEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  void SetUp() override {
    ASSERT_TRUE(Server.Start());
    Engine = std::make_unique<TCrawlEngine>(Observer);
  }

  std::string Url(const std::string& path) const { return Server.Url(path); }

  void Start(const std::string& startUrl, std::optional<int> depthLimit = std::nullopt, THttpSettings http = {}) {
    TCrawlSettings crawl;
    crawl.Rules = TSearchEngineRules::Plain();  // these tests are of the plain crawl
    crawl.StartingUrl = startUrl;
    crawl.DepthLimit = depthLimit;
    Engine->Start(crawl, http);
  }

  // Waits until the crawl has ended `count` times since the test began.
  bool WaitForEnd(std::size_t count = 1, int timeoutMs = 5000) {
    return WaitFor([&] { return Observer.Ended.size() >= count; }, timeoutMs);
  }

  // Title of the row listed for this path, or "-" when none.
  std::string TitleOf(const std::string& path) const {
    for (const TResultRow& row : Engine->Results()) {
      if (row.Url == Url(path)) return row.Title;
    }
    return "-";
  }

  std::vector<std::string> RowPaths() const {
    std::vector<std::string> paths;
    for (const TResultRow& row : Engine->Results()) paths.push_back(row.Url.substr(Server.BaseUrl().size()));
    return paths;
  }

  TestHttpServer Server;
  TRecordingObserver Observer;
  std::unique_ptr<TCrawlEngine> Engine;
  TCrawlEngineProbe Probe() const { return TCrawlEngineProbe(*Engine); }
};

TEST_F(CrawlEngineTest, DepthZeroFetchesTheStartingPageAlone) {
  Server.Route("/", TestResponse::Html("<title>Home</title>" + QByteArray(Link("/a").c_str())));
  Start(Url("/"), 0);
  EXPECT_EQ(Engine->DepthLimit(), 0);
  EXPECT_FALSE(Engine->NoDepthLimit());
  ASSERT_TRUE(WaitForEnd());
  SpinFor(100);

  EXPECT_EQ(Server.Targets(), std::vector<std::string>{"/"});
  ASSERT_EQ(Engine->Results().size(), 1u);
  EXPECT_EQ(Engine->Results()[0].Title, "Home");
  EXPECT_EQ(Engine->Results()[0].Url, Url("/"));
  EXPECT_EQ(Observer.AddedRows, std::vector<std::size_t>{0});
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  EXPECT_EQ(Probe().FinishedNoticeCount(), 1);
  const TCrawlProgress& done = Observer.Last[TProgressCause::PageDone];
  EXPECT_EQ(done.LastUrl, Url("/"));
  EXPECT_EQ(done.Indexed, 1u);
  EXPECT_EQ(done.Rows, 1u);
  EXPECT_EQ(done.BusyClients, 0);
  EXPECT_EQ(done.Visited, 1u);
  EXPECT_EQ(done.Queued, 0u);
  EXPECT_FALSE(Engine->Running());
  EXPECT_TRUE(Probe().TimerActive());  // the timer keeps running after the end
}

TEST_F(CrawlEngineTest, RedirectIsListedUnderTheRequestedUrlAndItsLinksResolveAgainstTheFinalUrl) {
  Server.Route("/", TestResponse::Html((Link("/old.html") + Link("/typeless")).c_str()));
  Server.Route("/old.html", TestResponse::Redirect(301, "/dir/new", "Moved <a href=\"/moved-link\">m</a>", "text/html"));
  // The header test looks at the final response only: a redirect without a type is followed.
  Server.Route("/typeless", TestResponse::Redirect(302, "/dir/new"));
  Server.Route("/dir/new", TestResponse::Html("<title>New</title><a href=\"next\">n</a>"));
  Server.Route("/dir/next", TestResponse::Html("<title>Next</title>"));
  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(TitleOf("/old.html"), "New");
  EXPECT_EQ(TitleOf("/typeless"), "New");
  EXPECT_EQ(TitleOf("/dir/new"), "-");  // visited as the final URL, never fetched by itself
  EXPECT_EQ(Server.CountRequests("/dir/new"), 2);
  EXPECT_EQ(TitleOf("/dir/next"), "Next");
  EXPECT_EQ(Server.CountRequests("/next"), 0);
  EXPECT_EQ(Server.CountRequests("/moved-link"), 0);  // the 3xx body is not searched
}

TEST_F(CrawlEngineTest, OneClientFetchesStrictlyInQueueOrder) {
  Engine->SetClientCount(1);
  Server.ServeSite({{"/", Link("/c") + Link("/B") + Link("/a")},
                    {"/a", "a"},
                    {"/B", Link("/0")},
                    {"/c", "c"},
                    {"/0", "0"}});
  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Server.Targets(), (std::vector<std::string>{"/", "/a", "/B", "/c", "/0"}));
  int connectionsOpenAtOnce = 0;
  for (const TestRequest& request : Server.Requests()) connectionsOpenAtOnce = std::max(connectionsOpenAtOnce, request.ConnectionId);
  EXPECT_EQ(connectionsOpenAtOnce, 1);  // one client, one kept-alive connection
}

// The base element and a refresh meta tag of a page reach its links; the next page starts
// without the base.
TEST_F(CrawlEngineTest, BaseHrefAndRefreshGiveThePagesLinks) {
  Engine->SetClientCount(1);
  Server.ServeSite({{"/", "<meta http-equiv=refresh content='0; url=/r.html'><base href='sub/'>" + Link("x.html") +
                              Link("./x.html")},
                    {"/r.html", "<title>R</title>" + Link("y.html")},
                    {"/sub/x.html", "x"},
                    {"/y.html", "y"}});
  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Server.Targets(), (std::vector<std::string>{"/", "/r.html", "/sub/x.html", "/y.html"}));
}

// Large bodies are written into storage that earlier large pages used: each page is read
// whole, from its first byte to its last, and nothing of an earlier page is read with it.
TEST_F(CrawlEngineTest, LargePagesInTurnAreEachReadWhole) {
  Engine->SetClientCount(1);
  const auto page = [](const std::string& title, std::size_t kilobytes, const std::string& links) {
    return "<title>" + title + "</title><p>" + std::string(kilobytes << 10, 'w') + "</p>" + links;
  };
  Server.ServeSite({{"/", page("Home", 500, Link("/b") + Link("/c") + Link("/d"))},
                    {"/b", page("B", 300, Link("/b2"))},
                    {"/c", page("C", 400, "")},
                    {"/d", page("D", 90, Link("/d2"))},
                    {"/b2", page("B2", 700, "")},
                    {"/d2", "<title>D2</title>"}});
  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Server.Targets(), (std::vector<std::string>{"/", "/b", "/c", "/d", "/b2", "/d2"}));
  for (const auto& [path, title] : std::map<std::string, std::string>{
           {"/", "Home"}, {"/b", "B"}, {"/c", "C"}, {"/d", "D"}, {"/b2", "B2"}, {"/d2", "D2"}}) {
    EXPECT_EQ(TitleOf(path), title) << path;
  }
}

TEST_F(CrawlEngineTest, UnstartableUrlDoesNotStallTheCrawl) {
  Engine->SetClientCount(1);
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(Server.Port()) + "/file.html";
  Server.ServeSite({{"/", Link(ftp) + Link("/after")}, {"/after", "<title>After</title>"}});
  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd());
  // Only http and https links are admitted: the ftp link is never queued.
  EXPECT_FALSE(Engine->VisitedList().Contains(ftp));
  EXPECT_TRUE(Engine->QueueList().Empty());
  EXPECT_EQ(TitleOf("/after"), "After");
  EXPECT_EQ(Server.Targets(), (std::vector<std::string>{"/", "/after"}));
  EXPECT_EQ(Probe().Slot(1).State(), TSlotState::Idle);
}

TEST_F(CrawlEngineTest, ConnectionSettingsReachEveryRequest) {
  Server.Route("/", TestResponse::Html(Link("/a").c_str()));
  Server.Route("/a", TestResponse::Html("<title>A</title>"));
  THttpSettings http;
  http.Agent = "TestAgent/2.0";
  http.UseProxy = true;
  http.Proxy = "127.0.0.1";
  http.ProxyPort = std::to_string(Server.Port());
  // Through the proxy the site's name never needs to resolve.
  Start("http://site.invalid/", std::nullopt, http);
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(Server.Requests().size(), 2u);
  EXPECT_EQ(Server.Requests()[0].Target, "http://site.invalid/");
  EXPECT_EQ(Server.Requests()[1].Target, "http://site.invalid/a");
  EXPECT_EQ(Server.Requests()[1].Header("user-agent"), "TestAgent/2.0");
  EXPECT_FALSE(Server.Requests()[1].HasHeader("cookie"));

  http.UseProxy = false;  // the proxy is dropped at the next Start
  Start(Url("/"), std::nullopt, http);
  ASSERT_TRUE(WaitForEnd(2));
  ASSERT_EQ(Server.Requests().size(), 4u);
  EXPECT_EQ(Server.Requests()[2].Target, "/");
}

// Every request to a server that misbehaves ends, and the crawl with it.
TEST_F(CrawlEngineTest, BadServersNeverHangTheCrawl) {
  const char* bad[] = {"/reset", "/close", "/garbage", "/hugeheader", "/badchunks", "/nul", "/short"};
  std::string home = "<title>Home</title>";
  for (const char* path : bad) home += Link(path);
  Server.Route("/", TestResponse::Html(home.c_str()));
  Server.Route("/reset", TestResponse::Reset());
  Server.Route("/close", TestResponse::CloseWithoutResponse());
  Server.Route("/garbage", TestResponse::Raw("\x01\xff garbage\r\n\r\n<a href=/g>"));
  Server.Route("/hugeheader",
               TestResponse::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Big: " + QByteArray(300000, 'b') +
                                 "\r\n\r\n<title>Big</title>"));
  Server.Route("/badchunks", TestResponse::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                               "Transfer-Encoding: chunked\r\n\r\nzz\r\n<title>C</title>"));
  const char nulPage[] = "<title>Nul</title>\0<a href=/hidden>h</a>";
  Server.Route("/nul", TestResponse::Html(QByteArray(nulPage, sizeof(nulPage) - 1)));
  TestResponse shortBody = TestResponse::Html("<title>Short</title>");
  shortBody.AddHeader("Content-Length", "5000").CloseAfter = true;
  Server.Route("/short", shortBody);

  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd(1, 9000));
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  EXPECT_EQ(TitleOf("/nul"), "Nul");
  EXPECT_EQ(Server.CountRequests("/hidden"), 0);
  for (const char* path : bad) {
    EXPECT_GE(Server.CountRequests(path), 1) << path;  // Qt may resend a GET on a dropped connection
    EXPECT_TRUE(Engine->VisitedList().Contains(Url(path))) << path;
  }
  for (int k = 1; k <= MaxClientSlots; ++k) EXPECT_EQ(Probe().Slot(k).State(), TSlotState::Idle) << k;
}

}  // namespace
