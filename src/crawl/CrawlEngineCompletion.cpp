// Page completion: the header test and the end of every request.
#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <string>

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
  if (slot == nullptr || slot->RequestId == 0 || sender.RequestId() != slot->RequestId) return;
  // The client raises this for the final response only, before any of its body: redirects
  // are its own affair, so the test below always looks at the response that is the page.
  if (RetriesBusyAnswer(sender)) return;  // whatever its type, the answer waits for its retry
  if (sender.StatusCode() == 404 || !IsPageMediaType(sender.ContentType())) {
    slot->Busy = 0;
    slot->AbortedBy = TEngineAbort::HeaderTest;
    ++(sender.StatusCode() == 404 ? LastReport.Counts.NotFound : LastReport.Counts.NotText);
    sender.Abort();
    return;
  }
  BodyBuffers.Lend(slot->ReceiveStream, std::min(AnnouncedLength(sender), sender.MaxBodyBytes));
}

void TCrawlEngine::HttpCli1RequestDone(THttpClient& sender, std::uint64_t requestId, int errCode) {
  TClientSlot* slot = SlotOf(sender);
  if (slot == nullptr) return;
  if (requestId == 0 || requestId != slot->RequestId) {
    // The completion of a request that a pause, a fresh Start or the page limit discarded:
    // nothing of it is kept, but its client is free again and may take work.
    if (slot->RequestId == 0) BodyBuffers.TakeBack(slot->ReceiveStream);
    if (!Stopped && CrawlRunning) FreeSlotAndDispatch(*slot);
    return;
  }
  slot->RequestId = 0;

  THttpFailure failure = sender.Failure();
  if (errCode != 0 && failure == THttpFailure::None) failure = THttpFailure::Other;
  // An abort by the engine itself was counted when it was made: the header test's is no
  // failure, the watchdog's is a time-out.
  if (slot->AbortedBy == TEngineAbort::HeaderTest) failure = THttpFailure::None;
  else if (slot->AbortedBy == TEngineAbort::Watchdog) failure = THttpFailure::TimedOut;
  else if (failure == THttpFailure::RedirectRefused && AdmitRefusedRedirect(sender, *slot)) ++LastReport.Counts.Redirected;
  else if (failure != THttpFailure::None) LastReport.Counts.AddFailure(failure);

  // A busy answer (429, 503) waits for its retry and nothing of it is read; once its
  // retries are used up it counts as failed.
  bool retriesExhausted = false;
  if (failure == THttpFailure::None && slot->AbortedBy == TEngineAbort::None && RetriesBusyAnswer(sender)) {
    if (ScheduleRetry(sender, *slot)) {
      BodyBuffers.TakeBack(slot->ReceiveStream);
      if (!Stopped) FreeSlotAndDispatch(*slot);
      return;
    }
    ++LastReport.Counts.RetriesExhausted;
    retriesExhausted = true;
  }

  LastReport.LastUrl = slot->Entry.Url;
  if (slot->Entry.Depth == 0) {
    LastReport.Start.Done = true;
    LastReport.Start.Failure = failure;
    LastReport.Start.Status = sender.StatusCode();
    LastReport.Start.ContentType = sender.ContentType();
  }

  // Only a whole final response that passed the header test is a page.
  if (failure == THttpFailure::None && slot->AbortedBy == TEngineAbort::None && !retriesExhausted) {
    ReadPage(*slot, sender);
    return;
  }
  ReportProgress(TProgressCause::PageDone);
  BodyBuffers.TakeBack(slot->ReceiveStream);
  if (!Stopped) FreeSlotAndDispatch(*slot);
}

void TCrawlEngine::ReadPage(TClientSlot& slot, const THttpClient& sender) {
  TPendingPage pending;
  pending.Ticket = ++LastReadingTicket;
  pending.Entry = slot.Entry;
  // The links resolve against the URL that answered, which is visited as well so that it
  // is not fetched again.
  pending.Answer.FinalUrl = sender.FinalUrl();
  if (!pending.Answer.FinalUrl.empty() && pending.Answer.FinalUrl != slot.Entry.Url) Visited.Add(pending.Answer.FinalUrl);
  pending.Answer.Status = sender.StatusCode();
  pending.Answer.RobotsTags = sender.ResponseHeaderValues("X-Robots-Tag");
  pending.Answer.LastModified = sender.ResponseHeader("Last-Modified");
  if (PendingPages.size() >= MaxPagesAhead) {
    pending.HeldSlot = &slot;
    slot.HeldForReading = true;
  }

  TPageJob job;
  job.Ticket = pending.Ticket;
  job.Body = std::move(slot.ReceiveStream);
  job.ContentType = sender.ContentType();
  job.PageUrl = pending.Answer.FinalUrl.empty() ? slot.Entry.Url : pending.Answer.FinalUrl;
  job.Depth = slot.Entry.Depth;
  job.Links.Rules = CurrentLinkRules();
  slot.ReceiveStream.clear();
  PageStorage.Lend(job, slot.ReceiveStream);
  PendingPages.push_back(std::move(pending));
  Reader->Read(std::move(job));
  FinishReadPages();  // a page read at once is finished before the next hand-out
  // A held slot goes on when its page is finished, here or when the reader tells.
  if (slot.HeldForReading || Stopped) return;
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
  const TPendingPage pending = std::move(PendingPages.front());
  PendingPages.pop_front();
  if (!done.Failed) {
    try {
      ProcessPage(pending, done);
    } catch (const std::exception&) {
      // Whatever went wrong with this page, the crawl goes on.
    }
  }
  BodyBuffers.TakeBack(done.Body);
  PageStorage.TakeBack(done);
  if (pending.HeldSlot != nullptr) {
    pending.HeldSlot->HeldForReading = false;
    pending.HeldSlot->Busy = 0;  // free again; the caller hands out work
  }
}

void TCrawlEngine::ProcessPage(const TPendingPage& page, const TPageDone& done) {
  const TPageFacts& facts = done.Facts;
  // The listing test decides under which URL the page is listed.
  const std::string& finalUrl = page.Answer.FinalUrl.empty() ? page.Entry.Url : page.Answer.FinalUrl;
  std::string listingLink;
  if (Rows.size() < PageLimit) listingLink = ListPage(page, facts);
  if (Rows.size() >= PageLimit) {
    EndAtPageLimit();
  } else {
    Admitted.Clear();
    // The candidates found by the reader stand while the rules are the ones they were
    // found with.
    if (done.Links.Rules && done.Links.Rules == LinkRules) {
      QueueLinkCandidates(done.Links.Candidates, page.Entry.Depth, Visited, Admitted);
    } else {
      AdmitPageLinks(facts.Links, finalUrl, page.Entry.Depth, Admission, Visited, SkipExt, Admitted, facts.BaseHref);
    }
    if (!listingLink.empty()) AdmitLink(std::move(listingLink), finalUrl, page.Entry.Depth, facts.BaseHref);
    QueueAdmittedLinks();
  }
  ReportProgress(TProgressCause::PageDone);
}

void TCrawlEngine::QueueAdmittedLinks() {
  const std::size_t queueLimit = PageLimit * QueuePerPageLimit;
  TCrawlCounts& counts = LastReport.Counts;
  for (const std::string& entry : Admitted) {
    const std::size_t bang = entry.find('!');
    const std::size_t urlBytes = bang == std::string::npos ? entry.size() : entry.size() - bang - 1;
    if (urlBytes > MaxUrlBytes) {
      ++counts.UrlTooLong;
    } else if (Queue.Count() >= queueLimit && !Queue.Contains(entry)) {
      ++counts.QueueFull;
      LastReport.QueueLimitReached = true;
    } else {
      Queue.Add(entry);
    }
  }
  Admitted.Clear();
}

void TCrawlEngine::EndAtPageLimit() {
  if (LastReport.PageLimitReached) return;
  LastReport.PageLimitReached = true;
  std::size_t dropped = Queue.Count();
  for (TClientSlot& slot : Slots) {
    if (slot.RequestId == 0) continue;
    ++dropped;
    slot.Busy = 0;  // no watchdog abort for a request that is being discarded
  }
  LastReport.Counts.PageLimit += dropped;
  Queue.Clear();
  Requeued.Clear();
  DiscardRequestsInFlight();
}

void TCrawlEngine::FreeSlotAndDispatch(TClientSlot& slot) {
  slot.Busy = 0;
  if (!DispatchQueue()) ReportEndOfCrawl();
}

void TCrawlEngine::ReportEndOfCrawl() {
  CrawlRunning = false;
  BodyBuffers.Clear();  // nothing is on its way that would use them
  ++NoticeCount;
  Observer.CrawlEnded(NoticeCount == 1);
}

const std::shared_ptr<const TLinkRules>& TCrawlEngine::CurrentLinkRules() {
  if (!LinkRules) LinkRules = std::make_shared<const TLinkRules>(TLinkRules{Admission, SkipExt});
  return LinkRules;
}
