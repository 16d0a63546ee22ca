// The search-engine rules inside the crawl: robots.txt and the pause between requests at
// hand-out, the retry of busy answers and the listing test at completion.
#include <cmath>
#include <ctime>

#include "crawl/CrawlEngine.h"
#include "crawl/ListingRules.h"
#include "discovery/Url.h"
#include "output/HttpDate.h"
#include "text/StrMan.h"

void TCrawlEngine::ResetSearchEngineRules() {
  const TSearchEngineRules& rules = CrawlFields.Rules;
  Robots.Reset();
  Pacer.Reset(static_cast<std::uint32_t>(std::clamp(rules.DelayMs, 0, MaxRequestDelayMs)));
  Retries.Reset(std::max(rules.MaxRetries, 0));
  WakeTimer.stop();
}

TCrawlEngine::THandOut TCrawlEngine::CheckHandOut(const std::string& entry) {
  const std::string_view url = std::string_view(entry).substr(entry.find('!') + 1);
  const std::uint32_t now = Services.Clock();
  if (CrawlFields.Rules.ObeyRobots) {
    switch (Robots.Check(url, entry)) {
      case TRobotsCheck::FetchStarted:
        Pacer.RequestStarted(url, now);  // the robots.txt request is one to the host, too
        return THandOut::Drop;
      case TRobotsCheck::Pending: return THandOut::Drop;  // the gate keeps it until the answer
      case TRobotsCheck::Disallowed:
      case TRobotsCheck::HostBlocked:
        Visited.Add(std::string(url));  // never requested, and never queued again
        ++LastReport.Counts.Robots;
        return THandOut::Drop;
      case TRobotsCheck::Allowed:
        if (const auto seconds = Robots.CrawlDelaySeconds(url))
          Pacer.RaiseHostDelay(url, static_cast<std::uint32_t>(std::lround(*seconds * 1000)));
        break;
    }
  }
  if (const std::uint32_t wait = Pacer.WaitBeforeStart(url, now); wait > 0) {
    WakeAfter(wait);
    return THandOut::Later;
  }
  Pacer.RequestStarted(url, now);
  return THandOut::Start;
}

void TCrawlEngine::RobotsReleased(std::vector<std::string> entries) {
  for (std::string& entry : entries) Queue.Add(std::move(entry));
  if (Stopped || !CrawlRunning) return;
  if (!DispatchQueue()) ReportEndOfCrawl();
}

bool TCrawlEngine::WorkWaiting() const { return Robots.Fetching() || !Retries.Empty() || WakeTimer.isActive(); }

void TCrawlEngine::WakeAfter(std::uint32_t ms) {
  if (WakeTimer.isActive() && static_cast<std::uint32_t>(WakeTimer.remainingTime()) <= ms) return;
  WakeTimer.start(static_cast<int>(ms));
}

void TCrawlEngine::ResumeWaitingRequests() {
  WakeTimer.stop();
  const std::uint32_t now = Services.Clock();
  for (std::string& entry : Retries.TakeDue(now)) {
    Requeued.Add(entry);  // fetched again although visited
    Queue.Add(std::move(entry));
  }
  if (const auto next = Retries.NextDueIn(now)) WakeAfter(std::max<std::uint32_t>(*next, 1));
  if (Stopped || !CrawlRunning) return;
  if (!DispatchQueue()) ReportEndOfCrawl();
}

bool TCrawlEngine::RetriesBusyAnswer(const THttpClient& sender) const {
  const int status = sender.StatusCode();
  return (status == 429 || status == 503) && CrawlFields.Rules.MaxRetries > 0;
}

bool TCrawlEngine::SetAsideBusyAnswer(const THttpClient& sender, const TClientSlot& slot) {
  if (!RetriesBusyAnswer(sender) || sender.Failure() != THttpFailure::None) return false;
  const std::string entry = std::to_string(slot.Depth) + "!" + sender.URL;
  const std::uint32_t now = Services.Clock();
  const std::uint32_t wait = RetryAfterMs(sender.ResponseHeader("Retry-After"), std::time(nullptr));
  if (Retries.Schedule(entry, sender.URL, now, wait)) {
    WakeAfter(std::max<std::uint32_t>(wait, 1));
  } else {
    ++LastReport.Counts.Failed;
  }
  return true;
}

void TCrawlEngine::ListPage(const THttpClient& sender, const std::string& url) {
  const bool listAll = !CrawlFields.Rules.ListIndexableOnly;
  TCrawlCounts& counts = LastReport.Counts;
  const THttpFailure failure = sender.Failure();
  if (failure == THttpFailure::RedirectRefused) AdmitRefusedRedirect(sender);
  if (!listAll && failure != THttpFailure::None) {
    // Not a whole final response: never listed.
    if (failure == THttpFailure::RedirectRefused || failure == THttpFailure::TooManyRedirects) ++counts.Redirected;
    return;
  }
  if (LegHtmlParser1.CachedText().empty()) return;

  TFetchedPage page;
  page.RequestedUrl = url;
  page.FinalUrl = sender.FinalUrl();
  page.FinalOnSite = page.FinalUrl.empty() || !IsOffSite(Admission.StartingUrl, page.FinalUrl);
  page.Status = sender.StatusCode();
  page.RobotsTags = sender.ResponseHeaderValues("X-Robots-Tag");
  page.Hints = &PageHints;
  page.BaseHref = PageHandlers.BaseHref();
  TListingDecision decision = DecideListing(page, listAll);
  switch (decision.Reason) {
    case TListingReason::Listed: break;
    case TListingReason::Redirected: ++counts.Redirected; return;
    case TListingReason::Status: ++counts.Status; return;
    case TListingReason::NoIndex: ++counts.NoIndex; return;
    case TListingReason::Canonical:
      ++counts.Canonical;
      PageLinkList.push_back(std::move(decision.Canonical));  // admitted as any link of the page
      return;
  }
  // Reached through a redirect: the final URL is this page, so it is not fetched again.
  const bool redirected = decision.Url != url;
  if (redirected) Visited.Add(decision.Url);
  if (Indexed.Add(decision.Url)) {
    Rows.push_back(TResultRow{PageTitle, decision.Url, ParseHttpDate(sender.ResponseHeader("Last-Modified"))});
    Observer.RowAdded(Rows.size() - 1);
  } else if (redirected) {
    ++counts.Redirected;  // the target was listed already
  }
}

bool TCrawlEngine::RedirectTargetAllowed(const std::string& target) const {
  const TSearchEngineRules& rules = CrawlFields.Rules;
  if (!rules.ObeyRobots && !rules.ListIndexableOnly) return true;  // the plain crawl follows every redirect
  if (IsOffSite(Admission.StartingUrl, target)) return false;
  return !rules.ObeyRobots || Robots.KnownAllowed(target);
}

void TCrawlEngine::AdmitRefusedRedirect(const THttpClient& sender) {
  const std::string location = sender.ResponseHeader("Location");
  if (location.empty()) return;
  const TUrl target = ResolveUrl(sender.FinalUrl().empty() ? sender.URL : sender.FinalUrl(), location);
  // Off the site admission drops it; on the site it passes the robots.txt of its host first.
  if (!target.IsEmpty()) PageLinkList.push_back(target.Text());
}
