// Whole crawls with the search-engine rules on, against scripted clients: robots.txt, the
// listing test, lastmod, the pause between requests and the retry of busy answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeHttpClient.h"
#include "CrawlEngineProbe.h"
#include "RecordingObserver.h"
#include "TestHttpServer.h"
#include "crawl/CrawlEngine.h"
#include "crawl/CrawlOutcome.h"
#include "crawl/HostPacer.h"
#include "output/HttpDate.h"

namespace {

const std::string Site = "http://site.test";
const std::string RobotsUrl = Site + "/robots.txt";

// Puts href between double quotes without escaping it, so a test must not pass one that contains a
// quote. It may be a path, a bare file name or a full URL on another host.
std::string Link(const std::string& href) { return "<a href=\"" + href + "\">x</a>"; }

// Fixture for crawls that obey the search-engine rules. A test scripts answers with Page() and
// Robots(), calls Start(), then moves the clock with RunToEnd() and reads rows, counts and request
// times. A page may be scripted anew between two runs, which is how a busy URL becomes ready for
// its retry.
class SearchRulesCrawlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }
  // Each test gets its own engine, bound to this fixture's observer and pool. Tests that start
  // several crawls reuse that engine, so what Observer and Pool have recorded stays until the test
  // clears it.
  void SetUp() override { Engine = std::make_unique<TCrawlEngine>(Observer, DefaultSkipExtensionsText, Pool.Services()); }

  static std::string Url(const std::string& path) { return Site + path; }
  void Page(const std::string& path, TFakeResponse response) { Pool.Page(Url(path), std::move(response)); }
  void Robots(const std::string& text) { Page("/robots.txt", TFakeResponse::WithType(200, "text/plain", text)); }

  // With the default rules robots.txt is obeyed and only indexable pages are listed; tests that
  // want either one off pass their own rules. A host without a scripted robots.txt answers 404 for
  // it, which allows everything.
  void Start(const std::string& path, TSearchEngineRules rules = {}) {
    TCrawlSettings crawl;
    crawl.StartingUrl = Url(path);
    crawl.Rules = rules;
    Engine->Start(crawl, THttpSettings{});
  }

  // Runs the crawl to its end, moving the clock on in steps and waking the engine as its
  // timer would. False when it did not end within the bound.
  bool RunToEnd(std::uint32_t stepMs = 50, int maxSteps = 20000) {
    // Pool.Run comes before the clock moves, so that whatever is due now happens at the present
    // time. A crawl counts as ended once Observer.Ended holds anything, so a test with several
    // crawls must clear it before each one, or this returns after the first pass. The defaults
    // cover 20000 steps of 50 ms, 1000 s of scripted time.
    for (int step = 0; step < maxSteps; ++step) {
      if (!Pool.Run()) return false;
      if (!Observer.Ended.empty()) return true;
      // A wait that runs out between two steps is noticed at the next one, up to stepMs late.
      // Tests with an upper bound on a pause therefore allow the pause plus one step.
      Pool.NowMs += stepMs;
      // Wakes waiting requests without running the watchdog; a test about time-outs has to call
      // Timer1Timer itself.
      Probe().ResumeWaitingRequests();
    }
    return false;
  }

  std::vector<std::string> RowPaths() const {
    std::vector<std::string> paths;
    for (const TResultRow& row : Engine->Results()) paths.push_back(row.Url.substr(Site.size()));
    return paths;
  }
  TCrawlCounts Counts() const { return Engine->Progress().Counts; }
  // The clock at each request of url, in order.
  std::vector<std::uint32_t> TimesOf(const std::string& url) const {
    // Requested and RequestedAt run in parallel: entry k of one belongs to entry k of the other.
    // That holds as long as neither list is cleared alone.
    std::vector<std::uint32_t> times;
    for (std::size_t k = 0; k < Pool.Requested.size(); ++k)
      if (Pool.Requested[k] == url) times.push_back(Pool.RequestedAt[k]);
    return times;
  }

  // Pool and Observer are declared before Engine because members are destroyed in reverse order:
  // the engine, which was given both, goes first while they still exist.
  TFakeHttpPool Pool;
  TRecordingObserver Observer;
  std::unique_ptr<TCrawlEngine> Engine;
  TCrawlEngineProbe Probe() const { return TCrawlEngineProbe(*Engine); }
};

TEST_F(SearchRulesCrawlTest, RobotsTxtIsReadFirstAndItsRulesAreObeyed) {
  // "/private/open" matches both rules and the longer one wins, 13 characters against 8, so it is
  // allowed. "/private/a" matches the Disallow line alone.
  Robots("User-agent: *\nDisallow: /private\nAllow: /private/open\n");
  Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/private/a") + Link("/private/open") + Link("/pub")));
  Page("/private/open", TFakeResponse::Html("<title>Open</title>"));
  Page("/pub", TFakeResponse::Html("<title>Pub</title>" + Link("/private/a")));
  Start("/");
  ASSERT_TRUE(RunToEnd());
  ASSERT_FALSE(Pool.Requested.empty());
  EXPECT_EQ(Pool.Requested.front(), RobotsUrl);
  EXPECT_EQ(Pool.CountRequests(RobotsUrl), 1);
  EXPECT_EQ(Pool.CountRequests(Url("/private/a")), 0);
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/private/open", "/pub"}));
  EXPECT_EQ(Counts().Robots, 1u);  // linked twice, counted once
  EXPECT_TRUE(Engine->RobotsMessages().empty());
}

// Runs one small site, "/" with a link to "/a", against different answers for robots.txt. What
// matters is whether the host may be crawled at all, what message is kept, and whether the lost
// starting page counts as left out or as failed.
TEST_F(SearchRulesCrawlTest, RobotsAnswersDecideForTheWholeHost) {
  struct TCase {
    const char* Name;
    TFakeResponse Robots;
    std::vector<std::string> Rows;
    std::string Message;
    std::string Summary;  // when nothing was listed: a rule of robots.txt, or a host that did not answer
  };
  const std::string blockedMessage = "robots.txt of http://site.test/ could not be read (503): nothing of this host was crawled";
  // An answer with a status (503, or 429 to the last retry) leaves the starting page out by
  // robots.txt, while no answer at all makes it a failed request with its own reason. A file that
  // was read and disallows the page leaves no message, since nothing went wrong in reading it.
  const std::vector<TCase> cases = {
      {"4xx allows all", TFakeResponse::Html("gone", 404), {"/", "/a"}, "", ""},
      {"5xx blocks the host", TFakeResponse::Html("busy", 503), {}, blockedMessage, "0 pages listed, 1 left out by robots.txt"},
      {"no answer blocks the host", TFakeResponse::Failed(THttpFailure::Refused), {},
       "robots.txt of http://site.test/ could not be read (connection refused): nothing of this host was crawled",
       "0 pages listed, 1 failed (1 connection refused)"},
      {"an unknown host blocks it", TFakeResponse::Failed(THttpFailure::HostNotFound), {},
       "robots.txt of http://site.test/ could not be read (host not found): nothing of this host was crawled",
       "0 pages listed, 1 failed (1 host not found)"},
      {"429 after every retry blocks the host", TFakeResponse::Html("slow down", 429).WithHeader("Retry-After", "1"), {},
       "robots.txt of http://site.test/ could not be read (429): nothing of this host was crawled",
       "0 pages listed, 1 left out by robots.txt"},
      {"redirect is followed", TFakeResponse::Redirect("http://other.test/rules.txt"), {"/"}, "", ""},
      {"starting URL disallowed", TFakeResponse::WithType(200, "text/plain", "User-agent: *\nDisallow: /\n"), {}, "",
       "0 pages listed, 1 left out by robots.txt"},
  };
  // The rules come from another host but are applied to site.test, the host that was asked: "/a"
  // is disallowed there, so the redirect case lists just "/".
  Pool.Page("http://other.test/rules.txt", TFakeResponse::WithType(200, "text/plain", "User-agent: VarnholtSitemap\nDisallow: /a\n"));
  Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/a")));
  Page("/a", TFakeResponse::Html("<title>A</title>"));
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // Both records outlive a crawl. Old requests would spoil the count of zero for "/" below, and
    // an old entry in Ended would make RunToEnd return too soon.
    Pool.Requested.clear();
    Observer.Ended.clear();
    // The same engine is started again for each case, so this also shows that rules read in an
    // earlier crawl are not carried over to the next.
    Page("/robots.txt", test.Robots);
    Start("/");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(RowPaths(), test.Rows);
    if (test.Rows.empty()) {
      EXPECT_EQ(Pool.CountRequests(Url("/")), 0);
      EXPECT_EQ(CrawlSummaryText(0, Counts(), TSummaryStyle::NonZeroDetails), test.Summary);
    }
    EXPECT_EQ(Engine->RobotsMessages(), test.Message.empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{test.Message});
    EXPECT_EQ(Observer.Ended.size(), 1u);
  }
}

TEST_F(SearchRulesCrawlTest, WithoutRobotsNoRobotsTxtIsAsked) {
  // This file would forbid the whole host, so the row for "/" proves that its rules had no effect.
  Robots("User-agent: *\nDisallow: /\n");
  Page("/", TFakeResponse::Html("<title>Home</title>"));
  TSearchEngineRules rules;
  rules.ObeyRobots = false;
  Start("/", rules);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Pool.CountRequests(RobotsUrl), 0);
  EXPECT_EQ(RowPaths(), std::vector<std::string>{"/"});
}

// Thirteen pages are fetched: the start, the nine it links to, and three reached from pages that
// fail the test. Five fail (two by status, two by noindex, one by canonical), which leaves the
// eight rows expected below.
TEST_F(SearchRulesCrawlTest, OnlyIndexablePagesAreListedAndEachReasonIsCounted) {
  Robots("");
  Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/error") + Link("/gone") + Link("/meta") + Link("/header") +
                                Link("/other-bot") + Link("/canon") + Link("/self") + Link("/relative-self") +
                                Link("/two-canonicals")));
  Page("/error", TFakeResponse::Html("<title>Oops</title>" + Link("/from-error"), 500));
  Page("/gone", TFakeResponse::Html("<title>Gone</title>", 410));
  Page("/from-error", TFakeResponse::Html("<title>From error</title>"));
  // The meta name and its content are matched without regard to letter case, and "follow" beside
  // noindex does not undo it.
  Page("/meta", TFakeResponse::Html("<meta name=\"ROBOTS\" content=\"NoIndex, follow\">" + Link("/from-noindex")));
  // "none" stands for noindex and nofollow together, so the header alone keeps this page off the
  // list.
  Page("/header", TFakeResponse::Html("<title>H</title>").WithHeader("X-Robots-Tag", "none"));
  // The value begins with the name of another crawler, so its noindex does not apply here and the
  // page is listed.
  Page("/other-bot", TFakeResponse::Html("<title>O</title>").WithHeader("X-Robots-Tag", "otherbot: noindex"));
  Page("/from-noindex", TFakeResponse::Html("<title>From noindex</title>"));
  Page("/canon", TFakeResponse::Html("<link rel=\"canonical\" href=\"/the-original\"><title>C</title>"));
  Page("/the-original", TFakeResponse::Html("<title>Original</title>"));
  // Host names ignore letter case, so this canonical names the page itself. The next page writes
  // the same thing as a relative URL, which has to be resolved against the page before it is
  // compared.
  Page("/self", TFakeResponse::Html("<link rel=canonical href=\"http://SITE.test/self\"><title>S</title>"));
  Page("/relative-self", TFakeResponse::Html("<link rel=canonical href=\"relative-self\"><title>R</title>"));
  // Two canonicals that disagree name no single page, so neither counts and the page is listed
  // under its own URL.
  Page("/two-canonicals",
       TFakeResponse::Html("<link rel=canonical href=\"/x\"><link rel=canonical href=\"/y\"><title>T</title>"));
  Start("/");
  ASSERT_TRUE(RunToEnd());

  std::vector<std::string> rows = RowPaths();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"/", "/from-error", "/from-noindex", "/other-bot", "/relative-self", "/self",
                                            "/the-original", "/two-canonicals"}))
      << "pages that fail the test are still searched for links; a canonical elsewhere is a link";
  EXPECT_EQ(Counts().Status, 2u);
  EXPECT_EQ(Counts().NoIndex, 2u);
  EXPECT_EQ(Counts().Canonical, 1u);
  EXPECT_EQ(Counts().Redirected, 0u);
  // The sum of the four reasons above: 2 by status, 2 by noindex, 1 by canonical and 0 by
  // redirect.
  EXPECT_EQ(Counts().NotIndexable(), 5u);
  EXPECT_EQ(Engine->IndexedList().Count(), 8u);
}

TEST_F(SearchRulesCrawlTest, ARedirectListsTheFinalUrlOnce) {
  Robots("");
  Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/old") + Link("/older") + Link("/new") + Link("/away")));
  Page("/old", TFakeResponse::Redirect(Url("/new")));
  // A chain of two hops, "/older" to "/old" to "/new". It adds one to Redirected, for the URL that
  // was queued, not one for each hop.
  Page("/older", TFakeResponse::Redirect(Url("/old"), 302));
  Page("/new", TFakeResponse::Html("<title>New</title>"));
  Page("/away", TFakeResponse::Redirect("http://elsewhere.test/"));
  Pool.Page("http://elsewhere.test/", TFakeResponse::Html("<title>Elsewhere</title>"));
  Engine->SetClientCount(1);  // in queue order: "/away", "/new", "/old", "/older"
  Start("/");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/new"}));
  EXPECT_EQ(Engine->Results()[1].Title, "New");
  EXPECT_EQ(Pool.CountRequests("http://elsewhere.test/"), 0);  // a redirect off the site is not followed
  EXPECT_EQ(Counts().Redirected, 2u);       // twice to a page already listed
  EXPECT_EQ(Counts().RedirectRefused, 1u);  // off the site: a failed request
}

TEST_F(SearchRulesCrawlTest, APageThatRefreshesAtOnceIsListedAsItsTarget) {
  Robots("");
  Page("/", TFakeResponse::Html("<title>Moved</title><meta http-equiv=\"refresh\" content=\"0; url=/home.html\">"));
  // The link back to "/" must not bring the moved page back: it was already requested, so it is
  // neither fetched again nor given a row.
  Page("/home.html", TFakeResponse::Html("<title>Home</title>" + Link("/later.html") + Link("/")));
  Page("/later.html", TFakeResponse::Html("<title>Later</title><meta http-equiv=refresh content=\"30; url=/home.html\">"));
  Start("/");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/home.html", "/later.html"}))
      << "a refresh without delay is a redirect; one that waits leaves the page a page";
  EXPECT_EQ(Counts().Redirected, 1u);
}

TEST_F(SearchRulesCrawlTest, TheLinksOfARedirectedPageResolveAgainstItsFinalUrl) {
  Robots("");
  Page("/", TFakeResponse::Html(Link("/docs")));
  Page("/docs", TFakeResponse::Redirect(Url("/docs/")));
  // Resolved against "/docs/" the link gives "/docs/page.html"; against "/docs", the URL that was
  // asked for, it would give "/page.html", which the test expects never to be requested.
  Page("/docs/", TFakeResponse::Html("<title>Docs</title>" + Link("page.html")));
  Page("/docs/page.html", TFakeResponse::Html("<title>Page</title>"));
  Start("/");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/docs/", "/docs/page.html"}));
  EXPECT_EQ(Pool.CountRequests(Url("/page.html")), 0);
}

TEST_F(SearchRulesCrawlTest, ARedirectedPageIsNotFetchedAgainUnderItsOwnUrl) {
  Robots("");
  Page("/", TFakeResponse::Html(Link("/a-old") + Link("/z")));
  Page("/a-old", TFakeResponse::Redirect(Url("/target")));
  Page("/z", TFakeResponse::Html(Link("/target")));
  Page("/target", TFakeResponse::Html("<title>Target</title>"));
  // One client takes "/a-old" before "/z", so the redirect has already reached "/target" when "/z"
  // links to it. With more clients that order would not be certain. The hop itself is recorded as
  // a request, hence the count of 1.
  Engine->SetClientCount(1);
  Start("/");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Pool.CountRequests(Url("/target")), 1);  // reached by the redirect only
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/target", "/z"}));
}

// The target of a redirect is checked against robots.txt before it is requested. The one refused
// hop adds to both Robots and Redirected, but not to the failures.
TEST_F(SearchRulesCrawlTest, ARedirectToADisallowedUrlIsNotFollowed) {
  Robots("User-agent: *\nDisallow: /secret\n");
  Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/go")));
  Page("/go", TFakeResponse::Redirect(Url("/secret/page")));
  Page("/secret/page", TFakeResponse::Html("<title>Secret</title>"));
  Start("/");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Pool.CountRequests(Url("/secret/page")), 0);
  EXPECT_EQ(RowPaths(), std::vector<std::string>{"/"});
  EXPECT_EQ(Counts().Robots, 1u);
  EXPECT_EQ(Counts().Redirected, 1u);  // refused for robots.txt: no failed request
  EXPECT_EQ(Counts().Failed(), 0u);
}

// A robots.txt answered 429 says nothing of the rules: it is asked again after Retry-After,
// and the rules it then gives are obeyed.
TEST_F(SearchRulesCrawlTest, RobotsTxtAnswered429IsAskedAgainAfterRetryAfter) {
  Page("/robots.txt", TFakeResponse::Html("slow down", 429).WithHeader("Retry-After", "2"));
  Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/a") + Link("/b")));
  Page("/a", TFakeResponse::Html("<title>A</title>"));
  Page("/b", TFakeResponse::Html("<title>B</title>"));
  Start("/");
  ASSERT_TRUE(Pool.Run());  // the 429 arrives
  EXPECT_EQ(Pool.CountRequests(Url("/")), 0);
  // Scripted after the 429 has arrived and before the clock moves, so the second request, and not
  // the first, gets these rules.
  Robots("User-agent: *\nDisallow: /a\n");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/b"}));
  const std::vector<std::uint32_t> times = TimesOf(RobotsUrl);
  ASSERT_EQ(times.size(), 2u);
  EXPECT_GE(times[1] - times[0], 2000u);
  EXPECT_TRUE(Engine->RobotsMessages().empty());
}

// Why nothing was indexed when the rules left the starting page out.
TEST_F(SearchRulesCrawlTest, NothingIndexedNamesTheRuleThatLeftTheStartingPageOut) {
  struct TCase {
    TFakeResponse RobotsTxt, Home;
    const char* Reason;
  };
  const std::vector<TCase> cases{
      {TFakeResponse::WithType(200, "text/plain", "User-agent: *\nDisallow: /\n"), TFakeResponse::Html("<title>H</title>"),
       "robots.txt does not allow the starting page http://site.test/"},
      {TFakeResponse::Html("busy", 503), TFakeResponse::Html("<title>H</title>"),
       "the robots.txt of the starting page http://site.test/ could not be read (HTTP status 503)"},
      {TFakeResponse::Failed(THttpFailure::Refused), TFakeResponse::Html("<title>H</title>"),
       "connection refused by site.test"},
      {TFakeResponse::Failed(THttpFailure::Truncated), TFakeResponse::Html("<title>H</title>"),
       "the robots.txt of the starting page http://site.test/ could not be read (body cut short)"},
      {TFakeResponse::Failed(THttpFailure::Tls), TFakeResponse::Html("<title>H</title>"),
       "the robots.txt of the starting page http://site.test/ could not be read (TLS handshake or certificate failed)"},
      {TFakeResponse::Html("", 404), TFakeResponse::Html("<meta name=robots content=noindex><title>H</title>"),
       "the starting page http://site.test/ is not indexable (noindex)"},
      {TFakeResponse::Html("", 404), TFakeResponse::Html("busy", 503),
       "the starting page http://site.test/ was still busy (HTTP status 503) after every retry"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reason);
    Page("/robots.txt", c.RobotsTxt);
    Page("/", c.Home);
    TSearchEngineRules rules;
    // One retry is enough to reach "after every retry", and keeps the case of the busy starting
    // page short.
    rules.MaxRetries = 1;
    Observer.Ended.clear();
    Start("/", rules);
    // A busy answer without Retry-After waits 10 s, so steps of one second are fine enough;
    // nothing here measures a pause.
    ASSERT_TRUE(RunToEnd(1000));
    EXPECT_TRUE(Engine->Results().empty());
    EXPECT_EQ(NothingIndexedReason(Engine->Progress(), Url("/")), c.Reason);
  }
}

// The two reasons are given different counts, so the order shows: 2 comes before 1. With no
// failures the text is empty, not a zero.
TEST(CrawlCountsText, FailuresByReasonMostFrequentFirst) {
  TCrawlCounts counts;
  EXPECT_EQ(FailureReasonsText(counts), "");
  counts.Refused = 1;
  counts.RetriesExhausted = 2;
  counts.Robots = 4;  // left out, no failure
  EXPECT_EQ(counts.Failed(), 3u);
  EXPECT_EQ(FailureReasonsText(counts), "2 still busy (429 or 503) after every retry, 1 connection refused");
}

TEST_F(SearchRulesCrawlTest, ARobotsTxtThatNeverAnswersIsGivenUpByTheWatchdog) {
  // The held request stays unanswered, yet Pool.Run still succeeds, as a hanging server is a valid
  // state. RunToEnd would not help here, because it does not run the watchdog.
  Pool.Hold(RobotsUrl);
  Page("/", TFakeResponse::Html("<title>Home</title>"));
  Engine->SetTimeoutSeconds(5);
  Start("/");
  ASSERT_TRUE(Pool.Run());
  EXPECT_TRUE(Observer.Ended.empty());
  // The watchdog aborts a request only when it is older than the time-out: at 5000 ms it would be
  // left alone, at 5001 ms it is given up.
  Pool.NowMs += 5001;
  Probe().Timer1Timer();
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Observer.Ended.size(), 1u);
  EXPECT_EQ(Pool.CountRequests(Url("/")), 0);
  EXPECT_EQ(Engine->RobotsMessages(),
            std::vector<std::string>{"robots.txt of http://site.test/ could not be read (timed out): nothing of this host was crawled"});
  // Silence is not a rule, so the starting page counts as timed out and not as left out by
  // robots.txt.
  EXPECT_EQ(Counts().Robots, 0u);
  EXPECT_EQ(Counts().TimedOut, 1u);
}

TEST_F(SearchRulesCrawlTest, ListAllListsEveryPageWithTextAsBefore) {
  Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/error") + Link("/meta") + Link("/old")));
  Page("/error", TFakeResponse::Html("<title>Oops</title>", 500));
  Page("/meta", TFakeResponse::Html("<meta name=robots content=noindex><link rel=canonical href=/><title>M</title>"));
  Page("/old", TFakeResponse::Redirect(Url("/new")));
  Page("/new", TFakeResponse::Html("<title>New</title>"));
  TSearchEngineRules rules;
  // With the listing test off, status, noindex and canonical no longer keep a page out, and "/old"
  // is listed under the URL that was linked instead of its target "/new".
  rules.ListIndexableOnly = false;
  Start("/", rules);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/error", "/meta", "/old"}));
  EXPECT_EQ(Counts().NotIndexable(), 0u);
}

TEST_F(SearchRulesCrawlTest, RowsKeepTheLastModifiedDate) {
  Robots("");
  Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/dated") + Link("/bad-date"))
                .WithHeader("Last-Modified", "Sat, 14 Mar 2026 09:12:00 GMT"));
  // The same moment in the older date form with a two-digit year, under a header name in lower
  // case. Both must read as 2026-03-14 09:12:00, so the row's value equals that of "/".
  Page("/dated", TFakeResponse::Html("<title>D</title>").WithHeader("last-modified", "Saturday, 14-Mar-26 09:12:00 GMT"));
  // A date that cannot be read leaves the field empty; the page is listed all the same.
  Page("/bad-date", TFakeResponse::Html("<title>B</title>").WithHeader("Last-Modified", "yesterday"));
  Page("/undated", TFakeResponse::Html("<title>U</title>"));
  Start("/");
  ASSERT_TRUE(RunToEnd());
  // Asserted, not just expected, since the lines below reach into the rows by index: 0 is "/", 1
  // is "/bad-date" and 2 is "/dated".
  ASSERT_EQ(RowPaths(), (std::vector<std::string>{"/", "/bad-date", "/dated"}));
  const TResultRows& rows = Engine->Results();
  ASSERT_TRUE(rows[0].LastModified.has_value());
  EXPECT_EQ(FormatW3cDatetime(*rows[0].LastModified), "2026-03-14T09:12:00+00:00");
  EXPECT_FALSE(rows[1].LastModified.has_value());
  ASSERT_TRUE(rows[2].LastModified.has_value());
  EXPECT_EQ(*rows[2].LastModified, *rows[0].LastModified);
}

TEST_F(SearchRulesCrawlTest, BusyAnswersAreRetriedAfterRetryAfter) {
  Robots("");
  Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/busy") + Link("/down")));
  Page("/busy", TFakeResponse::Html("slow down", 429).WithHeader("Retry-After", "2"));
  Page("/down", TFakeResponse::WithType(503, "application/json", "{}"));  // retried whatever its type
  Start("/");
  // Lets both busy answers arrive at the present clock. If "/busy" were scripted anew before this,
  // it would never be seen as busy.
  ASSERT_TRUE(Pool.Run());
  ASSERT_EQ(Pool.CountRequests(Url("/busy")), 1);
  Page("/busy", TFakeResponse::Html("<title>Busy</title>"));  // ready by its retry
  ASSERT_TRUE(RunToEnd(250));

  const std::vector<std::uint32_t> busy = TimesOf(Url("/busy"));
  ASSERT_EQ(busy.size(), 2u);
  EXPECT_GE(busy[1] - busy[0], 2000u);
  // Retry-After gives 2000 ms and the clock moves by 250, so the retry is noticed at 2250 ms at
  // the latest.
  EXPECT_LE(busy[1] - busy[0], 2250u);
  // Without Retry-After 10 s each time; after three retries the URL has failed.
  const std::vector<std::uint32_t> down = TimesOf(Url("/down"));
  // One first request and three retries, the default number.
  ASSERT_EQ(down.size(), 4u);
  for (std::size_t k = 1; k < down.size(); ++k) EXPECT_GE(down[k] - down[k - 1], 10000u);
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/busy"}));
  EXPECT_EQ(Counts().RetriesExhausted, 1u);
  EXPECT_EQ(Counts().Failed(), 1u);
  // A URL given up after its retries is a failed request and is not also counted among the pages
  // left out for their status.
  EXPECT_EQ(Counts().Status, 0u);
}

// A site map lists one origin: the starting URL's scheme, host and port, after the starting
// URL's own redirects. Other origins of the same host are crawled, and listed only where
// they redirect into the origin.
TEST_F(SearchRulesCrawlTest, OnlyPagesOnTheStartingOriginAreListed) {
  // Both differ from each other in scheme and port while the host name stays the same, so the test
  // cannot pass by comparing hosts alone.
  const std::string https = "https://site.test", other = "http://site.test:8080";
  const auto rowUrls = [this] {
    std::vector<std::string> urls;
    for (const TResultRow& row : Engine->Results()) urls.push_back(row.Url);
    std::sort(urls.begin(), urls.end());
    return urls;
  };
  Pool.Page(https + "/", TFakeResponse::Html("<title>Home</title>" + Link(other + "/other") + Link(other + "/back") +
                                             Link("/own") + Link("http://site.test/plain")));
  Pool.Page(other + "/other", TFakeResponse::Html("<title>Other</title>" + Link(https + "/from-other")));
  // Requested on the other origin but ending on the starting one, so it is listed under its final
  // URL and is not counted in OtherOrigin.
  Pool.Page(other + "/back", TFakeResponse::Redirect(https + "/back"));
  for (const char* path : {"/back", "/own", "/from-other"}) Pool.Page(https + path, TFakeResponse::Html("<title>P</title>"));
  Pool.Page(Url("/plain"), TFakeResponse::Html("<title>Plain</title>"));
  const std::vector<std::string> listed{https + "/", https + "/back", https + "/from-other", https + "/own"};

  // Run with and without robots.txt, because the origin has to be settled the same way whether or
  // not another request comes before the starting page.
  for (const bool obeyRobots : {true, false}) {
    SCOPED_TRACE(obeyRobots ? "robots.txt obeyed" : "no robots.txt");
    TSearchEngineRules rules;
    rules.ObeyRobots = obeyRobots;
    TCrawlSettings crawl;
    crawl.Rules = rules;
    crawl.StartingUrl = https + "/";
    Engine->Start(crawl, THttpSettings{});
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(rowUrls(), listed);
    EXPECT_EQ(Pool.CountRequests(other + "/other"), 1);  // followed all the same
    EXPECT_EQ(Counts().OtherOrigin, 2u);                  // "/other" and "/plain"

    // Started at http, whose "/" redirects to https: the origin is https.
    Observer.Ended.clear();
    Pool.Requested.clear();
    // The origin is known only once this redirect has been followed. Were it taken from the URL as
    // given, the https pages would be left out and "/plain" listed.
    Page("/", TFakeResponse::Redirect(https + "/"));
    crawl.StartingUrl = Url("/");
    Engine->Start(crawl, THttpSettings{});
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(rowUrls(), listed);
    EXPECT_EQ(Counts().OtherOrigin, 2u);
    EXPECT_EQ(Pool.CountRequests(Url("/plain")), 1);
    Observer.Ended.clear();
    Pool.Requested.clear();
  }
}

// "429, Retry-After: 5" holds the whole host: the requests on their way end as they do, the
// queued ones wait 5 s with the busy URL, and another host of the site goes on meanwhile.
TEST_F(SearchRulesCrawlTest, RetryAfterHoldsEveryRequestToTheHost) {
  const std::string other = "http://www.site.test";
  Robots("");
  Page("/", TFakeResponse::Html(Link("/a1") + Link("/a2") + Link("/a3") + Link(other + "/b1") + Link(other + "/b2") +
                                Link(other + "/b3")));
  Page("/a1", TFakeResponse::Html("slow down", 429).WithHeader("Retry-After", "5"));
  for (const char* path : {"/a2", "/a3"}) Page(path, TFakeResponse::Html("<title>A</title>"));
  for (const char* path : {"/b1", "/b2", "/b3"}) Pool.Page(other + path, TFakeResponse::Html("<title>B</title>"));
  Engine->SetClientCount(1);  // in queue order: /a1, /a2, /a3, then the other host's
  Start("/");
  ASSERT_TRUE(Pool.Run());
  ASSERT_EQ(Pool.CountRequests(Url("/a1")), 1);
  Page("/a1", TFakeResponse::Html("<title>A1</title>"));  // ready by its retry
  // The place of the first "/a1" request serves both lists: it gives the time of the busy answer,
  // and what comes after it is what the hold applies to.
  const std::size_t busyIndex = std::find(Pool.Requested.begin(), Pool.Requested.end(), Url("/a1")) - Pool.Requested.begin();
  const std::uint32_t busyAt = Pool.RequestedAt[busyIndex];
  ASSERT_TRUE(RunToEnd(250));

  for (std::size_t k = busyIndex + 1; k < Pool.Requested.size(); ++k) {
    // Requests to the other host are passed over here; they are checked below against the opposite
    // bound.
    if (!Pool.Requested[k].starts_with(Site + "/")) continue;
    EXPECT_GE(Pool.RequestedAt[k] - busyAt, 5000u) << Pool.Requested[k];
  }
  for (const char* path : {"/b1", "/b2", "/b3"}) {
    ASSERT_EQ(TimesOf(other + path).size(), 1u) << path;
    // The busy URL is first in the queue of the single client, so these requests come no earlier
    // than busyAt and the unsigned difference cannot wrap.
    EXPECT_LT(TimesOf(other + path)[0] - busyAt, 5000u) << path << ": the other host waits for nothing";
  }
  EXPECT_EQ(Pool.CountRequests(Url("/a1")), 2);
  EXPECT_EQ(Pool.CountRequests(Url("/a2")), 1);
  // "/", "/a1", "/a2" and "/a3": the page that was busy is listed after its retry like the others.
  EXPECT_EQ(Engine->Results().size(), 4u);
  EXPECT_EQ(Counts().OtherOrigin, 3u);  // the other host is fetched, and not listed
  EXPECT_EQ(Counts().Failed(), 0u);
}

TEST_F(SearchRulesCrawlTest, RequestsToOneHostKeepTheDelayApart) {
  Page("/", TFakeResponse::Html(Link("/a") + Link("/b") + Link("/c") + Link("/d")));
  for (const char* path : {"/a", "/b", "/c", "/d"}) Page(path, TFakeResponse::Html("<title>P</title>"));
  TSearchEngineRules rules;
  // Leaves the starting page as the first request, so five requests are expected, with four gaps
  // to measure.
  rules.ObeyRobots = false;
  rules.DelayMs = 700;
  Start("/", rules);
  ASSERT_TRUE(RunToEnd(100));
  ASSERT_EQ(Pool.RequestedAt.size(), 5u);
  for (std::size_t k = 1; k < Pool.RequestedAt.size(); ++k) {
    EXPECT_GE(Pool.RequestedAt[k] - Pool.RequestedAt[k - 1], 700u) << k;
    // The delay of 700 ms plus one step of 100: the pause is kept, but not stretched.
    EXPECT_LE(Pool.RequestedAt[k] - Pool.RequestedAt[k - 1], 800u) << k;
  }
  EXPECT_EQ(Engine->Results().size(), 5u);
}

TEST_F(SearchRulesCrawlTest, CrawlDelayRaisesTheDelay) {
  Robots("User-agent: *\nCrawl-delay: 2\n");
  Page("/", TFakeResponse::Html(Link("/a") + Link("/b")));
  Page("/a", TFakeResponse::Html("<title>A</title>"));
  Page("/b", TFakeResponse::Html("<title>B</title>"));
  TSearchEngineRules rules;
  // The larger of the two delays holds. Until robots.txt has been read only these 500 ms are
  // known, so the gap before "/" is the short one; from then on the 2 s of Crawl-delay apply.
  rules.DelayMs = 500;
  Start("/", rules);
  ASSERT_TRUE(RunToEnd(100));
  const std::vector<std::uint32_t> times = {TimesOf(RobotsUrl)[0], TimesOf(Url("/"))[0], TimesOf(Url("/a"))[0],
                                            TimesOf(Url("/b"))[0]};
  EXPECT_GE(times[1] - times[0], 500u);  // the robots.txt request counts as one to the host
  EXPECT_GE(times[2] - times[1], 2000u);
  EXPECT_GE(times[3] - times[2], 2000u);
}

// Seconds and dates both become milliseconds between 0 and 120000. "121" and a number too large
// for 32 bits are cut to the upper bound, and a date 30 s ahead gives 30000.
TEST(RetryAfterTest, ValuesGiveTheirWaitWithinTheBounds) {
  const std::int64_t now = 1773479520;  // 2026-03-14 09:12:00 UTC
  // Text that is empty, unreadable or negative gives the default of 10 s, while a date already
  // past gives 0, as the wait it asks for is over. Spaces around a number are ignored.
  const std::map<std::string, std::uint32_t> cases = {
      {"5", 5000},
      {" 0 ", 0},
      {"", 10000},
      {"soon", 10000},
      {"-3", 10000},
      {"121", 120000},
      {"99999999999", 120000},
      {"Sat, 14 Mar 2026 09:12:30 GMT", 30000},
      {"Sat, 14 Mar 2026 09:00:00 GMT", 0},
  };
  for (const auto& [value, ms] : cases) EXPECT_EQ(RetryAfterMs(value, now), ms) << value;
}

}  // namespace
