// Re-crawls: conditional requests from what earlier runs stored, the pages a 304 keeps, and
// the rows' lastmod from the pages' fingerprints.
#include <ctime>
#include <string>

#include "crawl/CrawlEngine.h"
#include "discovery/PageFingerprint.h"
#include "output/HttpDate.h"

void TCrawlEngine::PrepareConditionalRequest(const TQueueEntry& entry, TClientSlot& slot) {
  std::optional<TStoredPage>& stored = StoredOf(slot);
  stored.reset();
  THttpClient& client = *slot.Client;
  client.RequestFields.clear();
  if (Recorder == nullptr) return;
  stored = Recorder->RecallPage(entry.Url);
  // Only a page that was read has what a 304 keeps: its title, listing decision and links.
  if (!AskedConditionally(slot)) return;
  if (!stored->ETag.empty()) client.RequestFields.emplace_back("If-None-Match", stored->ETag);
  if (!stored->LastModified.empty()) client.RequestFields.emplace_back("If-Modified-Since", stored->LastModified);
}

bool TCrawlEngine::ApplyNotModified(TClientSlot& slot, const THttpClient& sender) {
  if (!AskedConditionally(slot)) return false;
  std::optional<TStoredPage>& stored = StoredOf(slot);
  const TQueueEntry entry = slot.Entry();
  const std::string finalUrl = sender.FinalUrl().empty() ? entry.Url : sender.FinalUrl();
  if (finalUrl != entry.Url) {
    Visited.Add(finalUrl);
    if (Recorder != nullptr) Recorder->UrlVisited(finalUrl);
  }
  TPageRecord record;
  record.Entry = entry;
  record.FinalUrl = sender.FinalUrl();
  record.Status = stored->Status;
  record.HasText = true;
  record.NotModified = true;
  record.Reason = stored->Reason;
  record.Title = stored->Title;
  record.ETag = sender.ResponseHeader("ETag");
  record.LastModified = sender.ResponseHeader("Last-Modified");
  record.Fingerprint = stored->Fingerprint;
  record.Lastmod = stored->Lastmod;

  // The stored decision stands and is counted as the listing test counts it.
  CountNotListed(stored->Reason);
  TUrlFacts settled = ResponseFacts(slot, sender);
  settled.Verdict = VerdictOf(stored->Reason);
  settled.Title = stored->Title;
  settled.ContentType = stored->ContentType;
  settled.Bytes = stored->Bytes;
  if (stored->Reason == TListingReason::Listed && Rows.size() < PageLimit) {
    // Listed under the URL that answered, or with every page listed, the one requested.
    const std::string& listUrl = CrawlFields.Rules.ListIndexableOnly ? finalUrl : entry.Url;
    if (Indexed.Add(listUrl)) {
      TLastmodFacts dates;
      dates.FetchTime = std::time(nullptr);
      dates.Header = ParseHttpDate(record.LastModified.empty() ? stored->LastModified : record.LastModified);
      dates.SeenBefore = true;
      dates.PreviousLastmod = stored->Lastmod;
      dates.PreviousFetch = stored->LastFetched;
      Rows.push_back(TResultRow{stored->Title, listUrl, DecideLastmod(CrawlFields.Lastmod, dates)});
      settled.Lastmod = Rows.back().LastModified;
      record.Listed = true;
      KeepRecordedExtras(listUrl, stored->Extras);
      record.Extras = RecordedExtrasOf(listUrl);
      if (Recorder != nullptr) Recorder->RowListed(Rows.back(), record.Extras);
      Observer.RowAdded(Rows.size() - 1);
    }
  }
  if (Rows.size() >= PageLimit) {
    EndAtPageLimit();
  } else {
    // The stored links passed the rules of their run; those of this run decide again. They
    // are in normal form already, so the ones visited or queued at this depth meanwhile
    // (most, in a re-crawl), which would change nothing, are passed over before the costlier tests.
    Admitted.Clear();
    TStringList unvisited;
    TQueueEntry next{entry.Depth + 1, {}};
    for (const std::string& link : stored->Links) {
      if (Visited.Contains(link)) continue;
      next.Url = link;
      if (!Queue.Contains(next)) unvisited.push_back(link);
    }
    AdmitPageLinks(unvisited, finalUrl, entry.Depth, Admission, Visited, SkipExt, Admitted, "");
    QueueAdmittedLinks(entry.Depth + 1);
  }
  record.Links = std::move(stored->Links);
  stored.reset();
  if (Recorder != nullptr) Recorder->EntryFinished(std::move(record));
  SettleUrl(settled);
  ReportProgress(TProgressCause::PageDone);
  BodyBuffers.TakeBack(slot.ReceiveStream);
  FreeSlotAndDispatch(slot);
  return true;
}

TCrawlEngine::TPageDating TCrawlEngine::DatePage(const TPendingPage& page, const TPageFacts& facts) const {
  TLastmodFacts dates;
  dates.FetchTime = std::time(nullptr);
  dates.Header = ParseHttpDate(page.Answer.LastModified);
  bool changed = false;
  if (page.Stored && !page.Stored->Fingerprint.empty()) {
    dates.SeenBefore = true;
    changed = page.Stored->Fingerprint != FingerprintBytes(PageFingerprint(facts.Title, facts.TextAndLinks));
    dates.Changed = changed;
    dates.PreviousLastmod = page.Stored->Lastmod;
    dates.PreviousFetch = page.Stored->LastFetched;
  }
  return {DecideLastmod(CrawlFields.Lastmod, dates), changed};
}
