// Whole crawls against the local test server: what is fetched, in which order, what is
// listed, and how the crawl ends.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "crawl/CrawlEngine.h"

namespace {

class TRecordingObserver : public TCrawlObserver {
 public:
  void RowAdded(std::size_t row) override { AddedRows.push_back(row); }
  void RowsCleared() override { ++ClearedCount; }
  void StatusTextChanged(int panel, const std::string& text) override { Panels[panel] = text; }
  void CounterChanged(const char* label, const std::string& text) override { Counters[label] = text; }
  void CrawlEnded(bool showNotice) override { Ended.push_back(showNotice); }

  std::vector<std::size_t> AddedRows;
  int ClearedCount = 0;
  std::map<int, std::string> Panels;
  std::map<std::string, std::string> Counters;
  std::vector<bool> Ended;
};

std::string Link(const std::string& href) { return "<a href=\"" + href + "\">x</a>"; }

class CrawlEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  void SetUp() override {
    ASSERT_TRUE(Server.Start());
    Engine = std::make_unique<TCrawlEngine>(Observer, std::filesystem::temp_directory_path().string());
  }

  std::string Url(const std::string& path) const { return Server.Url(path); }

  void Start(const std::string& startUrl, int depthIndex = 0, THttpSettings http = {}) {
    TCrawlSettings crawl;
    crawl.StartingUrl = startUrl;
    crawl.DepthIndex = depthIndex;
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
};

TEST_F(CrawlEngineTest, DepthZeroFetchesTheStartingPageAlone) {
  Server.Route("/", TestResponse::Html("<title>Home</title>" + QByteArray(Link("/a").c_str())));
  Start(Url("/"), 1);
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
  EXPECT_EQ(Engine->FinishedNoticeCount(), 1);
  EXPECT_FALSE(Engine->ResultsSaved);
  EXPECT_EQ(Observer.Panels[0], Url("/"));
  EXPECT_EQ(Observer.Panels[2], "Pages: 1");
  EXPECT_EQ(Observer.Counters["Label3"], "1");
  EXPECT_EQ(Observer.Counters["Label4"], "Threads:0");
  EXPECT_FALSE(Engine->Running());
  EXPECT_TRUE(Engine->TimerActive());  // the timer keeps running after the end
}

TEST_F(CrawlEngineTest, DepthChoicesLimitTheCrawl) {
  Server.ServeSite({{"/", Link("/d1")}, {"/d1", Link("/d2")}, {"/d2", Link("/d3")}, {"/d3", "end"}});
  Start(Url("/"), 3);  // "Depth 2"
  EXPECT_EQ(Engine->DepthLimit(), 2);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/d1", "/d2"}));

  Start(Url("/"), 0);  // all pages
  EXPECT_TRUE(Engine->NoDepthLimit());
  EXPECT_EQ(Engine->DepthLimit(), -1);
  ASSERT_TRUE(WaitForEnd(2));
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/d1", "/d2", "/d3"}));
}

TEST_F(CrawlEngineTest, OnlyPagesWithTextAreListed) {
  Server.Route("/", TestResponse::Html(QByteArray::fromStdString(
                        "<title>Home</title>" + Link("/missing") + Link("/pic") + Link("/doc") + Link("/plain") +
                        Link("/empty") + Link("/error") + Link("/notype") + Link("/xhtml"))));
  Server.Route("/pic", TestResponse::WithType(200, "image/png", "PNGDATA <a href=/frompic>x</a>"));
  Server.Route("/doc", TestResponse::WithType(200, "application/pdf", "%PDF"));
  Server.Route("/xhtml", TestResponse::WithType(200, "application/xhtml+xml", "<title>X</title>"));
  Server.Route("/notype", TestResponse::WithType(200, "", "<title>N</title>"));
  Server.Route("/plain", TestResponse::WithType(200, "text/plain", "see <a href=\"/fromplain\">here</a>"));
  Server.Route("/fromplain", TestResponse::Html("<title>From plain</title>"));
  Server.Route("/empty", TestResponse::Html(""));
  Server.Route("/error", TestResponse::Html("<title>Oops</title>", 500));
  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd());

  EXPECT_EQ(TitleOf("/"), "Home");
  EXPECT_EQ(TitleOf("/plain"), "Untitled");
  EXPECT_EQ(TitleOf("/fromplain"), "From plain");
  EXPECT_EQ(TitleOf("/error"), "Oops");
  for (const char* path : {"/missing", "/pic", "/doc", "/xhtml", "/notype", "/empty"}) {
    EXPECT_EQ(TitleOf(path), "-") << path;
    EXPECT_EQ(Server.CountRequests(path), 1) << path;
    EXPECT_TRUE(Engine->VisitedList().Contains(Url(path))) << path;
  }
  EXPECT_EQ(Server.CountRequests("/frompic"), 0);
  EXPECT_EQ(Engine->Results().size(), 4u);
  EXPECT_EQ(Observer.Panels[2], "Pages: 4");
  EXPECT_EQ(Engine->IndexedList().Count(), 4u);
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
}

TEST_F(CrawlEngineTest, UrlsThatDifferInCaseAreFetchedOnce) {
  Server.ServeSite({{"/", Link("/Page.html") + Link("/page.html") + Link("/PAGE.html#part")},
                    {"/Page.html", "<title>P</title>"},
                    {"/page.html", "<title>p</title>"},
                    {"/PAGE.html", "<title>PP</title>"}});
  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Server.CountRequests("/Page.html") + Server.CountRequests("/page.html") +
                Server.CountRequests("/PAGE.html"),
            1);
  EXPECT_EQ(Engine->Results().size(), 2u);
}

// "/x" stands in the queue at depths 1 and 2 before it is first handed out.
TEST_F(CrawlEngineTest, UrlQueuedAtTwoDepthsIsFetchedAgainOnlyUnderADepthLimit) {
  Engine->SetClientCount(1);
  Server.ServeSite({{"/", Link("/x") + Link("/a")}, {"/a", Link("/x")}, {"/x", "<title>X</title>" + Link("/y")},
                    {"/y", "<title>Y</title>"}});
  Start(Url("/"), 4);  // depth 3
  ASSERT_TRUE(WaitForEnd());
  // The second fetch queues "/y" a second time too.
  EXPECT_EQ(Server.Targets(), (std::vector<std::string>{"/", "/a", "/x", "/x", "/y", "/y"}));
  EXPECT_EQ(TitleOf("/x"), "X");
  EXPECT_EQ(Engine->Results().size(), 4u);

  Server.ClearRequests();
  Start(Url("/"), 0);  // no depth limit: a second fetch could add nothing
  ASSERT_TRUE(WaitForEnd(2));
  EXPECT_EQ(Server.Targets(), (std::vector<std::string>{"/", "/a", "/x", "/y"}));
  EXPECT_EQ(Engine->Results().size(), 4u);
  EXPECT_TRUE(Engine->QueueList().Empty());
}

TEST_F(CrawlEngineTest, RedirectIsListedUnderTheRequestedUrl) {
  Server.Route("/", TestResponse::Html((Link("/old.html") + Link("/typeless")).c_str()));
  Server.Route("/old.html", TestResponse::Redirect(301, "/dir/new", "Moved", "text/html"));
  Server.Route("/typeless", TestResponse::Redirect(302, "/dir/new"));
  // Its relative link is resolved against the URL that was requested.
  Server.Route("/dir/new", TestResponse::Html("<title>New</title><a href=\"next\">n</a>"));
  Server.Route("/next", TestResponse::Html("<title>Next</title>"));
  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(TitleOf("/old.html"), "New");
  EXPECT_EQ(TitleOf("/dir/new"), "-");
  EXPECT_EQ(TitleOf("/typeless"), "-");  // a redirection without a text type is not followed
  EXPECT_EQ(Server.CountRequests("/dir/new"), 1);
  EXPECT_EQ(TitleOf("/next"), "Next");
  EXPECT_EQ(Server.CountRequests("/dir/next"), 0);

}

TEST_F(CrawlEngineTest, EscapesAreDecodedForTheRequestOnly) {
  Server.Route("/", TestResponse::Html((Link("/x%2Fy.html") + Link("/a%20b.html")).c_str()));
  Server.Route("/x/y.html", TestResponse::Html("<title>XY</title>"));
  Server.Route("/a%20b.html", TestResponse::Html("<title>AB</title>"));
  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Server.CountRequests("/x/y.html"), 1);
  EXPECT_EQ(Server.CountRequests("/a%20b.html"), 1);
  EXPECT_TRUE(Engine->VisitedList().Contains(Url("/x%2Fy.html")));
  EXPECT_FALSE(Engine->VisitedList().Contains(Url("/x/y.html")));
  EXPECT_TRUE(Engine->IndexedList().Contains(Url("/x/y.html")));
  EXPECT_EQ(TitleOf("/x/y.html"), "XY");
  EXPECT_EQ(TitleOf("/a%20b.html"), "AB");
}

TEST_F(CrawlEngineTest, StartingPage404EndsTheCrawlAtOnce) {
  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd());
  SpinFor(100);
  EXPECT_TRUE(Engine->Results().empty());
  EXPECT_EQ(Observer.Panels[2], "Pages: 0");
  EXPECT_EQ(Observer.Panels[0], Url("/"));
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST_F(CrawlEngineTest, EachStartShowsTheNoticeOnceAndBeginsAfresh) {
  Server.ServeSite({{"/one", "<title>One</title>" + Link("/one-a")},
                    {"/one-a", "<title>OneA</title>"},
                    {"/two", "<title>Two</title>"}});
  Start(Url("/one"));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Engine->Results().size(), 2u);
  EXPECT_EQ(Observer.ClearedCount, 0);

  Start(Url("/two"));
  EXPECT_EQ(Observer.ClearedCount, 1);
  EXPECT_TRUE(Engine->Results().empty());
  EXPECT_EQ(Engine->FinishedNoticeCount(), 0);
  EXPECT_TRUE(Observer.Panels[2].empty());
  ASSERT_TRUE(WaitForEnd(2));
  EXPECT_EQ(Observer.Ended, (std::vector<bool>{true, true}));
  EXPECT_EQ(RowPaths(), std::vector<std::string>{"/two"});
  EXPECT_FALSE(Engine->VisitedList().Contains(Url("/one")));
  EXPECT_FALSE(Engine->IndexedList().Contains(Url("/one-a")));
  EXPECT_EQ(Engine->VisitedList().Count(), 1u);
  EXPECT_EQ(Observer.AddedRows, (std::vector<std::size_t>{0, 1, 0}));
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
  EXPECT_EQ(Engine->Slot(1).Busy, 0);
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
  Start("http://site.invalid/", 0, http);
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(Server.Requests().size(), 2u);
  EXPECT_EQ(Server.Requests()[0].Target, "http://site.invalid/");
  EXPECT_EQ(Server.Requests()[1].Target, "http://site.invalid/a");
  EXPECT_EQ(Server.Requests()[1].Header("user-agent"), "TestAgent/2.0");
  EXPECT_FALSE(Server.Requests()[1].HasHeader("cookie"));

  http.UseProxy = false;  // the proxy is dropped at the next Start
  Start(Url("/"), 0, http);
  ASSERT_TRUE(WaitForEnd(2));
  ASSERT_EQ(Server.Requests().size(), 4u);
  EXPECT_EQ(Server.Requests()[2].Target, "/");
}

TEST_F(CrawlEngineTest, FragmentIsCutFromTheSeedAndRecentListGrowsOnce) {
  Server.Route("/", TestResponse::Html("<title>Home</title>"));
  Start(Url("/#top"));
  EXPECT_TRUE(Engine->VisitedList().Contains(Url("/")));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Server.Targets(), std::vector<std::string>{"/"});
  EXPECT_EQ(Engine->RecentList(), TStringList{Url("/#top")});

  Start(Url("/#TOP"));  // the same address in other letter case is not added again
  ASSERT_TRUE(WaitForEnd(2));
  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd(3));
  EXPECT_EQ(Engine->RecentList(), (TStringList{Url("/"), Url("/#top")}));
}

// Lowering the client count while pages are in flight: the slots above the new count still
// finish their pages before the crawl counts as ended.
TEST_F(CrawlEngineTest, LoweredClientCountDoesNotEndTheCrawlEarly) {
  Engine->SetClientCount(3);
  Server.ServeSite({{"/", Link("/a") + Link("/b") + Link("/s")}, {"/a", "A"}, {"/b", "B"}});
  TestResponse slow = TestResponse::Html("<title>Slow</title>");
  slow.DelayMs = 500;
  Server.Route("/s", slow);
  Start(Url("/"));
  ASSERT_TRUE(WaitFor([&] { return Server.CountRequests("/s") == 1; }, 5000));
  Engine->SetClientCount(1);
  bool slowListedAtEnd = false;
  ASSERT_TRUE(WaitFor([&] {
    if (Observer.Ended.empty()) return false;
    slowListedAtEnd = TitleOf("/s") == "Slow";
    return true;
  }, 5000));
  EXPECT_TRUE(slowListedAtEnd);
  SpinFor(100);
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  EXPECT_EQ(Engine->Results().size(), 4u);
}

// Pausing while three pages at depths 1, 2 and 10 are in flight puts all three back; after
// Continue one client takes them in the order of the sorted queue, and every page is
// listed exactly once.
TEST_F(CrawlEngineTest, PauseRequeuesPagesInFlightAndContinueLosesNothing) {
  Engine->SetClientCount(3);
  std::map<std::string, std::string> site{{"/", Link("/a1") + Link("/s1")}, {"/a1", Link("/a2") + Link("/t2")}};
  for (int d = 2; d <= 9; ++d) site["/a" + std::to_string(d)] = Link("/a" + std::to_string(d + 1));
  Server.ServeSite(site);
  for (const char* hanging : {"/s1", "/t2", "/a10"}) {
    TestResponse slow = TestResponse::Html("<title>late</title>");
    slow.DelayMs = 20000;
    Server.Route(hanging, slow);
  }
  Start(Url("/"));
  ASSERT_TRUE(WaitFor([&] { return Server.CountRequests("/s1") + Server.CountRequests("/t2") +
                                        Server.CountRequests("/a10") == 3; }, 5000));
  EXPECT_EQ(Engine->CountActiveClients(), 3);
  Engine->StopAllClients();
  EXPECT_TRUE(Engine->CrawlStopped());
  EXPECT_FALSE(Engine->Running());
  EXPECT_FALSE(Engine->TimerActive());
  const std::vector<std::string> queued(Engine->QueueList().begin(), Engine->QueueList().end());
  EXPECT_EQ(queued, (std::vector<std::string>{"1!" + Url("/s1"), "10!" + Url("/a10"), "2!" + Url("/t2")}));

  // The aborted requests complete while paused: nothing arrived, nothing is listed or handed out.
  ASSERT_TRUE(WaitFor([&] { return Engine->CountActiveClients() == 0; }, 3000));
  SpinFor(100);
  EXPECT_EQ(Engine->QueueList().Count(), 3u);
  EXPECT_TRUE(Observer.Ended.empty());
  const std::size_t requestsBefore = Server.Requests().size();

  for (const char* path : {"/s1", "/t2", "/a10"}) Server.Route(path, TestResponse::Html(QByteArray("<title>") + path + "</title>"));
  Engine->SetClientCount(1);
  Engine->Continue();
  EXPECT_TRUE(Engine->Running());
  ASSERT_TRUE(WaitForEnd());
  const std::vector<std::string> targets = Server.Targets();
  EXPECT_EQ(std::vector<std::string>(targets.begin() + requestsBefore, targets.end()),
            (std::vector<std::string>{"/s1", "/a10", "/t2"}));

  std::vector<std::string> paths = RowPaths();
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> expected{"/", "/s1", "/t2"};
  for (int d = 1; d <= 10; ++d) expected.push_back("/a" + std::to_string(d));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(TitleOf("/a10"), "/a10");
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
}

// A page that takes about 12 seconds to arrive: 32 bytes every 20 ms.
TestResponse DripPage() {
  TestResponse drip = TestResponse::Html("<title>Drip</title><a href=\"/after\">after</a>" + QByteArray(20000, ' '));
  drip.DripBytes = 32;
  drip.DripIntervalMs = 20;
  return drip;
}

TEST_F(CrawlEngineTest, PageCompletedWhilePausedIsListedButHandsOutNothing) {
  Server.Route("/", TestResponse::Html((Link("/drip") + Link("/later")).c_str()));
  Server.Route("/drip", DripPage());
  Server.Route("/later", TestResponse::Html("<title>Later</title>"));
  Engine->SetClientCount(1);
  Start(Url("/"));
  ASSERT_TRUE(WaitFor([&] { return Server.CountRequests("/drip") == 1; }, 5000));
  SpinFor(300);
  Engine->StopAllClients();
  ASSERT_TRUE(WaitFor([&] { return TitleOf("/drip") != "-"; }, 3000));
  EXPECT_EQ(TitleOf("/drip"), "Drip");
  SpinFor(100);
  EXPECT_EQ(Server.CountRequests("/later"), 0);
  EXPECT_EQ(Server.CountRequests("/after"), 0);
  EXPECT_TRUE(Engine->QueueList().Contains("1!" + Url("/drip")));
  EXPECT_TRUE(Engine->QueueList().Contains("2!" + Url("/after")));
  EXPECT_TRUE(Observer.Ended.empty());

  Server.Route("/drip", TestResponse::Html("<title>Drip again</title>"));
  Engine->Continue();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Server.CountRequests("/drip"), 2);
  EXPECT_EQ(TitleOf("/drip"), "Drip");  // listed once, with the title of its first completion
  EXPECT_EQ(TitleOf("/later"), "Later");
  EXPECT_EQ(Server.CountRequests("/after"), 1);
  EXPECT_EQ(Engine->Results().size(), 3u);
}

// A fresh Start while a paused page is still ending: that page belongs to the old crawl and
// is not listed in the new one, and its client goes on working for the new crawl.
TEST_F(CrawlEngineTest, FreshStartDiscardsTheOldCrawlsPagesInFlight) {
  Server.Route("/", TestResponse::Html(Link("/drip").c_str()));
  Server.Route("/drip", DripPage());
  Server.Route("/other", TestResponse::Html(("<title>Other</title>" + Link("/other2")).c_str()));
  Server.Route("/other2", TestResponse::Html("<title>Other 2</title>"));
  Engine->SetClientCount(1);
  Start(Url("/"));
  ASSERT_TRUE(WaitFor([&] { return Server.CountRequests("/drip") == 1; }, 5000));
  SpinFor(300);
  Engine->StopAllClients();
  Start(Url("/other"));  // slot 1 still waits for the completion of "/drip"
  ASSERT_TRUE(WaitForEnd());
  SpinFor(100);
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/other", "/other2"}));
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  EXPECT_EQ(Server.CountRequests("/after"), 0);
}

// Every request ends, by its completion or by the watchdog; what a slow page delivered
// before its time-out is processed.
TEST_F(CrawlEngineTest, WatchdogAndBadServersNeverHangTheCrawl) {
  Engine->SetTimeoutSeconds(5);
  const char* bad[] = {"/drip", "/reset", "/close", "/garbage", "/hugeheader", "/badchunks", "/nul", "/short"};
  std::string home = "<title>Home</title>";
  for (const char* path : bad) home += Link(path);
  Server.Route("/", TestResponse::Html(home.c_str()));
  Server.Route("/drip", DripPage());
  Server.Route("/after", TestResponse::Html("<title>After</title>"));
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

  QElapsedTimer clock;
  clock.start();
  Start(Url("/"));
  ASSERT_TRUE(WaitForEnd(1, 9000));
  const qint64 elapsed = clock.elapsed();
  EXPECT_GE(elapsed, 5000);  // the drip page was given its full time-out
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  EXPECT_EQ(TitleOf("/drip"), "Drip");
  EXPECT_EQ(TitleOf("/after"), "After");
  EXPECT_EQ(TitleOf("/nul"), "Nul");
  EXPECT_EQ(Server.CountRequests("/hidden"), 0);
  for (const char* path : bad) {
    EXPECT_GE(Server.CountRequests(path), 1) << path;  // Qt may resend a GET on a dropped connection
    EXPECT_TRUE(Engine->VisitedList().Contains(Url(path))) << path;
  }
  for (int k = 1; k <= MaxClientSlots; ++k) EXPECT_EQ(Engine->Slot(k).Busy, 0) << k;

  SpinFor(1200);
  EXPECT_EQ(Observer.Counters["Label7"], "aktivno0tredova");
}

}  // namespace
