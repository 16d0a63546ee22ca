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
  Hosts.Clear();
  Robots.Reset(std::max(rules.MaxRetries, 0));
  Pacer.Reset(static_cast<std::uint32_t>(DelayMsRange.Clamp(rules.DelayMs)));
  Retries.Reset(std::max(rules.MaxRetries, 0));
  WakeTimer.stop();
}

TCrawlEngine::THandOut TCrawlEngine::CheckHandOut(const TQueueEntry& entry) {
  const std::string_view url = entry.Url;
  const std::uint32_t now = Services.Clock();
  THostRecord& host = Hosts.Of(url);
  // A host that answered busy with Retry-After is asked nothing until then; its entries wait
  // in its record, and the other hosts' go on.
  if (THostPacer::Holds(host)) {
    host.HeldEntries.push_back({entry, Requeued.Contains(entry)});
    return THandOut::Drop;
  }
  if (CrawlFields.Rules.ObeyRobots) {
    switch (Robots.Check(host, entry)) {
      case TRobotsCheck::FetchStarted:
        Pacer.RequestStarted(host, now);  // the robots.txt request is one to the host, too
        return THandOut::Drop;
      case TRobotsCheck::Pending: return THandOut::Drop;  // the gate keeps it until the answer
      case TRobotsCheck::Disallowed:
      case TRobotsCheck::HostBlocked:
        Visited.Add(std::string(url));  // never requested, and never queued again
        // A host that did not answer is a failure of its own, not a rule of robots.txt.
        if (const THttpFailure failure = Robots.FetchEnd(url).first; failure != THttpFailure::None) {
          LastReport.Counts.AddFailure(failure);
          SettleRobotsLeftOut(entry, failure);
        } else {
          ++LastReport.Counts.Robots;
          if (Recorder != nullptr) RobotsLeftOut.Add(std::string(url));
          SettleRobotsLeftOut(entry, failure);
        }
        if (entry.Depth == 0) NoteStartLeftOutByRobots(url);
        return THandOut::Drop;
      case TRobotsCheck::Allowed:
        if (const auto seconds = Robots.CrawlDelaySeconds(host))
          THostPacer::RaiseHostDelay(host, static_cast<std::uint32_t>(std::lround(*seconds * 1000)));
        break;
    }
  }
  if (const std::uint32_t wait = Pacer.WaitBeforeStart(host, now); wait > 0) {
    WakeAfter(wait);
    return THandOut::Later;
  }
  Pacer.RequestStarted(host, now);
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

void TCrawlEngine::RobotsReleased(std::vector<TQueueEntry> entries) {
  for (const TQueueEntry& entry : entries) Queue.Add(entry);
  if (Stopped || !CrawlRunning) return;
  if (!DispatchQueue()) ReportEndOfCrawl();
}

bool TCrawlEngine::WorkWaiting() const {
  return Robots.Fetching() || !Retries.Empty() || Pacer.AnyHeld() || WakeTimer.isActive();
}

void TCrawlEngine::WakeAfter(std::uint32_t ms) {
  if (WakeTimer.isActive() && static_cast<std::uint32_t>(WakeTimer.remainingTime()) <= ms) return;
  WakeTimer.start(static_cast<int>(ms));
}

void TCrawlEngine::ResumeWaitingRequests() {
  WakeTimer.stop();
  const std::uint32_t now = Services.Clock();
  for (const TQueueEntry& entry : Retries.TakeDue(now)) {
    Requeued.Add(entry);  // fetched again although visited
    Queue.Add(entry);
  }
  for (THeldEntry& held : Pacer.TakeReleased(now)) {
    if (held.Refetch) Requeued.Add(held.Entry);
    Queue.Add(std::move(held.Entry));
  }
  if (const auto next = Retries.NextDueIn(now)) WakeAfter(std::max<std::uint32_t>(*next, 1));
  if (const auto next = Robots.RestartDue(now)) WakeAfter(std::max<std::uint32_t>(*next, 1));
  if (const auto next = Pacer.NextReleaseIn(now)) WakeAfter(std::max<std::uint32_t>(*next, 1));
  if (Stopped || !CrawlRunning) return;
  if (!DispatchQueue()) ReportEndOfCrawl();
}

bool TCrawlEngine::RetriesBusyAnswer(const THttpClient& sender) const {
  const int status = sender.StatusCode();
  return (status == 429 || status == 503) && CrawlFields.Rules.MaxRetries > 0;
}

// A busy answer with Retry-After speaks for the whole host (the server is overloaded or
// limits this client): its requests already on their way end as they do, and none is sent
// until then. Without it only the URL waits, since one page may be what fails.
bool TCrawlEngine::ScheduleRetry(const THttpClient& sender, const TClientSlot& slot) {
  const std::uint32_t now = Services.Clock();
  const std::string retryAfter = sender.ResponseHeader("Retry-After");
  const std::uint32_t wait = RetryAfterMs(retryAfter, std::time(nullptr));
  if (TrimBlanks(retryAfter).empty()) {
    if (!Retries.Schedule(slot.Entry(), now, wait)) return false;
  } else {
    if (!Retries.CountRetry(slot.Entry().Url)) return false;
    THostRecord& host = Hosts.Of(slot.Entry().Url);
    Pacer.HoldHost(host, now, wait);
    host.HeldEntries.push_back({slot.Entry(), true});
  }
  WakeAfter(std::max<std::uint32_t>(wait, 1));
  return true;
}

std::string TCrawlEngine::ListPage(const TPendingPage& pending, const TPageFacts& facts, TUrlFacts& settled,
                                   TPageRecord* record) {
  const TQueueEntry& entry = pending.Entry;
  const std::string& url = entry.Url;
  const bool listAll = !CrawlFields.Rules.ListIndexableOnly;
  TCrawlCounts& counts = LastReport.Counts;
  if (!facts.HasText) {
    settled.Verdict = TUrlVerdict::NotText;
    return {};
  }

  TFetchedPage page;
  page.RequestedUrl = url;
  page.FinalUrl = pending.Answer.FinalUrl;
  page.FinalOnSite = page.FinalUrl.empty() || !IsOffSite(Admission.StartingUrl, page.FinalUrl);
  page.SiteOrigin = SiteOrigin.Root();
  page.Status = pending.Answer.Status;
  page.RobotsTags = pending.Answer.RobotsTags;
  page.Hints = &facts.Hints;
  page.BaseHref = facts.BaseHref;
  page.FoldCase = CrawlFields.FoldCase;
  page.NowUnix = std::time(nullptr);
  TListingDecision decision = DecideListing(page, listAll);
  if (record != nullptr) {
    record->HasText = true;
    record->Reason = decision.Reason;
  }
  if (entry.Depth == 0 && decision.Reason != TListingReason::Listed)
    LastReport.Start.NotIndexable = ListingReasonText(decision.Reason);
  settled.Verdict = VerdictOf(decision.Reason);
  // Every page listed: what the rules for search engines would say of it is told beside.
  const TListingDecision strict = listAll ? DecideListing(page, false) : TListingDecision{};
  if (listAll) settled.ListedAnyway = VerdictOf(strict.Reason);
  const TListingDecision& told = listAll ? strict : decision;
  if (told.Reason == TListingReason::Canonical) settled.Target = told.Canonical;
  else if (told.Reason == TListingReason::Refreshed) settled.Target = told.Target;
  else if (VerdictOf(told.Reason) == TUrlVerdict::Redirect) settled.Target = pending.Answer.FinalUrl;
  if (decision.Reason != TListingReason::Listed) {
    CountNotListed(decision.Reason);
    // A refresh's target is one of its links; a canonical URL is admitted as any link of the page.
    return decision.Reason == TListingReason::Canonical ? std::move(decision.Canonical) : std::string();
  }
  // Reached through a redirect: the final URL is this page, so it is not fetched again.
  const bool redirected = decision.Url != url;
  if (redirected) {
    Visited.Add(decision.Url);
    if (Recorder != nullptr) Recorder->UrlVisited(decision.Url);
  }
  if (Indexed.Add(decision.Url)) {
    const TPageDating dating = DatePage(pending, facts);
    Rows.push_back(TResultRow{facts.Title, decision.Url, dating.Lastmod});
    settled.Lastmod = dating.Lastmod;
    if (dating.Changed) ChangedUrls.Add(decision.Url);
    TRecordedExtras extras = RecordPageExtras(decision.Url, pending, facts);
    if (record != nullptr) {
      record->Listed = true;
      Recorder->RowListed(Rows.back(), extras);
      record->Extras = std::move(extras);
    }
    Observer.RowAdded(Rows.size() - 1);
  } else if (redirected) {
    ++counts.Redirected;  // the target was listed already
    settled.Verdict = TUrlVerdict::Redirect;
    settled.Target = decision.Url;
  }
  return {};
}

void TCrawlEngine::CountNotListed(TListingReason reason) {
  TCrawlCounts& counts = LastReport.Counts;
  switch (reason) {
    case TListingReason::Listed: break;
    case TListingReason::Redirected:
    case TListingReason::Refreshed: ++counts.Redirected; break;
    case TListingReason::Status: ++counts.Status; break;
    case TListingReason::NoIndex: ++counts.NoIndex; break;
    case TListingReason::OtherOrigin: ++counts.OtherOrigin; break;
    case TListingReason::Canonical: ++counts.Canonical; break;
  }
}

bool TCrawlEngine::RedirectTargetAllowed(const std::string& target) const {
  if (!RedirectStaysOnSite(target)) return false;
  return !CrawlFields.Rules.ObeyRobots || Robots.KnownAllowed(target);
}

bool TCrawlEngine::AdmitRefusedRedirect(const THttpClient& sender, const TClientSlot& slot, std::string* queuedTarget) {
  const std::string location = sender.ResponseHeader("Location");
  if (location.empty()) return false;
  const TUrl target = ResolveUrl(sender.FinalUrl().empty() ? sender.URL : sender.FinalUrl(), location);
  if (target.IsEmpty() || !RedirectStaysOnSite(target.Text())) return false;
  // On the site the refusal came from robots.txt not yet read for the target's host: the
  // target is queued as a link of the page and passes its host's rules at hand-out.
  SiteOrigin.RedirectQueued(slot.Entry().Url, target.Text());
  Admitted.Clear();
  AdmitLink(target.Text(), sender.FinalUrl().empty() ? slot.Entry().Url : sender.FinalUrl(), slot.Entry().Depth, "");
  QueueAdmittedLinks(slot.Entry().Depth + 1);
  if (queuedTarget != nullptr) *queuedTarget = target.Text();
  return true;
}

void TCrawlEngine::AdmitLink(std::string link, std::string_view pageUrl, int depth, std::string_view baseHref) {
  const TStringList links = {std::move(link)};
  AdmitPageLinks(links, pageUrl, depth, Admission, Visited, SkipExt, Admitted, baseHref);
}
