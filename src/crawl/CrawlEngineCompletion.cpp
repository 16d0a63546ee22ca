// Page completion: the header test and the end of every request.
#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "crawl/CrawlEngine.h"
#include "crawl/MediaType.h"

namespace {
// The body length the header announces; 0 when it announces none.
std::size_t AnnouncedLength(const THttpClient& sender) {
  std::size_t length = 0;
  const std::string text = sender.ResponseHeader("Content-Length");
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  return error == std::errc() && end == text.data() + text.size() ? length : 0;
}
}  // namespace

void TCrawlEngine::HttpCli1StateChange(THttpClient& sender) {
  LastReport.LastClientState = HttpStateName(sender.State());
  ReportProgress(TProgressCause::ClientState);
}

void TCrawlEngine::HttpCli1HeaderEnd(THttpClient& sender) {
  TClientSlot* slot = SlotOf(sender);
  if (slot == nullptr) return;
  // The client raises this for the final response only, before any of its body: redirects
  // are its own affair, so the test below always looks at the response that is the page.
  const std::uint64_t requestId = sender.RequestId();
  if (RetriesBusyAnswer(sender)) {  // whatever its type, the answer waits for its retry
    slot->HeaderPassed(requestId);
    return;
  }
  if (sender.StatusCode() == 304 && AskedConditionally(*slot)) {  // not modified: the stored page stands
    slot->HeaderPassed(requestId);
    return;
  }
  if (sender.StatusCode() == 404 || !IsPageMediaType(sender.ContentType())) {
    if (!slot->HeaderRefused(requestId)) return;
    ++(sender.StatusCode() == 404 ? LastReport.Counts.NotFound : LastReport.Counts.NotText);
    sender.Abort();
    return;
  }
  if (slot->HeaderPassed(requestId))
    BodyBuffers.Lend(slot->ReceiveStream, std::min(AnnouncedLength(sender), sender.MaxBodyBytes));
}

void TCrawlEngine::HttpCli1RequestDone(THttpClient& sender, std::uint64_t requestId, THttpFailure failure) {
  TClientSlot* slot = SlotOf(sender);
  if (slot == nullptr) return;
  const TSlotState ended = slot->State();
  if (!slot->Complete(requestId)) return;  // of no request this slot waits for
  if (ended == TSlotState::Discarding) {
    // A pause, a fresh Start or the page limit discarded this request: nothing of it is
    // kept, but its client is free again and may take work.
    BodyBuffers.TakeBack(slot->ReceiveStream);
    if (!Stopped && CrawlRunning && !DispatchQueue()) ReportEndOfCrawl();
    return;
  }
  const bool abortedByEngine = ended == TSlotState::AbortingHeaderTest || ended == TSlotState::AbortingTimedOut;
  // The starting URL's own redirects lead to the origin the site map lists.
  SiteOrigin.RequestEnded(slot->Entry().Url, sender.FinalUrl());

  // An abort by the engine itself was counted when it was made: the header test's is no
  // failure, the watchdog's is a time-out.
  std::string redirectQueued;  // the target of a refused redirect queued in its place
  if (ended == TSlotState::AbortingHeaderTest) failure = THttpFailure::None;
  else if (ended == TSlotState::AbortingTimedOut) failure = THttpFailure::TimedOut;
  else if (failure == THttpFailure::RedirectRefused && AdmitRefusedRedirect(sender, *slot, &redirectQueued)) ++LastReport.Counts.Redirected;
  else if (failure != THttpFailure::None) LastReport.Counts.AddFailure(failure);

  // A busy answer (429, 503) waits for its retry and nothing of it is read; once its
  // retries are used up it counts as failed.
  bool retriesExhausted = false;
  if (failure == THttpFailure::None && !abortedByEngine && RetriesBusyAnswer(sender)) {
    if (ScheduleRetry(sender, *slot)) {
      BodyBuffers.TakeBack(slot->ReceiveStream);
      FreeSlotAndDispatch(*slot);
      return;
    }
    ++LastReport.Counts.RetriesExhausted;
    retriesExhausted = true;
  }

  LastReport.LastUrl = slot->Entry().Url;
  if (slot->Entry().Depth == 0) {
    LastReport.Start.Done = true;
    LastReport.Start.Failure = failure;
    LastReport.Start.Status = sender.StatusCode();
    LastReport.Start.ContentType = sender.ContentType();
  }

  // Only a whole final response that passed the header test is a page.
  if (failure == THttpFailure::None && !abortedByEngine && !retriesExhausted) {
    if (sender.StatusCode() == 304 && ApplyNotModified(*slot, sender)) return;
    ReadPage(*slot, sender);
    return;
  }
  ReportProgress(TProgressCause::PageDone);
  TUrlFacts facts = ResponseFacts(*slot, sender);
  facts.Bytes.reset();  // no whole body was taken
  if (!redirectQueued.empty()) {
    facts.Verdict = TUrlVerdict::Redirect;
    facts.Target = std::move(redirectQueued);
  } else if (failure != THttpFailure::None) {
    facts.Verdict = TUrlVerdict::Failed;
    facts.Failure = failure;
  } else {
    facts.Verdict = retriesExhausted || facts.Status >= 300 ? TUrlVerdict::Status : TUrlVerdict::NotText;
  }
  if (Recorder != nullptr) {
    TPageRecord record;
    record.Entry = slot->Entry();
    record.FinalUrl = sender.FinalUrl();
    record.Status = sender.StatusCode();
    Recorder->EntryFinished(std::move(record));
  }
  SettleUrl(facts);
  BodyBuffers.TakeBack(slot->ReceiveStream);
  FreeSlotAndDispatch(*slot);
}

void TCrawlEngine::ReadPage(TClientSlot& slot, const THttpClient& sender) {
  TPendingPage pending;
  pending.Ticket = ++LastReadingTicket;
  pending.Entry = slot.Entry();
  // The links resolve against the URL that answered, which is visited as well so that it
  // is not fetched again.
  pending.Answer.FinalUrl = sender.FinalUrl();
  if (!pending.Answer.FinalUrl.empty() && pending.Answer.FinalUrl != pending.Entry.Url) {
    Visited.Add(pending.Answer.FinalUrl);
    if (Recorder != nullptr) Recorder->UrlVisited(pending.Answer.FinalUrl);
  }
  pending.Answer.Status = sender.StatusCode();
  pending.Answer.RobotsTags = sender.ResponseHeaderValues("X-Robots-Tag");
  pending.Answer.LastModified = sender.ResponseHeader("Last-Modified");
  pending.Answer.ContentType = sender.ContentType();
  pending.Answer.Bytes = static_cast<std::int64_t>(slot.ReceiveStream.size());
  pending.Answer.ResponseMs = ResponseMsOf(slot, sender);
  if (Recorder != nullptr) pending.Answer.ETag = sender.ResponseHeader("ETag");
  pending.Stored = std::move(StoredOf(slot));
  StoredOf(slot).reset();
  if (CrawlFields.Rules.ListAlternates) pending.LinkHeaders = sender.ResponseHeaderValues("Link");
  if (PendingPages.size() >= MaxPagesAhead && slot.HoldForReader()) pending.HeldSlot = &slot;

  TPageJob job;
  job.Ticket = pending.Ticket;
  job.Body = std::move(slot.ReceiveStream);
  job.ContentType = sender.ContentType();
  // Only a crawl with a store compares pages with earlier readings.
  job.Fingerprint = Recorder != nullptr;
  job.PageUrl = pending.Answer.FinalUrl.empty() ? pending.Entry.Url : pending.Answer.FinalUrl;
  job.Depth = pending.Entry.Depth;
  job.Links.Rules = CurrentLinkRules();
  job.RespectNofollow = Admission.RespectNofollow;
  if (job.RespectNofollow) {
    for (const std::string& tags : pending.Answer.RobotsTags) {
      if (ReadRobotsDirectives(tags).NoFollow) job.NofollowHeader = true;
    }
  }
  job.GatherAlternates = CrawlFields.Rules.ListAlternates;
  job.GatherImages = CrawlFields.Rules.ListImages;
  job.GatherLinkFacts = Recorder != nullptr;
  slot.ReceiveStream.clear();
  PageStorage.Lend(job, slot.ReceiveStream);
  PendingPages.push_back(std::move(pending));
  Reader->Read(std::move(job));
  FinishReadPages();  // a page read at once is finished before the next hand-out
  // A held slot goes on when its page is finished, here or when the reader tells.
  if (slot.State() == TSlotState::HeldForReader) return;
  FreeSlotAndDispatch(slot);
}

std::size_t TCrawlEngine::FinishReadPages() {
  if (FinishingPages) return 0;  // the loop below takes it
  FinishingPages = true;
  std::size_t finished = 0;
  while (std::optional<TPageDone> done = Reader->TakeDone()) {
    FinishPage(*done);
    ++finished;
  }
  FinishingPages = false;
  return finished;
}

void TCrawlEngine::PagesRead() {
  // Told once more after the pages were taken already: nothing to hand out then.
  if (FinishReadPages() == 0 || Stopped || !CrawlRunning) return;
  if (!DispatchQueue()) ReportEndOfCrawl();
}

void TCrawlEngine::FinishAllPages() {
  Reader->WaitAll();
  FinishReadPages();
}

void TCrawlEngine::FinishPage(TPageDone& done) {
  if (PendingPages.empty() || PendingPages.front().Ticket != done.Ticket) return;  // results come in order
  TPendingPage pending = std::move(PendingPages.front());
  PendingPages.pop_front();
  TClientSlot* const heldSlot = std::exchange(pending.HeldSlot, nullptr);
  if (!done.Failed && WantsRendering(done.Facts)) {
    QueueRendering(std::move(pending), done);
  } else if (!done.Failed) {
    try {
      ProcessPage(pending, done);
    } catch (const std::exception&) {
      // Whatever went wrong with this page, the crawl goes on.
    }
  } else {
    if (Recorder != nullptr) Recorder->EntryFinished(PageRecordOf(pending, done));
    TUrlFacts facts = PageFactsOf(pending);
    facts.Verdict = TUrlVerdict::NotText;  // it could not be read
    SettleUrl(facts);
  }
  BodyBuffers.TakeBack(done.Body);
  PageStorage.TakeBack(done);
  if (heldSlot != nullptr) heldSlot->PageRead();  // free again; the caller hands out work
}

TPageRecord TCrawlEngine::PageRecordOf(const TPendingPage& page, const TPageDone& done) const {
  TPageRecord record;
  record.Entry = page.Entry;
  record.FinalUrl = page.Answer.FinalUrl;
  record.Status = page.Answer.Status;
  record.ETag = page.Answer.ETag;
  record.LastModified = page.Answer.LastModified;
  record.Title = done.Facts.Title;
  if (!done.Failed) {
    record.Fingerprint = FingerprintBytes(PageFingerprint(done.Facts.Title, done.Facts.TextAndLinks));
    record.Lastmod = DatePage(page, done.Facts).Lastmod;
  }
  return record;
}

void TCrawlEngine::ProcessPage(const TPendingPage& page, const TPageDone& done) {
  const TPageFacts& facts = done.Facts;
  // The listing test decides under which URL the page is listed.
  const std::string& finalUrl = page.Answer.FinalUrl.empty() ? page.Entry.Url : page.Answer.FinalUrl;
  std::optional<TPageRecord> record;
  if (Recorder != nullptr) record = PageRecordOf(page, done);
  std::string listingLink;
  TUrlFacts settled = PageFactsOf(page);
  settled.Title = facts.Title;
  if (Rows.size() < PageLimit) listingLink = ListPage(page, facts, settled, record ? &*record : nullptr);
  else settled.Verdict = TUrlVerdict::NotReached;
  if (Rows.size() >= PageLimit) {
    EndAtPageLimit();
  } else {
    Admitted.Clear();
    // The candidates found by the reader stand while the rules are the ones they were
    // found with.
    const bool candidatesStand = done.Links.Rules && done.Links.Rules == LinkRules;
    if (candidatesStand) {
      AdmitUnvisitedCandidates(done.Links.Candidates, Visited, Admitted);
      NoteLogoutLinks(done.Links.LogoutSkipped);
    } else {
      LogoutFound.clear();
      AdmitPageLinks(facts.Links, finalUrl, page.Entry.Depth, Admission, Visited, SkipExt, Admitted, facts.BaseHref,
                     &LogoutFound);
      NoteLogoutLinks(LogoutFound);
    }
    if (record) {
      if (candidatesStand) {
        record->Links.assign(done.Links.Candidates.begin(), done.Links.Candidates.end());
        SettleLeftOutLinks(done.Links.Details, page.Entry.Depth, finalUrl, &*record);
        RecordLinkTexts(done, *record);
      } else {
        record->Links.assign(Admitted.begin(), Admitted.end());
      }
    }
    if (!listingLink.empty()) AdmitLink(std::move(listingLink), finalUrl, page.Entry.Depth, facts.BaseHref);
    QueueAdmittedLinks(page.Entry.Depth + 1, finalUrl);
  }
  if (record) Recorder->EntryFinished(std::move(*record));
  SettleUrl(settled);
  ReportProgress(TProgressCause::PageDone);
}

void TCrawlEngine::QueueAdmittedLinks(int depth, std::string_view fromPage) {
  const std::size_t queueLimit = PageLimit * QueuePerPageLimit;
  TCrawlCounts& counts = LastReport.Counts;
  TQueueEntry entry{depth, {}};
  for (std::string url : Admitted) {
    entry.Url = std::move(url);
    if (entry.Url.size() > MaxUrlBytes) {
      ++counts.UrlTooLong;
      if (Recorder != nullptr) SettleLeftOut(entry.Url, TUrlVerdict::TooLong, depth, fromPage);
    } else if (Queue.Count() >= queueLimit && !Queue.Contains(entry)) {
      ++counts.QueueFull;
      LastReport.QueueLimitReached = true;
    } else if (Queue.Add(entry) && Recorder != nullptr) {
      Recorder->EntryQueued(entry);
    }
  }
  Admitted.Clear();
}

void TCrawlEngine::EndAtPageLimit() {
  if (LastReport.PageLimitReached) return;
  LastReport.PageLimitReached = true;
  EndRenderings(false);  // nothing more is listed
  const std::size_t dropped = DropWaitingEntries();
  LastReport.Counts.PageLimit += dropped + DiscardRequestsInFlight();
}

void TCrawlEngine::EndAtRequestLimit() {
  LastReport.RequestLimitReached = true;
  LastReport.Counts.RequestLimit += DropWaitingEntries();
}

std::size_t TCrawlEngine::DropWaitingEntries() {
  SettleNotReached();
  const std::size_t dropped = Queue.Count() + Retries.Size() + Pacer.DropHeldEntries();
  Queue.Clear();
  Requeued.Clear();
  Retries.Clear();
  WakeTimer.stop();  // nothing is waiting for it any more
  return dropped;
}

void TCrawlEngine::FreeSlotAndDispatch(TClientSlot& slot) {
  slot.Release();  // refused when its held page was read meanwhile: it is idle already
  if (!Stopped && !DispatchQueue()) ReportEndOfCrawl();
}

void TCrawlEngine::ReportEndOfCrawl() {
  CrawlRunning = false;
  BodyBuffers.Clear();  // nothing is on its way that would use them
  ++NoticeCount;
  if (Recorder != nullptr) Recorder->RunEnded(TRunOutcome::Complete);
  Observer.CrawlEnded(NoticeCount == 1);
}

void TCrawlEngine::NoteLogoutLinks(const TStringList& links) {
  for (const std::string& link : links) LogoutLinks.Add(link);
}

const std::shared_ptr<const TLinkRules>& TCrawlEngine::CurrentLinkRules() {
  if (!LinkRules) LinkRules = std::make_shared<const TLinkRules>(Admission, SkipExt);
  return LinkRules;
}
