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
  Pacer.Reset(static_cast<std::uint32_t>(DelayMsRange.Clamp(rules.DelayMs)));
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
        // A host that did not answer is a failure of its own, not a rule of robots.txt.
        if (const THttpFailure failure = Robots.FetchEnd(url).first; failure != THttpFailure::None)
          LastReport.Counts.AddFailure(failure);
        else
          ++LastReport.Counts.Robots;
        if (entry.starts_with("0!")) NoteStartLeftOutByRobots(url);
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

// The starting page is never requested: its outcome is how its host's robots.txt request
// ended, so that a host that does not answer is told as such.
void TCrawlEngine::NoteStartLeftOutByRobots(std::string_view url) {
  TStartOutcome& start = LastReport.Start;
  const auto [failure, status] = Robots.FetchEnd(url);
  start.RobotsDenied = true;
  start.Done = failure != THttpFailure::None;
  start.Failure = failure;
  start.Status = status;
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

bool TCrawlEngine::ScheduleRetry(const THttpClient& sender, const TClientSlot& slot) {
  const std::uint32_t now = Services.Clock();
  const std::uint32_t wait = RetryAfterMs(sender.ResponseHeader("Retry-After"), std::time(nullptr));
  if (!Retries.Schedule(slot.Entry.Text(), slot.Entry.Url, now, wait)) return false;
  WakeAfter(std::max<std::uint32_t>(wait, 1));
  return true;
}

std::string TCrawlEngine::ListPage(const TPendingPage& pending, const TPageFacts& facts) {
  const TQueueEntry& entry = pending.Entry;
  const std::string& url = entry.Url;
  const bool listAll = !CrawlFields.Rules.ListIndexableOnly;
  TCrawlCounts& counts = LastReport.Counts;
  if (!facts.HasText) return {};

  TFetchedPage page;
  page.RequestedUrl = url;
  page.FinalUrl = pending.Answer.FinalUrl;
  page.FinalOnSite = page.FinalUrl.empty() || !IsOffSite(Admission.StartingUrl, page.FinalUrl);
  page.Status = pending.Answer.Status;
  page.RobotsTags = pending.Answer.RobotsTags;
  page.Hints = &facts.Hints;
  page.BaseHref = facts.BaseHref;
  page.NowUnix = std::time(nullptr);
  TListingDecision decision = DecideListing(page, listAll);
  if (entry.Depth == 0 && decision.Reason != TListingReason::Listed)
    LastReport.Start.NotIndexable = ListingReasonText(decision.Reason);
  switch (decision.Reason) {
    case TListingReason::Listed: break;
    case TListingReason::Redirected: ++counts.Redirected; return {};
    case TListingReason::Status: ++counts.Status; return {};
    case TListingReason::NoIndex: ++counts.NoIndex; return {};
    case TListingReason::Refreshed: ++counts.Redirected; return {};  // its target is one of its links
    case TListingReason::Canonical:
      ++counts.Canonical;
      return std::move(decision.Canonical);  // admitted as any link of the page
  }
  // Reached through a redirect: the final URL is this page, so it is not fetched again.
  const bool redirected = decision.Url != url;
  if (redirected) Visited.Add(decision.Url);
  if (Indexed.Add(decision.Url)) {
    Rows.push_back(TResultRow{facts.Title, decision.Url, ParseHttpDate(pending.Answer.LastModified)});
    Observer.RowAdded(Rows.size() - 1);
  } else if (redirected) {
    ++counts.Redirected;  // the target was listed already
  }
  return {};
}

bool TCrawlEngine::RedirectTargetAllowed(const std::string& target) const {
  if (!RedirectStaysOnSite(target)) return false;
  return !CrawlFields.Rules.ObeyRobots || Robots.KnownAllowed(target);
}

bool TCrawlEngine::AdmitRefusedRedirect(const THttpClient& sender, const TClientSlot& slot) {
  const std::string location = sender.ResponseHeader("Location");
  if (location.empty()) return false;
  const TUrl target = ResolveUrl(sender.FinalUrl().empty() ? sender.URL : sender.FinalUrl(), location);
  if (target.IsEmpty() || !RedirectStaysOnSite(target.Text())) return false;
  // On the site the refusal came from robots.txt not yet read for the target's host: the
  // target is queued as a link of the page and passes its host's rules at hand-out.
  Admitted.Clear();
  AdmitLink(target.Text(), sender.FinalUrl().empty() ? slot.Entry.Url : sender.FinalUrl(), slot.Entry.Depth, "");
  QueueAdmittedLinks();
  return true;
}

void TCrawlEngine::AdmitLink(std::string link, std::string_view pageUrl, int depth, std::string_view baseHref) {
  const TStringList links = {std::move(link)};
  AdmitPageLinks(links, pageUrl, depth, Admission, Visited, SkipExt, Admitted, baseHref);
}
