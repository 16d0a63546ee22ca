#include "crawl/ListingRules.h"

#include "crawl/HostRoot.h"
#include "discovery/Url.h"
#include "output/HttpDate.h"
#include "text/AsciiText.h"

namespace {

// A href of the page (canonical, refresh) resolved as the page's links are: against the base
// element, which itself resolves against the page's URL.
TUrl ResolvePageHref(std::string_view pageUrl, std::string_view baseHref, std::string_view href) {
  if (!baseHref.empty()) {
    const TUrl base = ResolveUrl(pageUrl, baseHref);
    if (!base.IsEmpty()) return ResolveUrl(base.Text(), href);
  }
  return ResolveUrl(pageUrl, href);
}

// unavailable_after names a moment that has passed: search engines no longer index the page.
// A date that cannot be read is ignored, as they ignore it.
bool Expired(std::string_view unavailableAfter, std::int64_t nowUnix) {
  if (unavailableAfter.empty()) return false;
  const std::optional<std::int64_t> date = ParseLooseDate(unavailableAfter);
  return date && *date <= nowUnix;
}

}  // namespace

const char* ListingReasonText(TListingReason reason) {
  switch (reason) {
    case TListingReason::Listed: return "";
    case TListingReason::Redirected: return "redirected off the site";
    case TListingReason::Status: return "no 2xx status";
    case TListingReason::NoIndex: return "noindex";
    case TListingReason::Canonical: return "its canonical URL is another page";
    case TListingReason::Refreshed: return "it refreshes at once to another page";
    case TListingReason::OtherOrigin: return "its scheme, host or port is not the starting page's";
  }
  return "";
}

namespace {
// Whether two URLs in normal form name one page: byte for byte (RFC 3986: the normal form
// has the scheme and host in lower case already), or letter case ignored.
bool SamePage(std::string_view a, std::string_view b, bool foldCase) {
  return foldCase ? EqualsAsciiNoCase(a, b) : a == b;
}
}  // namespace

TListingDecision DecideListing(const TFetchedPage& page, bool listAll) {
  TListingDecision decision;
  if (listAll) {
    decision.Url = std::string(page.RequestedUrl);
    return decision;
  }
  const std::string_view finalUrl = page.FinalUrl.empty() ? page.RequestedUrl : page.FinalUrl;
  const TUrl normalFinal = TUrl::FromText(finalUrl);
  decision.Url = normalFinal.IsEmpty() ? std::string(finalUrl) : normalFinal.Text();

  if (!page.FinalOnSite) decision.Reason = TListingReason::Redirected;
  else if (!page.SiteOrigin.empty() && HostRootOf(decision.Url) != page.SiteOrigin)
    decision.Reason = TListingReason::OtherOrigin;
  else if (page.Status < 200 || page.Status > 299) decision.Reason = TListingReason::Status;
  if (decision.Reason != TListingReason::Listed) return decision;

  bool noIndex = page.Hints != nullptr && (page.Hints->NoIndex || Expired(page.Hints->UnavailableAfter, page.NowUnix));
  for (const std::string& value : page.RobotsTags) {
    const TRobotsDirectives directives = ReadRobotsDirectives(value);
    noIndex = noIndex || directives.NoIndex || Expired(directives.UnavailableAfter, page.NowUnix);
  }
  if (noIndex) {
    decision.Reason = TListingReason::NoIndex;
    return decision;
  }
  if (page.Hints != nullptr && !page.Hints->InstantRefresh.empty()) {
    const TUrl target = ResolvePageHref(decision.Url, page.BaseHref, page.Hints->InstantRefresh);
    if (!target.IsEmpty() && !SamePage(target.Text(), decision.Url, page.FoldCase)) {
      decision.Reason = TListingReason::Refreshed;
      decision.Target = target.Text();
      return decision;
    }
  }
  // Canonical links that contradict each other are ignored by search engines, as here.
  if (page.Hints != nullptr && page.Hints->HasCanonical && !page.Hints->CanonicalConflict) {
    const TUrl canonical = ResolvePageHref(decision.Url, page.BaseHref, page.Hints->Canonical);
    if (!canonical.IsEmpty() && !SamePage(canonical.Text(), decision.Url, page.FoldCase)) {
      decision.Reason = TListingReason::Canonical;
      decision.Canonical = canonical.Text();
    }
  }
  return decision;
}
