#pragma once
// The listing test: whether a fetched page belongs in a site map that search engines accept,
// and under which URL.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/IndexingHints.h"

enum class TListingReason {
  Listed,
  Redirected,  // the redirect ended off the site
  Status,      // the final response is no 2xx
  NoIndex,     // a robots meta tag or an X-Robots-Tag forbids indexing (also: unavailable_after passed)
  Canonical,   // the canonical URL is another page
  Refreshed,   // a refresh without delay leaves for another page: search engines take it for a redirect
  OtherOrigin, // the final URL is on the site but not on its origin: a site map lists one origin
};

// What the engine knows of a fetched page that holds text.
struct TFetchedPage {
  std::string_view RequestedUrl;
  std::string_view FinalUrl;      // after the redirects followed; empty: the requested URL
  bool FinalOnSite = true;        // the final URL is on the crawled site
  std::string_view SiteOrigin;    // the root of the site's origin (HostRoot.h); empty: any
  int Status = 200;
  std::vector<std::string> RobotsTags;  // every X-Robots-Tag value
  const TIndexingHints* Hints = nullptr;
  std::string_view BaseHref;      // the page's <base href>, empty when none
  bool FoldCase = false;          // URLs that differ only in letter case name the same page
  std::int64_t NowUnix = 0;       // the time now, for unavailable_after (seconds since 1970)
};

struct TListingDecision {
  TListingReason Reason = TListingReason::Listed;
  std::string Url;        // the URL to list (Listed)
  std::string Canonical;  // the resolved canonical URL when it names another page
  std::string Target;     // Refreshed: the resolved URL the page refreshes to
};

// Why the page is not listed, in words for a person ("noindex"); empty for Listed.
const char* ListingReasonText(TListingReason reason);

// listAll: every page with text is listed under the URL that was requested.
TListingDecision DecideListing(const TFetchedPage& page, bool listAll);
