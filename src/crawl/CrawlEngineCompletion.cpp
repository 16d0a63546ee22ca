// Page completion: the header test and the end of every request.
#include <exception>
#include <string>

#include "crawl/CrawlEngine.h"

namespace {
// A slot stream that grew beyond this is released after its page, so one huge page
// does not keep its memory for the rest of the crawl.
constexpr std::size_t KeptStreamCapacity = 1u << 20;
}  // namespace

void TCrawlEngine::HttpCli1StateChange(THttpClient& sender) {
  LastReport.LastClientState = HttpStateName(sender.State());
  ReportProgress(TProgressCause::ClientState);
}

void TCrawlEngine::HttpCli1HeaderEnd(THttpClient& sender) {
  TClientSlot* slot = SlotOf(sender);
  if (slot == nullptr || slot->RequestId == 0 || sender.RequestId() != slot->RequestId) return;
  if (RetriesBusyAnswer(sender)) return;  // whatever its type, the answer waits for its retry
  if (sender.StatusCode() == 404 || sender.ContentType().find("text") == std::string::npos) {
    slot->Busy = 0;
    ++LastReport.Counts.NotText;
    sender.Abort();
  }
}

void TCrawlEngine::HttpCli1RequestDone(THttpClient& sender, std::uint64_t requestId, int /*errCode*/) {
  TClientSlot* slot = SlotOf(sender);
  if (slot == nullptr) return;
  if (requestId == 0 || requestId != slot->RequestId) {
    // The completion of a request that a fresh Start discarded: nothing of it is kept,
    // but its client is free again and may take work.
    if (!Stopped && CrawlRunning) FreeSlotAndDispatch(*slot);
    return;
  }
  slot->RequestId = 0;
  if (SetAsideBusyAnswer(sender, *slot)) {  // waits for its retry; nothing of it is read
    slot->ReceiveStream.clear();
    if (!Stopped) FreeSlotAndDispatch(*slot);
    return;
  }

  try {
    const std::string& url = sender.URL;
    LegHtmlParser1.LoadPage(slot->ReceiveStream, sender.ContentType());
    PageTitle = "Untitled";
    PageHandlers.BeginPage();
    PageHints = TIndexingHints{};
    LegHtmlParser1.Execute();

    ListPage(sender, url);
    LastReport.LastUrl = url;
    // Listed under its final URL, a page's links resolve against that URL too.
    const bool atFinalUrl = CrawlFields.Rules.ListIndexableOnly && !sender.FinalUrl().empty();
    AdmitPageLinks(PageLinkList, atFinalUrl ? sender.FinalUrl() : url, slot->Depth, Admission, Visited, SkipExt,
                   Candidates, Queue, PageHandlers.BaseHref());
    PageLinkList.clear();
    ReportProgress(TProgressCause::PageDone);
  } catch (const std::exception&) {
    // Whatever went wrong with this page, the slot is freed and the crawl goes on.
    PageLinkList.clear();
  }

  if (slot->ReceiveStream.capacity() > KeptStreamCapacity) std::string().swap(slot->ReceiveStream);
  else slot->ReceiveStream.clear();

  if (!Stopped) FreeSlotAndDispatch(*slot);
}

void TCrawlEngine::FreeSlotAndDispatch(TClientSlot& slot) {
  slot.Busy = 0;
  if (!DispatchQueue()) ReportEndOfCrawl();
}

void TCrawlEngine::ReportEndOfCrawl() {
  CrawlRunning = false;
  ++NoticeCount;
  Observer.CrawlEnded(NoticeCount == 1);
}
