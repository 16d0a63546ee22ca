// How requests end besides a plain page: redirects on and off the site, failures counted by
// reason and never listed, the limits of a crawl, and the words for a crawl that indexed nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedCrawl.h"
#include "crawl/CrawlOutcome.h"
#include "crawl/MediaType.h"

namespace {

// One link from "/" stands for each way a redirect can end. "/in" and "/sub" reach pages of the
// site, and the www host counts as the same site. "/out" leaves for another host and "/ftp" for
// another scheme, so both are refused before the target is requested. "/loop" points at itself
// until the engine gives up.
TEST_F(ScriptedCrawlTest, RedirectsAreFollowedOnlyOnTheSite) {
  Page("/", TFakeResponse::Html(Link("/in") + Link("/out") + Link("/ftp") + Link("/loop") + Link("/sub")));
  // The body of the 301 carries a link of its own, so that the zero count for "/from-moved" below
  // shows that the body of a redirect is not searched.
  Page("/in", TFakeResponse::Redirect("/in-target", 301, "Moved " + Link("/from-moved")));
  // The page links to itself. Its URL became visited when the redirect ended there, so the link is
  // not queued and the count of requests stays at 1.
  Page("/in-target", TFakeResponse::Html("<title>In</title>" + Link("/in-target")));
  Page("/out", TFakeResponse::Redirect("http://other.test/x"));
  Pool.Page("http://other.test/x", TFakeResponse::Html("<title>Other</title>" + Link("/from-other")));
  Page("/ftp", TFakeResponse::Redirect("ftp://site.test/file"));
  Page("/loop", TFakeResponse::Redirect("/loop", 302));
  Page("/sub", TFakeResponse::Redirect("http://www.site.test/sub"));
  Pool.Page("http://www.site.test/sub", TFakeResponse::Html("<title>Sub</title>"));
  Start("/");
  ASSERT_TRUE(Pool.Run());

  EXPECT_EQ(TitleOf("/in"), "In");  // listed under the URL that was requested
  EXPECT_EQ(TitleOf("/sub"), "Sub");
  for (const char* path : {"/out", "/ftp", "/loop", "/in-target"}) EXPECT_EQ(TitleOf(path), "-") << path;
  EXPECT_EQ(Pool.CountRequests("http://other.test/x"), 0);
  EXPECT_EQ(Pool.CountRequests(Url("/from-other")), 0);
  EXPECT_EQ(Pool.CountRequests(Url("/from-moved")), 0);
  EXPECT_EQ(Pool.CountRequests(Url("/in-target")), 1);  // by the redirect only: the final URL is visited
  EXPECT_TRUE(Engine->VisitedList().Contains(Url("/in-target")));
  const TCrawlCounts& counts = Engine->Progress().Counts;
  // The two refused are "/out" and "/ftp"; with "/loop" they make the 3 that Failed() gives. The 3
  // rows are "/", "/in" and "/sub".
  EXPECT_EQ(counts.RedirectRefused, 2u);
  EXPECT_EQ(counts.TooManyRedirects, 1u);
  EXPECT_EQ(counts.Failed(), 3u);
  EXPECT_EQ(Engine->Results().size(), 3u);
}

// A directory link answered by a redirect to the directory: its links resolve against "/docs/".
TEST_F(ScriptedCrawlTest, LinksResolveAgainstTheFinalUrl) {
  Page("/", TFakeResponse::Html(Link("/docs")));
  Page("/docs", TFakeResponse::Redirect(Url("/docs/")));
  // Against the final URL "page.html" becomes "/docs/page.html"; against the requested "/docs" it
  // would become "/page.html", which must see no request. "./" becomes "/docs/" itself, already
  // visited through the redirect, so it is not fetched a second time.
  Page("/docs/", TFakeResponse::Html("<title>Docs</title>" + Link("page.html") + Link("./")));
  Page("/docs/page.html", TFakeResponse::Html("<title>Page</title>"));
  Start("/");
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(TitleOf("/docs"), "Docs");
  EXPECT_EQ(TitleOf("/docs/page.html"), "Page");
  EXPECT_EQ(Pool.CountRequests(Url("/page.html")), 0);
  EXPECT_EQ(Pool.CountRequests(Url("/docs/")), 1);
  // The rows are "/", "/docs" and "/docs/page.html"; "/docs/" gets none, because its page is
  // listed under the URL that was requested.
  EXPECT_EQ(Engine->Results().size(), 3u);
}

// One way a request can fail, and the counter that must record it. Count is a pointer to member,
// so the table can name a field of TCrawlCounts and the test can read it from the counts of the
// finished crawl.
struct TFailureCase {
  THttpFailure Failure;
  std::size_t TCrawlCounts::*Count;
  bool MidBody;  // the header and part of the body arrived before the failure
};

// Each case gets a page of its own, "/f0" to "/f9", named by its index in the table, and all of
// them fail in a single crawl. A new case needs only a new row, unless it shares a counter with
// another one: then the exact count of OtherFailure may have to change too.
TEST_F(ScriptedCrawlTest, FailedRequestsAreCountedByReasonAndNeverListed) {
  const std::vector<TFailureCase> cases{
      {THttpFailure::Refused, &TCrawlCounts::Refused, false},
      {THttpFailure::HostNotFound, &TCrawlCounts::HostNotFound, false},
      {THttpFailure::Tls, &TCrawlCounts::Tls, false},
      {THttpFailure::TimedOut, &TCrawlCounts::TimedOut, true},
      {THttpFailure::Reset, &TCrawlCounts::Reset, true},
      {THttpFailure::Truncated, &TCrawlCounts::Truncated, true},
      {THttpFailure::ProxyAuth, &TCrawlCounts::ProxyAuth, false},
      {THttpFailure::HeaderTooLarge, &TCrawlCounts::HeaderTooLarge, false},
      {THttpFailure::Other, &TCrawlCounts::OtherFailure, true},
      {THttpFailure::InvalidUrl, &TCrawlCounts::OtherFailure, false},
  };
  std::string home = "<title>Home</title>";
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string path = "/f" + std::to_string(k);
    home += Link(path);
    TFakeResponse response = TFakeResponse::Failed(cases[k].Failure);
    // These responses hold a complete title and a link before they break off: case 3, the
    // time-out, serves "/f3" with a link to "/from/f3". The checks below would find a row titled
    // "Cut" or a request for that link if the engine used part of a page.
    if (cases[k].MidBody) {
      response = TFakeResponse::Html("<title>Cut</title>" + Link("/from" + path));
      response.Failure = cases[k].Failure;
    }
    Page(path, response);
  }
  Page("/", TFakeResponse::Html(home));
  Start("/");
  ASSERT_TRUE(Pool.Run());

  const TCrawlCounts& counts = Engine->Progress().Counts;
  EXPECT_EQ(counts.Failed(), cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string path = "/f" + std::to_string(k);
    EXPECT_EQ(TitleOf(path), "-") << HttpFailureText(cases[k].Failure);
    EXPECT_EQ(Pool.CountRequests(Url("/from" + path)), 0) << HttpFailureText(cases[k].Failure);
    // At least 1 rather than exactly 1, because Other and InvalidUrl share OtherFailure, which is
    // checked for 2 below. Together with the total of 10 this leaves no room for a failure counted
    // twice.
    EXPECT_GE(counts.*cases[k].Count, 1u) << HttpFailureText(cases[k].Failure);
  }
  EXPECT_EQ(counts.OtherFailure, 2u);
  EXPECT_EQ(RowPaths(), std::vector<std::string>{"/"});
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
}

// An answer to the starting page, and the exact words expected when it leaves the crawl with no
// rows.
struct TStartCase {
  TFakeResponse Response;
  const char* Reason;
};

// The cases run one after another on the same engine, so each Start must also replace the outcome
// of the crawl before it; a reason left over from the previous case would fail the comparison.
TEST_F(ScriptedCrawlTest, NothingIndexedSaysWhyTheStartingPageFailed) {
  const std::vector<TStartCase> cases{
      {TFakeResponse::Failed(THttpFailure::Refused), "connection refused by site.test"},
      {TFakeResponse::Failed(THttpFailure::HostNotFound), "host not found: site.test"},
      {TFakeResponse::Failed(THttpFailure::TimedOut), "no answer from site.test within the time-out"},
      {TFakeResponse::Redirect("http://elsewhere.test/"), "redirect refused at http://site.test/"},
      {TFakeResponse::Html("", 404), "the starting page http://site.test/ answered 404 (not found)"},
      {TFakeResponse::WithType(200, "image/png", "PNG"),
       "the starting page http://site.test/ is not a text page (image/png)"},
      {TFakeResponse::Html(""), "the starting page http://site.test/ holds no text (HTTP status 200)"},
  };
  for (const TStartCase& c : cases) {
    Page("/", c.Response);
    Start("/");
    ASSERT_TRUE(Pool.Run());
    EXPECT_TRUE(Engine->Results().empty()) << c.Reason;
    // Done tells that the starting page was dealt with, whether or not it succeeded. Without it
    // the reason would be that the page was not fetched, as the default progress below shows.
    EXPECT_TRUE(Engine->Progress().Start.Done) << c.Reason;
    EXPECT_EQ(NothingIndexedReason(Engine->Progress(), Url("/")), c.Reason);
  }
  EXPECT_EQ(NothingIndexedReason(TCrawlProgress{}, "http://127.0.0.1:9/"), "the starting page http://127.0.0.1:9/ was not fetched");
  TCrawlProgress refused;
  refused.Start = {true, THttpFailure::Refused, 0, ""};
  EXPECT_EQ(NothingIndexedReason(refused, "http://127.0.0.1:9/"), "connection refused by 127.0.0.1:9");
}

// With a page limit of 2 the queue holds at most 20 entries: of the 30 links of "/", 10 are
// left out; once the second row is listed, the 19 still queued are dropped and the crawl ends.
TEST_F(ScriptedCrawlTest, PageAndQueueLimitsEndATrap) {
  // With a single client nothing else is in flight when the second row is listed, so the numbers
  // are exact: "/" queues 20 links, the client takes one, and 19 remain to be dropped.
  Engine->SetClientCount(1);
  Engine->SetMaxPages(2);
  std::string home = "<title>Home</title>";
  for (int k = 10; k < 40; ++k) {
    home += Link("/p" + std::to_string(k));
    Page("/p" + std::to_string(k), TFakeResponse::Html("<title>P</title>" + Link("/next" + std::to_string(k))));
  }
  Page("/", TFakeResponse::Html(home));
  Start("/");
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Engine->Results().size(), 2u);
  EXPECT_EQ(Pool.Requested.size(), 2u);
  const TCrawlProgress progress = Engine->Progress();
  EXPECT_TRUE(progress.QueueLimitReached);
  // Still 10 after the second page, although that page has a link too: once the page limit is
  // reached, its link is not counted as left out by the full queue.
  EXPECT_EQ(progress.Counts.QueueFull, 10u);
  EXPECT_TRUE(progress.PageLimitReached);
  EXPECT_EQ(progress.Counts.PageLimit, 19u);
  // The 10 links that found the queue full and the 19 entries dropped from it; with the 1 page
  // fetched from the queue they account for all 30 links.
  EXPECT_EQ(progress.Counts.LeftOut(), 29u);
  EXPECT_TRUE(Engine->QueueList().Empty());
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  EXPECT_EQ(LimitNote(progress, 2),
            "The page limit of 2 pages was reached; 19 URLs were left out. "
            "The queue was full (20 URLs); 10 links were left out.");
}

// Pages that are never listed do not count against the page limit, so the requests are
// bounded too: with a page limit of 100, an endless chain of noindex pages or of canonical
// links ends after 1,000 requests, and the note says so.
TEST_F(ScriptedCrawlTest, TheRequestLimitEndsAChainOfPagesThatAreNeverListed) {
  // Neither kind of page is listed, yet both lead on: the noindex page by an ordinary link, the
  // canonical page by its canonical URL alone. Both addresses are relative, so one body serves the
  // whole chain.
  const std::vector<std::pair<std::string, std::string>> chains{
      {"noindex", "<meta name=robots content=noindex>" + Link("n/")},
      {"canonical", "<link rel=canonical href=\"n/\">"},
  };
  for (const auto& [name, page] : chains) {
    SCOPED_TRACE(name);
    // Both rounds share the pool and the observer. Without clearing, the second round would see
    // 2000 requests and two ends.
    Pool.Requested.clear();
    Observer.Ended.clear();
    // "/c/" leads to "/c/n/", which leads to "/c/n/n/", and so on.
    Page("/", TFakeResponse::Html("<title>Home</title>" + Link("/c/")));
    std::string path = "/c/";
    // The chain must outlast the limit. "/" is request 1 and "/c/" request 2, so request 1000 is
    // the page with k = 998; its link to k = 999 is the 1 URL left out. That URL has about 2,000
    // bytes, so the limit on the length of a URL does not end the chain first.
    for (int k = 0; k < 1200; ++k, path += "n/") Page(path, TFakeResponse::Html(page));
    TCrawlSettings crawl;
    crawl.Rules = TSearchEngineRules::Plain();
    // This rule keeps the pages of the chain out of the rows, so that the page limit of 100 is not
    // what ends the crawl.
    crawl.Rules.ListIndexableOnly = true;
    crawl.StartingUrl = Url("/");
    Engine->SetMaxPages(100);
    Engine->Start(crawl, THttpSettings{});
    ASSERT_TRUE(Pool.Run());
    EXPECT_EQ(Pool.Requested.size(), 1000u);
    EXPECT_EQ(RowPaths(), std::vector<std::string>{"/"});
    const TCrawlProgress progress = Engine->Progress();
    EXPECT_TRUE(progress.RequestLimitReached);
    EXPECT_FALSE(progress.PageLimitReached);
    EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
    EXPECT_EQ(LimitNote(progress, 100), "The request limit of 1000 requests was reached; 1 URL was left out.");
  }
}

// The page limit also discards what the other clients were fetching.
TEST_F(ScriptedCrawlTest, PageLimitDiscardsRequestsInFlight) {
  Engine->SetMaxPages(2);
  Page("/", TFakeResponse::Html(Link("/a") + Link("/b") + Link("/c")));
  ServeSite({{"/a", "<title>A</title>"}, {"/b", "<title>B</title>"}, {"/c", "<title>C</title>"}});
  // "/b" and "/c" stay unanswered while "/a" becomes the second row and reaches the limit. Both
  // are then counted under PageLimit, and no client may remain busy with them, or the crawl would
  // not end.
  Pool.Hold(Url("/b"));
  Pool.Hold(Url("/c"));
  Start("/");
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/a"}));
  EXPECT_EQ(Engine->Progress().Counts.PageLimit, 2u);
  EXPECT_EQ(Engine->Progress().BusyClients, 0);
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
}

// Both sides of the limit, which applies to the whole URL and not to the path. The prefix already
// ends in the slash that begins each path, so "/" and MaxUrlBytes - prefix.size() letters give
// exactly MaxUrlBytes; one letter more is too long.
TEST_F(ScriptedCrawlTest, UrlsLongerThanTheLimitAreNotAdmitted) {
  const std::string prefix = Url("/");
  const std::string fits = "/" + std::string(MaxUrlBytes - prefix.size(), 'a');  // exactly MaxUrlBytes
  const std::string tooLong = "/" + std::string(MaxUrlBytes - prefix.size() + 1, 'b');
  Page("/", TFakeResponse::Html(Link(fits) + Link(tooLong)));
  Page(fits, TFakeResponse::Html("<title>Fits</title>"));
  // Served all the same, so that the missing request shows a link refused on admission.
  Page(tooLong, TFakeResponse::Html("<title>Long</title>"));
  Start("/");
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(TitleOf(fits), "Fits");
  EXPECT_EQ(Pool.CountRequests(Url(tooLong)), 0);
  EXPECT_EQ(Engine->Progress().Counts.UrlTooLong, 1u);
  EXPECT_EQ(LimitNote(Engine->Progress(), DefaultMaxPages), "1 link longer than 4096 bytes was left out.");
}

// The notes count in words that agree with the count.
TEST(LimitNote, OneAndManyAreWordedApart) {
  struct TCase {
    std::size_t Count;
    std::size_t MaxPages;
    const char* Note;
  };
  // The queue size in the note is ten times the page limit: 10 URLs for 1 page, 20 for 2. The
  // sentences keep a fixed order: page limit, full queue, long links.
  const TCase cases[] = {
      {1, 1, "The page limit of 1 page was reached; 1 URL was left out. The queue was full (10 URLs); 1 link was "
             "left out. 1 link longer than 4096 bytes was left out."},
      {3, 2, "The page limit of 2 pages was reached; 3 URLs were left out. The queue was full (20 URLs); 3 links "
             "were left out. 3 links longer than 4096 bytes were left out."},
  };
  for (const TCase& c : cases) {
    TCrawlProgress progress;
    progress.PageLimitReached = true;
    progress.QueueLimitReached = true;
    progress.Counts.PageLimit = progress.Counts.QueueFull = progress.Counts.UrlTooLong = c.Count;
    EXPECT_EQ(LimitNote(progress, c.MaxPages), c.Note) << c.Count;
  }
}

// Letter case, spaces around the type and everything after the semicolon do not matter, so "text"
// inside a parameter makes no page. The rest must match in full: "text/" lacks a subtype,
// "textual/html" only begins like text, and "application/xhtml+xml2" goes on past the accepted
// name.
TEST(MediaType, OnlyTextAndXhtmlMediaTypesArePages) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"text/html", true},           {"text/html; charset=utf-8", true}, {" Text/HTML ;x", true},
      {"text/plain", true},          {"application/xhtml+xml", true},    {"application/XHTML+XML; q=1", true},
      {"image/png; note=text", false}, {"application/pdf", false},       {"", false},
      {"text/", false},              {"textual/html", false},            {"application/xhtml+xml2", false},
      {"application/json; text/html", false},
  };
  for (const auto& [type, page] : cases) EXPECT_EQ(IsPageMediaType(type), page) << type;
}

}  // namespace

// The summary spells out every count for scripts, and only what is not 0 for the status bar.
TEST(CrawlSummaryTextTest, EveryCountOrOnlyWhatIsNotZero) {
  TCrawlCounts none;
  EXPECT_EQ(CrawlSummaryText(1, none),
            "1 page listed, 0 not found (404), 0 left out by robots.txt, 0 not indexable (0 redirected, 0 status, 0 noindex, "
            "0 canonical, 0 other origin), 0 failed");
  EXPECT_EQ(CrawlSummaryText(38, none, TSummaryStyle::NonZeroDetails), "38 pages listed");

  // The groups add up separately: NoIndex and Canonical give 4 not indexable, Refused and TimedOut
  // give 3 failed. Robots and NotFound have places of their own, so a 404 does not count as
  // failed.
  TCrawlCounts some;
  some.Robots = 2;
  some.NoIndex = 3;
  some.Canonical = 1;
  some.Refused = 1;
  some.TimedOut = 2;
  some.NotFound = 1;
  EXPECT_EQ(CrawlSummaryText(5, some, TSummaryStyle::NonZeroDetails),
            "5 pages listed, 1 not found (404), 2 left out by robots.txt, 4 not indexable (3 noindex, 1 canonical), "
            "3 failed (2 timed out, 1 connection refused)");
}
