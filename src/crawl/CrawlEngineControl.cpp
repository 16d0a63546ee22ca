// Crawl control: Start, Stop/Pause, Continue and the request watchdog.
#include <utility>

#include "crawl/CrawlEngine.h"
#include "discovery/Url.h"
#include "text/StrMan.h"

bool TCrawlEngine::ValidateStartingUrl(std::string& text) {
  text = std::string(TrimBlanks(text));
  if (text.starts_with("www")) text.insert(0, "http://");
  text = EncodeSpaces(text);
  return text.starts_with("http:") || text.starts_with("https:");
}

void TCrawlEngine::Start(const TCrawlSettings& crawl, const THttpSettings& http) {
  ApplyHttpSettings(http);
  ClearResults();

  CrawlFields = crawl;
  if (crawl.DepthIndex <= 0) {
    Admission.NoDepthLimit = true;
    Admission.DepthLimit = -1;
  } else {
    Admission.NoDepthLimit = false;
    Admission.DepthLimit = crawl.DepthIndex - 1;
  }
  Admission.StartingUrl = crawl.StartingUrl;

  StartSiteCrawl(true);
  NoticeCount = 0;
  ReportProgress(TProgressCause::Started);
}

void TCrawlEngine::ClearResults() {
  if (Rows.empty()) return;
  Rows.clear();
  Observer.RowsCleared();
}

void TCrawlEngine::DiscardRequestsInFlight() {
  for (TClientSlot& slot : Slots) {
    slot.RequestId = 0;
    if (slot.Client->State() != THttpState::httpReady) slot.Client->Abort();
  }
}

void TCrawlEngine::StartSiteCrawl(bool fresh) {
  // Requests of an earlier crawl (aborted by a pause, or still running) must not list
  // their pages in this one.
  if (fresh) DiscardRequestsInFlight();
  for (int k = 0; k < Clients; ++k) Slots[k].Busy = 0;
  Stopped = false;
  CrawlRunning = true;
  if (fresh) {
    Visited.Clear();
    Indexed.Clear();
    Queue.Clear();
    Requeued.Clear();
    LastReport = TCrawlProgress{};
    CrawlStartTick = HandOutTick();
    ResetSearchEngineRules();
    const TUrl start = TUrl::FromText(CrawlFields.StartingUrl);
    Queue.Add("0!" + (start.IsEmpty() ? StringManager.TextBefore("#", CrawlFields.StartingUrl, 1) : start.Text()));
    const TCharSet separators = MakeCharSet(" ,;");
    Admission.MustContainList.clear();
    Admission.MustNotContainList.clear();
    StringManager.SplitText(CrawlFields.MustContain, Admission.MustContainList, separators);
    StringManager.SplitText(CrawlFields.MustNotContain, Admission.MustNotContainList, separators);
    Admission.MustContainAll = CrawlFields.MustContainAll;
    Admission.MustNotContainAll = CrawlFields.MustNotContainAll;
  } else if (!LastEntry.empty()) {
    Queue.Add(LastEntry);
    Requeued.Add(LastEntry);
  }
  DispatchQueue();
  Timer1.start();
}

void TCrawlEngine::StopAllClients() {
  // Marked stopped first, so no completion raised by the aborts below hands out work.
  Stopped = true;
  for (TClientSlot& slot : Slots) {
    if (slot.Busy != 1) continue;
    THttpClient& client = *slot.Client;
    std::string entry = std::to_string(slot.Depth) + "!" + client.URL;
    Queue.Add(entry);
    Requeued.Add(std::move(entry));
    slot.Busy = 0;
    client.Abort();
  }
  Timer1.stop();
}

void TCrawlEngine::Timer1Timer() {
  ReportProgress(TProgressCause::Tick);
  AbortStalledRequests();
}

void TCrawlEngine::AbortStalledRequests() {
  const std::uint32_t now = Services.Clock();
  Robots.AbortStalled(now, static_cast<std::uint32_t>(Timeout));
  for (TClientSlot& slot : Slots) {
    if (slot.StartTick == 0 || slot.Busy == 0) continue;
    const std::uint32_t age = now - slot.StartTick;
    if (age > static_cast<std::uint32_t>(Timeout)) {
      slot.Busy = 0;
      ++LastReport.Counts.TimedOut;
      slot.Client->Abort();
    }
  }
}
