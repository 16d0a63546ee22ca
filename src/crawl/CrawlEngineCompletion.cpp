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
  Observer.CounterChanged("Label6", ClientStateName(sender));
}

void TCrawlEngine::HttpCli1HeaderEnd(THttpClient& sender) {
  TClientSlot* slot = SlotOf(sender);
  if (slot == nullptr || slot->RequestId == 0 || sender.RequestId() != slot->RequestId) return;
  if (sender.StatusCode() == 404 || sender.ContentType().find("text") == std::string::npos) {
    slot->Busy = 0;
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

  try {
    const std::string& url = sender.URL;
    LegHtmlParser1.LoadContent(slot->ReceiveStream);
    PageTitle = "Untitled";
    LegHtmlParser1.Execute();

    if (!LegHtmlParser1.CachedText().empty() && Indexed.Add(url)) {
      ResultsSaved = false;
      Rows.push_back(TResultRow{PageTitle, url});
      Observer.RowAdded(Rows.size() - 1);
    }
    Observer.StatusTextChanged(0, url);
    Observer.StatusTextChanged(2, "Pages: " + std::to_string(Indexed.Count()));

    AdmitPageLinks(PageLinkList, url, slot->Depth, Admission, Visited, SkipExt, Candidates, Queue);
    PageLinkList.clear();

    Observer.CounterChanged("Label3", std::to_string(Rows.size()));
    Observer.CounterChanged("Label4", "Threads:" + std::to_string(CountActiveClients()));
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
