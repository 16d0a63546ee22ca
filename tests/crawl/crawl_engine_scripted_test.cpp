// Whole crawls against scripted clients: what is fetched, in which order, what is listed,
// how pauses, fresh starts and the watchdog act. No sockets and no real time: every event
// happens when the test says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedCrawl.h"

namespace {


TEST_F(ScriptedCrawlTest, DepthChoicesLimitTheCrawl) {
  ServeSite({{"/", Link("/d1")}, {"/d1", Link("/d2")}, {"/d2", Link("/d3")}, {"/d3", "end"}});
  Start("/", 2);
  EXPECT_EQ(Engine->DepthLimit(), 2);
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/d1", "/d2"}));
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});

  Start("/");  // all pages
  EXPECT_TRUE(Engine->NoDepthLimit());
  EXPECT_EQ(Engine->DepthLimit(), -1);
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/d1", "/d2", "/d3"}));
  EXPECT_EQ(Observer.Ended, (std::vector<bool>{true, true}));

  // A limit outside 0 to 10 counts as the nearest bound.
  Start("/", -1);
  EXPECT_EQ(Engine->DepthLimit(), 0);
  EXPECT_FALSE(Engine->NoDepthLimit());
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/"}));
  Start("/", 11);
  EXPECT_EQ(Engine->DepthLimit(), 10);
  ASSERT_TRUE(Pool.Run());
}

TEST_F(ScriptedCrawlTest, OnlyPagesWithTextAreListed) {
  Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/missing") + Link("/pic") + Link("/doc") +
                                Link("/plain") + Link("/empty") + Link("/error") + Link("/notype") + Link("/xhtml")));
  Page("/pic", TFakeResponse::WithType(200, "image/png", "PNGDATA <a href=/frompic>x</a>"));
  Page("/doc", TFakeResponse::WithType(200, "application/pdf", "%PDF"));
  Page("/xhtml", TFakeResponse::WithType(200, "application/xhtml+xml", "<title>X</title>"));
  Page("/notype", TFakeResponse::WithType(200, "", "<title>N</title>"));
  Page("/plain", TFakeResponse::WithType(200, "text/plain", "see <a href=\"/fromplain\">here</a>"));
  Page("/fromplain", TFakeResponse::Html("<title>From plain</title>"));
  Page("/empty", TFakeResponse::Html(""));
  Page("/error", TFakeResponse::Html("<title>Oops</title>", 500));
  Start("/");
  ASSERT_TRUE(Pool.Run());

  EXPECT_EQ(TitleOf("/"), "Home");
  EXPECT_EQ(TitleOf("/plain"), "Untitled");
  EXPECT_EQ(TitleOf("/fromplain"), "From plain");
  EXPECT_EQ(TitleOf("/error"), "Oops");
  EXPECT_EQ(TitleOf("/xhtml"), "X");
  for (const char* path : {"/missing", "/pic", "/doc", "/notype", "/empty"}) {
    EXPECT_EQ(TitleOf(path), "-") << path;
    EXPECT_EQ(Pool.CountRequests(Url(path)), 1) << path;
    EXPECT_TRUE(Engine->VisitedList().Contains(Url(path))) << path;
  }
  EXPECT_EQ(Pool.CountRequests(Url("/frompic")), 0);
  EXPECT_EQ(Engine->Results().size(), 5u);
  EXPECT_EQ(Observer.Last[TProgressCause::PageDone].Indexed, 5u);
  EXPECT_EQ(Engine->IndexedList().Count(), 5u);
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
}

// Paths that differ only in letter case are pages of their own (a server may tell them
// apart); with letter case folded the first one stands for all.
TEST_F(ScriptedCrawlTest, UrlsThatDifferInCaseAreFetchedOnceOnlyWhenCaseIsFolded) {
  struct TCase {
    bool FoldCase;
    int Requests;
    std::vector<std::string> Rows;
  };
  const TCase cases[] = {{false, 3, {"/", "/ALPHA", "/Alpha", "/alpha"}}, {true, 1, {"/", "/Alpha"}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FoldCase);
    Pool.Requested.clear();
    ServeSite({{"/", Link("/Alpha") + Link("/alpha") + Link("/ALPHA#part")},
               {"/Alpha", "<title>A</title>"},
               {"/alpha", "<title>a</title>"},
               {"/ALPHA", "<title>AA</title>"}});
    FoldCase = c.FoldCase;
    Engine->SetClientCount(1);
    Start("/");
    ASSERT_TRUE(Pool.Run());
    EXPECT_EQ(Pool.CountRequests(Url("/Alpha")) + Pool.CountRequests(Url("/alpha")) + Pool.CountRequests(Url("/ALPHA")),
              c.Requests);
    std::vector<std::string> rows = RowPaths();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.Rows);
    EXPECT_EQ(Engine->IndexedList().Count(), c.Rows.size());
  }
}

// A canonical URL that differs from the page's own only in letter case names another page,
// which is fetched and listed in its place; with letter case folded it is the page itself.
TEST_F(ScriptedCrawlTest, CanonicalInOtherLetterCaseIsAnotherPageUnlessCaseIsFolded) {
  Rules.ListIndexableOnly = true;
  struct TCase {
    bool FoldCase;
    std::vector<std::string> Requests, Rows;
  };
  const TCase cases[] = {{false, {"/", "/bad", "/BAD"}, {"/", "/BAD"}}, {true, {"/", "/bad"}, {"/", "/bad"}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FoldCase);
    Pool.Requested.clear();
    Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/bad")));
    Page("/bad", TFakeResponse::Html("<link rel=canonical href=\"/BAD\"><title>Bad</title>"));
    Page("/BAD", TFakeResponse::Html("<title>Good</title>"));
    FoldCase = c.FoldCase;
    Engine->SetClientCount(1);
    Start("/");
    ASSERT_TRUE(Pool.Run());
    EXPECT_EQ(Targets(), c.Requests);
    EXPECT_EQ(RowPaths(), c.Rows);
  }
}

// Depths are handed out as numbers: a chain below depth 9 waits for the other page of depth 9
// (as text, "10" and "11" sort before "9"), so a page limit keeps the shallow page.
TEST_F(ScriptedCrawlTest, QueueHandsOutDepthNineBeforeDepthTen) {
  std::map<std::string, std::string> site{{"/", Link("/p1")}, {"/p8", Link("/p9a") + Link("/p9b")},
                                          {"/p9a", Link("/q10")}, {"/q10", Link("/q11")}, {"/q11", Link("/q12")},
                                          {"/q12", ""}, {"/p9b", ""}};
  for (int d = 1; d <= 7; ++d) site["/p" + std::to_string(d)] = Link("/p" + std::to_string(d + 1));
  ServeSite(site);
  for (std::string& path : std::vector<std::string>{"/p9b", "/q12"}) Page(path, TFakeResponse::Html("<title>T</title>"));
  Engine->SetClientCount(1);
  Start("/");
  ASSERT_TRUE(Pool.Run());
  std::vector<std::string> expected{"/"};
  for (int d = 1; d <= 8; ++d) expected.push_back("/p" + std::to_string(d));
  for (const char* path : {"/p9a", "/p9b", "/q10", "/q11", "/q12"}) expected.emplace_back(path);
  EXPECT_EQ(Targets(), expected);

  Pool.Requested.clear();
  Engine->SetMaxPages(11);
  Start("/");
  ASSERT_TRUE(Pool.Run());
  const std::vector<std::string> rows = RowPaths();
  EXPECT_EQ(rows.size(), 11u);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "/p9b"), 1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "/q10"), 0);
}

// Below depth 10 one client fetches in the order the queue always had: by depth, then by
// URL with letter case ignored ('-' before digits before letters before '_').
TEST_F(ScriptedCrawlTest, OneClientFetchesDepthsBelowTenInTheOrderTheyAlwaysHad) {
  ServeSite({{"/", Link("/b") + Link("/A1") + Link("/a-z") + Link("/_x") + Link("/a2") + Link("/Z") + Link("/9")},
             {"/A1", Link("/b/")},
             {"/b", Link("/c/d") + Link("/C") + Link("/A1")},
             {"/9", ""}, {"/a-z", ""}, {"/a2", ""}, {"/Z", ""}, {"/_x", ""}, {"/b/", ""}, {"/C", ""}, {"/c/d", ""}});
  Engine->SetClientCount(1);
  Start("/");
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/", "/9", "/a-z", "/A1", "/a2", "/b", "/Z", "/_x", "/b/", "/C",
                                                 "/c/d"}));
}

// "/x" stands in the queue at depths 1 and 2 before it is first handed out.
TEST_F(ScriptedCrawlTest, UrlQueuedAtTwoDepthsIsFetchedAgainOnlyUnderADepthLimit) {
  Engine->SetClientCount(1);
  ServeSite({{"/", Link("/x") + Link("/a")}, {"/a", Link("/x")}, {"/x", "<title>X</title>" + Link("/y")},
             {"/y", "<title>Y</title>"}});
  Start("/", 3);
  ASSERT_TRUE(Pool.Run());
  // The second fetch queues "/y" a second time too.
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/", "/a", "/x", "/x", "/y", "/y"}));
  EXPECT_EQ(TitleOf("/x"), "X");
  EXPECT_EQ(Engine->Results().size(), 4u);

  const std::size_t before = Pool.Requested.size();
  Start("/");  // no depth limit: a second fetch could add nothing
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Targets(before), (std::vector<std::string>{"/", "/a", "/x", "/y"}));
  EXPECT_EQ(Engine->Results().size(), 4u);
  EXPECT_TRUE(Engine->QueueList().Empty());
}

// The queued normal form is the wire form: no escape is decoded before the request, and
// the listed URL is the one requested.
TEST_F(ScriptedCrawlTest, EscapesGoOutAsTheLinkWroteThem) {
  Page("/", TFakeResponse::Html(Link("/x%2Fy.html") + Link("/a%20b.html") + Link("/q?a%26b=%3D")));
  Page("/x%2Fy.html", TFakeResponse::Html("<title>XY</title>"));
  Page("/a%20b.html", TFakeResponse::Html("<title>AB</title>"));
  Page("/q?a%26b=%3D", TFakeResponse::Html("<title>Q</title>"));
  Start("/");
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/", "/a%20b.html", "/q?a%26b=%3D", "/x%2Fy.html"}));
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/a%20b.html", "/q?a%26b=%3D", "/x%2Fy.html"}));
  EXPECT_EQ(TitleOf("/x%2Fy.html"), "XY");
  EXPECT_EQ(Pool.CountRequests(Url("/x/y.html")), 0);
}

TEST_F(ScriptedCrawlTest, StartingPage404EndsTheCrawlAtOnce) {
  Start("/");
  ASSERT_TRUE(Pool.Run());
  EXPECT_TRUE(Engine->Results().empty());
  const TCrawlProgress& done = Observer.Last[TProgressCause::PageDone];
  EXPECT_EQ(done.Indexed, 0u);
  EXPECT_EQ(done.LastUrl, Url("/"));
  EXPECT_EQ(done.Counts.NotFound, 1u);
  EXPECT_EQ(done.Counts.NotText, 0u);
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  EXPECT_EQ(Targets(), std::vector<std::string>{"/"});
}

TEST_F(ScriptedCrawlTest, EachStartShowsTheNoticeOnceAndBeginsAfresh) {
  ServeSite({{"/one", "<title>One</title>" + Link("/one-a")}, {"/one-a", "<title>OneA</title>"}, {"/two", "<title>Two</title>"}});
  Start("/one");
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Engine->Results().size(), 2u);
  EXPECT_EQ(Observer.ClearedCount, 0);

  Start("/two");
  EXPECT_EQ(Observer.ClearedCount, 1);
  EXPECT_TRUE(Engine->Results().empty());
  EXPECT_EQ(Probe().FinishedNoticeCount(), 0);
  ASSERT_FALSE(Observer.Causes.empty());
  EXPECT_EQ(Observer.Causes.back(), TProgressCause::Started);
  const TCrawlProgress& started = Observer.Last[TProgressCause::Started];
  EXPECT_EQ(started.Rows, 0u);
  EXPECT_EQ(started.Indexed, 0u);
  EXPECT_EQ(started.Queued, 0u);  // "/two" is handed out already
  EXPECT_EQ(started.Visited, 1u);
  EXPECT_EQ(started.BusyClients, 1);
  EXPECT_TRUE(started.LastUrl.empty());
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Observer.Ended, (std::vector<bool>{true, true}));
  EXPECT_EQ(RowPaths(), std::vector<std::string>{"/two"});
  EXPECT_FALSE(Engine->VisitedList().Contains(Url("/one")));
  EXPECT_FALSE(Engine->IndexedList().Contains(Url("/one-a")));
  EXPECT_EQ(Engine->VisitedList().Count(), 1u);
  EXPECT_EQ(Observer.AddedRows, (std::vector<std::size_t>{0, 1, 0}));
}

TEST_F(ScriptedCrawlTest, FragmentIsCutFromTheSeed) {
  Page("/", TFakeResponse::Html("<title>Home</title>"));
  Start("/#top");
  EXPECT_TRUE(Engine->VisitedList().Contains(Url("/")));
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Targets(), std::vector<std::string>{"/"});
  EXPECT_EQ(RowPaths(), std::vector<std::string>{"/"});
}

// Lowering the client count while pages are in flight: the slots above the new count still
// finish their pages before the crawl counts as ended.
TEST_F(ScriptedCrawlTest, LoweredClientCountDoesNotEndTheCrawlEarly) {
  Engine->SetClientCount(3);
  ServeSite({{"/", Link("/a") + Link("/b") + Link("/s")}, {"/a", "A"}, {"/b", "B"}, {"/s", "<title>Slow</title>"}});
  Pool.Hold(Url("/s"));
  Start("/");
  ASSERT_TRUE(Pool.Run());
  ASSERT_EQ(Pool.CountRequests(Url("/s")), 1);
  EXPECT_TRUE(Observer.Ended.empty());
  Engine->SetClientCount(1);
  Pool.Release(Url("/s"));
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(TitleOf("/s"), "Slow");
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  EXPECT_EQ(Engine->Results().size(), 4u);
}

// Pausing while three pages at depths 1, 2 and 10 are in flight puts all three back; after
// Continue one client takes them in the order of the queue (depth as a number), and every
// page is listed exactly once.
TEST_F(ScriptedCrawlTest, PauseRequeuesPagesInFlightAndContinueLosesNothing) {
  Engine->SetClientCount(3);
  std::map<std::string, std::string> site{{"/", Link("/a1") + Link("/s1")}, {"/a1", Link("/a2") + Link("/t2")}};
  for (int d = 2; d <= 9; ++d) site["/a" + std::to_string(d)] = Link("/a" + std::to_string(d + 1));
  ServeSite(site);
  for (const char* hanging : {"/s1", "/t2", "/a10"}) {
    Page(hanging, TFakeResponse::Html(std::string("<title>") + hanging + "</title>"));
    Pool.Hold(Url(hanging));
  }
  Start("/");
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Engine->Progress().BusyClients, 3);
  Engine->StopAllClients();
  EXPECT_TRUE(Engine->CrawlStopped());
  EXPECT_FALSE(Engine->Running());
  EXPECT_FALSE(Probe().TimerActive());
  const std::vector<TQueueEntry> queued(Engine->QueueList().begin(), Engine->QueueList().end());
  EXPECT_EQ(queued, (std::vector<TQueueEntry>{{1, Url("/s1")}, {2, Url("/t2")}, {10, Url("/a10")}}));

  // The aborted requests complete while paused: nothing arrived, nothing is listed or handed out.
  EXPECT_EQ(Pool.DeliverPosted(), 3u);
  EXPECT_EQ(Engine->Progress().BusyClients, 0);
  EXPECT_EQ(Engine->QueueList().Count(), 3u);
  EXPECT_TRUE(Observer.Ended.empty());
  const std::size_t before = Pool.Requested.size();

  for (const char* path : {"/s1", "/t2", "/a10"}) Pool.Release(Url(path));
  Engine->SetClientCount(1);
  Engine->Continue();
  EXPECT_TRUE(Engine->Running());
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Targets(before), (std::vector<std::string>{"/s1", "/t2", "/a10"}));

  std::vector<std::string> paths = RowPaths();
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> expected{"/", "/s1", "/t2"};
  for (int d = 1; d <= 10; ++d) expected.push_back("/a" + std::to_string(d));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(TitleOf("/a10"), "/a10");
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
}

// A page cut by a pause is queued again as it was given; the part that had arrived is
// neither listed nor searched, and the page is fetched once more on Continue.
TEST_F(ScriptedCrawlTest, PausedPageIsRequeuedAndWhatArrivedIsDropped) {
  Page("/", TFakeResponse::Html(Link("/drip") + Link("/later")));
  Page("/later", TFakeResponse::Html("<title>Later</title>"));
  ASSERT_TRUE(CrawlUntilDripIsHalfway());
  Engine->StopAllClients();
  Pool.DeliverPosted();
  EXPECT_EQ(TitleOf("/drip"), "-");
  EXPECT_EQ(Pool.CountRequests(Url("/later")), 0);
  const std::vector<TQueueEntry> queued(Engine->QueueList().begin(), Engine->QueueList().end());
  EXPECT_EQ(queued, (std::vector<TQueueEntry>{{1, Url("/drip")}, {1, Url("/later")}}));
  EXPECT_EQ(Engine->Progress().Counts.Failed(), 0u);  // a pause is no failure
  EXPECT_TRUE(Observer.Ended.empty());

  Page("/drip", TFakeResponse::Html("<title>Drip again</title>"));
  Pool.Release(Url("/drip"));
  Engine->Continue();
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Pool.CountRequests(Url("/drip")), 2);
  EXPECT_EQ(TitleOf("/drip"), "Drip again");
  EXPECT_EQ(TitleOf("/later"), "Later");
  EXPECT_EQ(Pool.CountRequests(Url("/after")), 0);
  EXPECT_EQ(Engine->Results().size(), 3u);
}

// A pause with an escaped URL in flight requeues that very entry: on Continue it goes out
// once more exactly as written, never decoded into another resource.
TEST_F(ScriptedCrawlTest, PauseWithAnEscapedUrlInFlightRequestsItAgainAsWritten) {
  Engine->SetClientCount(2);
  Page("/", TFakeResponse::Html(Link("/x%252Fy.html") + Link("/z.html")));
  Page("/x%252Fy.html", TFakeResponse::Html("<title>Escaped</title>"));
  Page("/z.html", TFakeResponse::Html("<title>Z</title>"));
  Pool.Hold(Url("/x%252Fy.html"));
  Pool.Hold(Url("/z.html"));
  Start("/");
  ASSERT_TRUE(Pool.Run());
  Engine->StopAllClients();
  Pool.DeliverPosted();
  const std::vector<TQueueEntry> queued(Engine->QueueList().begin(), Engine->QueueList().end());
  EXPECT_EQ(queued, (std::vector<TQueueEntry>{{1, Url("/x%252Fy.html")}, {1, Url("/z.html")}}));

  Pool.Release(Url("/x%252Fy.html"));
  Pool.Release(Url("/z.html"));
  Engine->Continue();
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Pool.CountRequests(Url("/x%252Fy.html")), 2);
  EXPECT_EQ(Pool.CountRequests(Url("/z.html")), 2);  // the other busy slot's entry, once more, not twice
  EXPECT_EQ(Pool.CountRequests(Url("/x%2Fy.html")), 0);
  EXPECT_EQ(Pool.CountRequests(Url("/x/y.html")), 0);
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/x%252Fy.html", "/z.html"}));
}

// A fresh Start while a paused page is still ending: that page belongs to the old crawl and
// is not listed in the new one, and its client goes on working for the new crawl.
TEST_F(ScriptedCrawlTest, FreshStartDiscardsTheOldCrawlsPagesInFlight) {
  Page("/", TFakeResponse::Html(Link("/drip")));
  Page("/other", TFakeResponse::Html("<title>Other</title>" + Link("/other2")));
  Page("/other2", TFakeResponse::Html("<title>Other 2</title>"));
  ASSERT_TRUE(CrawlUntilDripIsHalfway());
  Engine->StopAllClients();
  Start("/other");  // slot 1 still waits for the completion of "/drip"
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/other", "/other2"}));
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  EXPECT_EQ(Pool.CountRequests(Url("/after")), 0);
}

// The watchdog aborts a request older than the time-out (not one exactly as old): a timed-out
// request, so what the page delivered before is neither listed nor searched; the crawl goes on.
TEST_F(ScriptedCrawlTest, WatchdogAbortsStalledRequestsAsTimedOut) {
  Engine->SetTimeoutSeconds(5);
  Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/drip")));
  Page("/after", TFakeResponse::Html("<title>After</title>"));
  ASSERT_TRUE(CrawlUntilDripIsHalfway());
  EXPECT_EQ(Probe().Slot(1).StartTick(), Pool.NowMs);

  Pool.NowMs += 5000;
  Probe().Timer1Timer();
  EXPECT_EQ(Pool.DeliverPosted(), 0u);
  EXPECT_EQ(Observer.Causes.back(), TProgressCause::Tick);
  EXPECT_EQ(Observer.Last[TProgressCause::Tick].BusyClients, 1);
  EXPECT_EQ(Observer.Last[TProgressCause::Tick].ElapsedMs, 5000);
  EXPECT_EQ(Observer.Last[TProgressCause::Tick].Counts.TimedOut, 0u);

  Pool.NowMs += 1;
  Probe().Timer1Timer();
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  EXPECT_EQ(TitleOf("/drip"), "-");
  EXPECT_EQ(Pool.CountRequests(Url("/after")), 0);
  for (int k = 1; k <= MaxClientSlots; ++k) EXPECT_EQ(Probe().Slot(k).State(), TSlotState::Idle) << k;
  Probe().Timer1Timer();
  EXPECT_EQ(Observer.Last[TProgressCause::Tick].BusyClients, 0);
  EXPECT_EQ(Observer.Last[TProgressCause::Tick].Counts.TimedOut, 1u);
  EXPECT_EQ(Engine->Progress().Counts.TimedOut, 1u);
}

// Ages are unsigned differences of the 32-bit tick, and a hand-out at tick 0 is kept as 1,
// since 0 marks a slot that was never used.
TEST_F(ScriptedCrawlTest, WatchdogAgesSurviveTheTickWrap) {
  Engine->SetTimeoutSeconds(5);
  Pool.Hold(Url("/"));
  Pool.NowMs = 0xFFFFF000u;
  Start("/");
  Pool.NowMs = 0x00000F00u;  // 7936 ms later, across the wrap
  Probe().AbortStalledRequests();
  EXPECT_EQ(Pool.DeliverPosted(), 1u);
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});

  Pool.NowMs = 0;
  Start("/");
  EXPECT_EQ(Probe().Slot(1).StartTick(), 1u);
  Pool.NowMs = 5001;
  Probe().AbortStalledRequests();
  EXPECT_EQ(Pool.DeliverPosted(), 0u);  // 5000 ms old: not yet
  Pool.NowMs = 5002;
  Probe().AbortStalledRequests();
  EXPECT_EQ(Pool.DeliverPosted(), 1u);
}

}  // namespace

// The front end is told what became of every URL requested, once a request, with its reason
// in the report's words; without a store nothing unrequested is told.
TEST_F(ScriptedCrawlTest, EachUrlRequestedIsSettledWithItsFacts) {
  Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/missing") + Link("/pic") + Link("/error") +
                                Link("/hidden") + Link("/skip")));
  Page("/pic", TFakeResponse::WithType(200, "image/png", "PNGDATA"));
  Page("/error", TFakeResponse::Html("<title>Oops</title>", 500));
  Page("/hidden", TFakeResponse::Html("<title>H</title><meta name=\"robots\" content=\"noindex\">"));
  Rules.ListIndexableOnly = true;
  TCrawlSettings crawl;
  crawl.Rules = Rules;
  crawl.StartingUrl = Url("/");
  crawl.MustNotContain = "skip";
  Engine->Start(crawl, THttpSettings{});
  ASSERT_TRUE(Pool.Run());

  std::map<std::string, TUrlFacts> settled;
  for (const TUrlFacts& facts : Observer.Settled) {
    EXPECT_TRUE(settled.emplace(facts.Url.substr(Site.size()), facts).second) << facts.Url << " told twice";
  }
  ASSERT_EQ(settled.size(), 5u);
  const struct {
    const char* Path;
    int Status;
    const char* Reason;
    const char* Title;
  } cases[] = {{"/", 200, "", "Home"},         {"/missing", 404, "status", ""}, {"/pic", 200, "not text", ""},
               {"/error", 500, "status", "Oops"}, {"/hidden", 200, "noindex", "H"}};
  for (const auto& c : cases) {
    const TUrlFacts& facts = settled[c.Path];
    EXPECT_EQ(facts.Status, c.Status) << c.Path;
    EXPECT_EQ(NotListedReason(facts), c.Reason) << c.Path;
    EXPECT_EQ(facts.Listed(), std::string(c.Reason).empty()) << c.Path;
    EXPECT_EQ(facts.Title, c.Title) << c.Path;
    EXPECT_EQ(facts.Depth, std::string(c.Path) == "/" ? 0 : 1) << c.Path;
    EXPECT_TRUE(facts.ResponseMs.has_value()) << c.Path;
  }
  EXPECT_EQ(settled["/pic"].ContentType, "image/png");
  EXPECT_FALSE(settled["/pic"].Bytes.has_value());  // ended at its header
  EXPECT_GT(settled["/"].Bytes.value_or(0), 0);
}
