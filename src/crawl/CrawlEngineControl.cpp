// Crawl control: Start, Stop/Pause, Continue and the request watchdog.
#include <algorithm>
#include <utility>

#include "crawl/CrawlEngine.h"
#include "crawl/HostRoot.h"
#include "crawl/HttpLogin.h"
#include "discovery/Url.h"
#include "text/StrMan.h"

namespace {

// The login goes to the starting URL's origin.
THttpSettings WithLoginOrigin(const THttpSettings& http, const std::string& startingUrl) {
  THttpSettings applied = http;
  if (http.Login) {
    auto login = std::make_shared<THttpLogin>(*http.Login);
    const TUrl start = TUrl::FromText(startingUrl);
    login->Origin = start.IsEmpty() ? std::string() : HostRootOf(start.Text());
    applied.Login = std::move(login);
  }
  return applied;
}

}  // namespace

void TCrawlEngine::Start(const TCrawlSettings& crawl, const THttpSettings& http) {
  FinishAllPages();
  ApplyHttpSettings(WithLoginOrigin(http, crawl.StartingUrl));
  ClearResults();

  CrawlFields = crawl;
  Admission.NoDepthLimit = !crawl.DepthLimit;
  Admission.DepthLimit = crawl.DepthLimit ? std::clamp(*crawl.DepthLimit, 0, MaxDepthLimit) : -1;
  // The site of this crawl until the next Start; a paused crawl continues on it whatever
  // the field shows by then.
  Admission.StartingUrl = crawl.StartingUrl;
  std::string scopeProblem;
  Admission.Scope = crawl.Include.empty() && crawl.Exclude.empty() && !crawl.SkipLogoutLinks
                        ? nullptr
                        : TUrlScope::Make(crawl.Include, crawl.Exclude, crawl.SkipLogoutLinks, scopeProblem);
  Admission.StripQuery = crawl.StripQuery.empty() ? nullptr : std::make_shared<const TQueryStrip>(crawl.StripQuery);
  Admission.RespectNofollow = crawl.RespectNofollow;

  StartSiteCrawl(true);
  NoticeCount = 0;
  ReportProgress(TProgressCause::Started);
}

void TCrawlEngine::Resume(const TCrawlSettings& crawl, const THttpSettings& http, const TCrawlSeed& seed) {
  PendingSeed = &seed;
  Start(crawl, http);
  PendingSeed = nullptr;
}

void TCrawlEngine::PlantSeed(const TCrawlSeed& seed, const std::string& startUrl) {
  for (const std::string& url : seed.Visited) Visited.Add(url);
  for (const TQueueEntry& entry : seed.Queue) Queue.Add(entry);
  for (std::size_t i = 0; i < seed.Rows.size(); ++i) {
    const TResultRow& row = seed.Rows[i];
    if (!Indexed.Add(row.Url)) continue;
    if (i < seed.RowExtras.size()) KeepRecordedExtras(row.Url, seed.RowExtras[i]);
    Rows.push_back(row);
    Observer.RowAdded(Rows.size() - 1);
  }
  // The starting page is asked again: its redirects name the origin the site map lists.
  // Its row and links are there already, so nothing of it is listed or queued twice.
  const TQueueEntry start{0, startUrl};
  Queue.Add(start);
  if (Visited.Contains(startUrl)) Requeued.Add(start);
}

void TCrawlEngine::ClearResults() {
  ClearPageExtras();
  if (Rows.empty()) return;
  Rows.clear();
  Observer.RowsCleared();
}

std::size_t TCrawlEngine::DiscardRequestsInFlight() {
  std::size_t discarded = 0;
  for (TClientSlot& slot : Slots) {
    if (slot.Discard()) ++discarded;
    if (slot.Client->State() != THttpState::httpReady) slot.Client->Abort();
  }
  return discarded;
}

void TCrawlEngine::StartSiteCrawl(bool fresh) {
  // Requests of an earlier crawl (aborted by a pause, or still running) must not list
  // their pages in this one.
  FinishAllPages();
  if (fresh) {
    DiscardRequestsInFlight();
    EndRenderings(false);
  }
  Stopped = false;
  CrawlRunning = true;
  if (fresh) {
    const TLetterCase urlCase = CrawlFields.FoldCase ? TLetterCase::Ignored : TLetterCase::Exact;
    Visited.Reset(urlCase);
    Indexed.Reset(urlCase);
    Queue.Reset(urlCase);
    Requeued.Reset(urlCase);
    Admitted.Reset(urlCase);
    ChangedUrls.Reset(urlCase);
    RobotsLeftOut.Reset(urlCase);
    LogoutLinks.Reset(urlCase);
    LeftOutSeen.Reset(urlCase);
    LastReport = TCrawlProgress{};
    RenderFailures.clear();
    PrepareRenderer();
    RequestsMade = 0;
    CrawlStartTick = HandOutTick();
    ResetSearchEngineRules();
    const TUrl start = TUrl::FromText(CrawlFields.StartingUrl);
    std::string startUrl = start.IsEmpty() ? StringManager.TextBefore("#", CrawlFields.StartingUrl, 1) : start.Text();
    if (Admission.StripQuery && !start.IsEmpty()) startUrl = Admission.StripQuery->Apply(startUrl);
    if (PendingSeed != nullptr) {
      PlantSeed(*PendingSeed, startUrl);
    } else if (Queue.Add(0, startUrl) && Recorder != nullptr) {
      Recorder->EntryQueued({0, startUrl});
    }
    SiteOrigin.Reset(start.Text());
    const TCharSet separators = MakeCharSet(" ,;");
    Admission.MustContainList.clear();
    Admission.MustNotContainList.clear();
    StringManager.SplitText(CrawlFields.MustContain, Admission.MustContainList, separators);
    StringManager.SplitText(CrawlFields.MustNotContain, Admission.MustNotContainList, separators);
    Admission.MustContainAll = CrawlFields.MustContainAll;
    Admission.MustNotContainAll = CrawlFields.MustNotContainAll;
  }
  LinkRules.reset();  // Start may have changed them too
  DispatchQueue();
  Timer1.start();
}

void TCrawlEngine::StopAllClients() {
  // The pages that arrived before the click count as if read at once; only requests still
  // on their way are put back.
  FinishAllPages();
  // Marked stopped first, so no completion raised by the aborts below hands out work.
  Stopped = true;
  for (TClientSlot& slot : Slots) {
    // Its completion, whatever it brings, changes nothing: the entry is queued again.
    if (!slot.Pause()) continue;
    Queue.Add(slot.Entry());
    Requeued.Add(slot.Entry());
    slot.Client->Abort();
  }
  EndRenderings(true);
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
    // Only a request on its way times out: not one that is aborting already, nor a page
    // that waits for the reader. Its age counts from the moment it went on the wire: a
    // request waiting for a connection of the pool is not stalled (its client bounds the
    // connecting itself).
    const std::uint32_t sent = slot.Client->SentTick();
    if (sent == 0) continue;
    const std::uint32_t age = now - sent;
    if (age <= static_cast<std::uint32_t>(Timeout) || !slot.TimeOut()) continue;
    ++LastReport.Counts.TimedOut;
    slot.Client->Abort();
  }
}
