// What the crawl settled of each URL it met: the facts of every request's end and of every
// URL left out unrequested, told to the front end and the recorder (UrlFacts.h).
#include "crawl/CrawlEngine.h"

// Gathers what is known of a URL into a TUrlFacts and passes it through SettleUrl to the observer
// and, if there is one, the recorder. Facts come from the slot and client while a request is
// ending, or from the answer ReadPage copied, because the slot may serve another request before
// its page is finished. Those two builders leave the verdict to their caller. URLs left out
// unrequested are checked against Visited, Queue and LeftOutSeen first, so that repeated links do
// not report them again.
TUrlFacts TCrawlEngine::ResponseFacts(const TClientSlot& slot, const THttpClient& sender) const {
  TUrlFacts facts;
  facts.Url = slot.Entry().Url;
  if (sender.FinalUrl() != facts.Url) facts.FinalUrl = sender.FinalUrl();
  facts.Status = sender.StatusCode();
  facts.Depth = slot.Entry().Depth;
  facts.ContentType = sender.ContentType();
  facts.Bytes = static_cast<std::int64_t>(slot.ReceiveStream.size());
  facts.ResponseMs = ResponseMsOf(slot, sender);
  return facts;
}

std::optional<std::int64_t> TCrawlEngine::ResponseMsOf(const TClientSlot& slot, const THttpClient& sender) const {
  // From the request on the wire; for a client that does not tell (a test's), from the hand-out.
  const std::uint32_t sent = sender.EndedSentTick() != 0 ? sender.EndedSentTick() : slot.StartTick();
  // Zero stands for no known start, which is why HandOutTick turns a clock reading of 0 into 1.
  if (sent == 0) return std::nullopt;
  // Unsigned subtraction survives a wrap of the clock: sent at 4294967290 and ended at 10 gives 16
  // ms.
  return static_cast<std::uint32_t>(Services.Clock() - sent);
}

TUrlFacts TCrawlEngine::PageFactsOf(const TPendingPage& page) {
  TUrlFacts facts;
  facts.Url = page.Entry.Url;
  if (page.Answer.FinalUrl != facts.Url) facts.FinalUrl = page.Answer.FinalUrl;
  facts.Status = page.Answer.Status;
  facts.Depth = page.Entry.Depth;
  facts.ContentType = page.Answer.ContentType;
  facts.Bytes = page.Answer.Bytes;
  facts.ResponseMs = page.Answer.ResponseMs;
  return facts;
}

// Texts run parallel to Links followed by LeftOutLinks, so SettleLeftOutLinks must have filled the
// record first. With 3 links, text 3 belongs to the first left-out link.
void TCrawlEngine::RecordLinkTexts(const TPageDone& done, TPageRecord& record) {
  const TCandidateDetails& details = done.Links.Details;
  const TStringList& texts = done.Facts.LinkTexts;
  if (texts.empty() || details.LinkOf.size() != record.Links.size()) return;
  record.LinkTexts.reserve(record.Links.size() + record.LeftOutLinks.size());
  for (const auto* linkOf : {&details.LinkOf, &details.FilteredLinkOf, &details.TooDeepLinkOf}) {
    // An index without a text still adds an empty string, or every later text would shift to the
    // wrong link.
    for (const std::size_t link : *linkOf) record.LinkTexts.push_back(link < texts.size() ? texts[link] : std::string());
  }
}

void TCrawlEngine::SettleRobotsLeftOut(const TQueueEntry& entry, THttpFailure failure) {
  TUrlFacts facts;
  facts.Url = entry.Url;
  facts.Depth = entry.Depth;
  facts.Verdict = failure == THttpFailure::None ? TUrlVerdict::Robots : TUrlVerdict::Failed;
  facts.Failure = failure;
  SettleUrl(facts);
}

void TCrawlEngine::SettleUrl(const TUrlFacts& facts) {
  Observer.UrlSettled(facts);
  if (Recorder != nullptr) Recorder->UrlSettled(facts);
}

void TCrawlEngine::SettleLeftOut(const std::string& url, TUrlVerdict verdict, int depth, std::string_view referrer) {
  if (Visited.Contains(url)) return;
  // Queued from another page (at a depth no deeper than this one): it is requested yet.
  for (int queued = 0; queued <= depth && queued <= MaxDepthLimit + 1; ++queued) {
    // The queue is asked by depth and URL together, so each depth needs its own look: for depth 3,
    // that is 0 to 3.
    if (Queue.Contains({queued, url})) return;
  }
  // Marked only after the tests above, so a URL skipped there can still be reported later. The
  // first page to get here becomes the referrer.
  if (!LeftOutSeen.Add(url)) return;
  TUrlFacts facts;
  facts.Url = url;
  facts.Verdict = verdict;
  facts.Depth = depth;
  facts.Referrer = referrer;
  SettleUrl(facts);
}

void TCrawlEngine::SettleLeftOutLinks(const TCandidateDetails& details, int pageDepth, std::string_view pageUrl,
                                      TPageRecord* record) {
  const auto settle = [&](const TStringList& links, TUrlVerdict verdict) {
    for (const std::string& link : links) {
      // Recorded even when SettleLeftOut reports nothing, which keeps the list in step with the
      // link indexes.
      if (record != nullptr) record->LeftOutLinks.push_back(link);
      SettleLeftOut(link, verdict, pageDepth + 1, pageUrl);
    }
  };
  settle(details.Filtered, TUrlVerdict::Filter);
  settle(details.TooDeep, TUrlVerdict::Depth);
}

// Must run before the queue is cleared, as DropWaitingEntries does.
void TCrawlEngine::SettleNotReached() {
  if (Recorder == nullptr) return;
  for (const TQueueEntry entry : Queue) {
    TUrlFacts facts;
    facts.Url = entry.Url;
    facts.Depth = entry.Depth;
    facts.Verdict = TUrlVerdict::NotReached;
    SettleUrl(facts);
  }
}

TUrlVerdict TCrawlEngine::VerdictOf(TListingReason reason) {
  switch (reason) {
    case TListingReason::Listed: return TUrlVerdict::Listed;
    case TListingReason::Redirected:
    case TListingReason::Refreshed:
    case TListingReason::OtherOrigin: return TUrlVerdict::Redirect;
    case TListingReason::Status: return TUrlVerdict::Status;
    case TListingReason::NoIndex: return TUrlVerdict::NoIndex;
    case TListingReason::Canonical: return TUrlVerdict::Canonical;
  }
  return TUrlVerdict::Listed;
}
