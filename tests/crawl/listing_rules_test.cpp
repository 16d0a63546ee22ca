// The listing test on its own: status, robots directives, canonical URLs and the URL listed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crawl/ListingRules.h"

namespace {

// Puts hand-filled pages through DecideListing, with no crawl behind them. A test fills a
// TFetchedPage, points it at a TIndexingHints and compares the reason, and where it matters the
// URL, canonical or target. The second argument picks the mode: with false the page's own
// directives count, with true it is listed under the URL requested whatever they say. The page
// holds only a pointer to its hints, so these must outlive the call, and a change made to them
// between two calls is seen by the second.
struct TCase {
  const char* Name;
  int Status;
  std::vector<std::string> RobotsTags;
  const char* Canonical;  // nullptr: none
  const char* BaseHref;
  TListingReason Reason;
};

TEST(ListingRules, EachReasonAndTheCanonicalForms) {
  const std::string url = "http://site.test/dir/page.html";
  const std::vector<TCase> cases = {
      {"plain page", 200, {}, nullptr, "", TListingReason::Listed},
      {"204 is a 2xx", 204, {}, nullptr, "", TListingReason::Listed},
      {"error page", 500, {}, nullptr, "", TListingReason::Status},
      {"not modified is no 2xx", 304, {}, nullptr, "", TListingReason::Status},
      {"header noindex", 200, {"NOINDEX"}, nullptr, "", TListingReason::NoIndex},
      {"second header value", 200, {"nofollow", "googlebot: none", "none"}, nullptr, "", TListingReason::NoIndex},
      {"another crawler's header", 200, {"otherbot: noindex"}, nullptr, "", TListingReason::Listed},
      {"canonical to itself, relative", 200, {}, "page.html", "", TListingReason::Listed},
      {"canonical to itself, other spelling", 200, {}, "HTTP://Site.Test:80/dir/./page.html", "", TListingReason::Listed},
      {"canonical elsewhere", 200, {}, "/other.html", "", TListingReason::Canonical},
      {"relative canonical under a base", 200, {}, "page.html", "/elsewhere/", TListingReason::Canonical},
      {"unreadable canonical is ignored", 200, {}, "mailto:me@site.test", "", TListingReason::Listed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TIndexingHints hints;
    // The flag is set apart from the text, so a null entry in the table means a page without a
    // canonical link, not one with an empty link.
    if (c.Canonical != nullptr) {
      hints.HasCanonical = true;
      hints.Canonical = c.Canonical;
    }
    TFetchedPage page;
    page.RequestedUrl = url;
    page.Status = c.Status;
    page.RobotsTags = c.RobotsTags;
    page.Hints = &hints;
    page.BaseHref = c.BaseHref;
    const TListingDecision decision = DecideListing(page, false);
    EXPECT_EQ(decision.Reason, c.Reason);
    // FinalUrl stays empty in these cases, so the URL decided is the requested one, also for a
    // page that is not listed.
    EXPECT_EQ(decision.Url, url);
    EXPECT_EQ(decision.Canonical.empty(), c.Reason != TListingReason::Canonical);
    // The plain crawl lists them all under the URL requested.
    EXPECT_EQ(DecideListing(page, true).Reason, TListingReason::Listed);
  }
}

// unavailable_after in the past takes the page out as noindex; a date to come, or one that
// cannot be read, leaves it listed. In a header and in the robots meta tag alike.
TEST(ListingRules, UnavailableAfterInThePastIsNoindex) {
  // The limit itself counts as past: 07:00 PST plus eight hours is 15:00 UTC, exactly now, while
  // 08:00 PST is 3600 seconds later and still to come.
  const std::int64_t now = 1277478000;  // 2010-06-25T15:00:00Z
  const struct {
    const char* Date;
    TListingReason Reason;
  } cases[] = {
      {"Friday, 25-Jun-10 07:00:00 PST", TListingReason::NoIndex},  // 15:00 UTC: now
      {"Friday, 25-Jun-10 08:00:00 PST", TListingReason::Listed},     // an hour to come
      {"2010-06-24", TListingReason::NoIndex},
      {"some day", TListingReason::Listed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Date);
    TIndexingHints none;
    TFetchedPage page;
    page.RequestedUrl = "http://site.test/";
    page.Hints = &none;
    page.NowUnix = now;
    // Some of the dates contain a comma themselves; cutting the value at commas would leave just
    // "Friday", which is no date that can be compared.
    page.RobotsTags = {std::string("unavailable_after: ") + c.Date};
    EXPECT_EQ(DecideListing(page, false).Reason, c.Reason);
    TIndexingHints meta;
    meta.UnavailableAfter = c.Date;
    // The header has to go before the second call, or it would decide the result and the meta tag
    // would not be tested.
    page.RobotsTags.clear();
    page.Hints = &meta;
    EXPECT_EQ(DecideListing(page, false).Reason, c.Reason);
  }
}

TEST(ListingRules, ARefreshWithoutDelayToAnotherPageIsARedirect) {
  const std::string url = "http://site.test/dir/page.html";
  const struct {
    const char* Refresh;
    const char* BaseHref;
    const char* Target;  // nullptr: listed
  } cases[] = {
      {"/next.html", "", "http://site.test/next.html"},
      {"other.html", "/elsewhere/", "http://site.test/elsewhere/other.html"},
      {"http://away.test/", "", "http://away.test/"},
      {"page.html", "", nullptr},             // to itself: reloads
      {"./PAGE.html#top", "", "http://site.test/dir/PAGE.html"},
      {"mailto:x@site.test", "", nullptr},    // no page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Refresh);
    TIndexingHints hints;
    hints.InstantRefresh = c.Refresh;
    TFetchedPage page;
    page.RequestedUrl = url;
    page.Hints = &hints;
    page.BaseHref = c.BaseHref;
    const TListingDecision decision = DecideListing(page, false);
    EXPECT_EQ(decision.Reason, c.Target != nullptr ? TListingReason::Refreshed : TListingReason::Listed);
    // Targets are resolved against the base, or else the page, and lose their fragment.
    // "./PAGE.html#top" becomes /dir/PAGE.html, which differs from page.html because letter case
    // counts in a path, so it is a redirect and not a reload.
    EXPECT_EQ(decision.Target, c.Target != nullptr ? c.Target : "");
    EXPECT_EQ(DecideListing(page, true).Reason, TListingReason::Listed);
  }
  // Not to be indexed says more than where it leads.
  TIndexingHints hints;
  hints.InstantRefresh = "/next.html";
  hints.NoIndex = true;
  TFetchedPage page;
  page.RequestedUrl = url;
  page.Hints = &hints;
  EXPECT_EQ(DecideListing(page, false).Reason, TListingReason::NoIndex);
}

TEST(ListingRules, ARedirectListsItsTargetOnTheSiteOnly) {
  TIndexingHints hints;
  TFetchedPage page;
  page.RequestedUrl = "http://site.test/old";
  page.FinalUrl = "http://site.test/new";
  page.Hints = &hints;
  // FinalOnSite has not been set yet: its default lets the target of the redirect be listed.
  EXPECT_EQ(DecideListing(page, false).Url, "http://site.test/new");
  EXPECT_EQ(DecideListing(page, true).Url, "http://site.test/old");
  // The flag alone turns the result, though FinalUrl still names site.test: whoever fills the page
  // must work out whether the target is on the site.
  page.FinalOnSite = false;
  EXPECT_EQ(DecideListing(page, false).Reason, TListingReason::Redirected);
  // Two canonical links that disagree count as none.
  page.FinalOnSite = true;
  hints.HasCanonical = true;
  hints.Canonical = "/a";
  // Without this flag "/a" would differ from the final URL /new and the reason would be Canonical.
  hints.CanonicalConflict = true;
  EXPECT_EQ(DecideListing(page, false).Reason, TListingReason::Listed);
}

}  // namespace
