/*
 * Builds the crawl engine, connects it to its clients, reader and timers, and takes it down again.
 * Each client's events come back through callbacks that carry the client itself, and its tag leads
 * to the slot it serves. The reader's news is posted to the engine's thread instead. Client count
 * and time-out are kept both here and in the pool settings shared by the clients, so their setters
 * write both. Progress is one stored report whose live figures are counted afresh whenever it is
 * read or sent.
 */
#include "crawl/CrawlEngine.h"

#include "crawl/StandardServices.h"
#include "discovery/SameSite.h"
#include "discovery/Url.h"

#include <algorithm>
#include <utility>

// The callbacks given to Robots look up Services and HttpPool only when called, so they find the
// services that the body fills in afterwards.
TCrawlEngine::TCrawlEngine(TCrawlObserver& observer, std::string extensionTemplate, TCrawlServices services,
                           QObject* parent)
    : QObject(parent),
      Observer(observer),
      Services(std::move(services)),
      Robots(Hosts, [this] { return Services.MakeClient(HttpPool); }, [this] { return Services.Clock(); },
             [this](std::vector<TQueueEntry> entries) { RobotsReleased(std::move(entries)); }),
      Pacer(Hosts) {
  // Must come first: the clock, the reader and the clients below are all taken from Services,
  // whose entries may still be empty here.
  FillStandardServices(Services);
  HttpPool->Clock = Services.Clock;
  Reader = Services.MakeReader();
  // Posted to the engine's thread; Qt drops it if the engine is gone by then.
  Reader->OnDone = [this] { QMetaObject::invokeMethod(this, [this] { PagesRead(); }, Qt::QueuedConnection); };
  HttpPool->MaxHostConnections = Clients;
  HttpPool->ConnectTimeoutMs = Timeout;
  CreateClientPool();
  // Http is read at each call, so a robots.txt client gets the settings of the latest Start.
  Robots.Configure = [this](THttpClient& client) { ApplyHttpSettings(client, Http); };
  Robots.OnRetryLater = [this](std::uint32_t waitMs) { WakeAfter(std::max<std::uint32_t>(waitMs, 1)); };

  for (std::string& line : SplitLines(extensionTemplate)) {
    if (!line.empty()) SkipExt.Add(std::move(line));
  }

  Timer1.setInterval(1000);
  connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  WakeTimer.setSingleShot(true);
  connect(&WakeTimer, &QTimer::timeout, this, [this] { ResumeWaitingRequests(); });
}

TCrawlEngine::~TCrawlEngine() {
  Reader.reset();  // its thread ends before anything it could report to
  Timer1.stop();
  WakeTimer.stop();
  // No client event may reach the engine while its members are being destroyed.
  for (TClientSlot& slot : Slots) {
    if (!slot.Client) continue;
    slot.Client->OnStateChange = nullptr;
    slot.Client->OnHeaderEnd = nullptr;
    slot.Client->OnRequestDone = nullptr;
    slot.Client->Abort();
  }
}

void TCrawlEngine::CreateClientPool() {
  for (int k = 1; k <= MaxClientSlots; ++k) {
    TClientSlot& slot = Slots[k - 1];
    slot.Client = Services.MakeClient(HttpPool);
    THttpClient& client = *slot.Client;
    // Tags count from 1, so slot 0 has tag 1; SlotOf subtracts the 1 again.
    client.Tag = k;
    client.OnHeaderEnd = [this](THttpClient& sender) { HttpCli1HeaderEnd(sender); };
    client.OnRequestDone = [this](THttpClient& sender, std::uint64_t requestId, THttpFailure failure) {
      HttpCli1RequestDone(sender, requestId, failure);
    };
    client.OnStateChange = [this](THttpClient& sender) { HttpCli1StateChange(sender); };
    client.RedirectAllowed = [this](const std::string& target) { return RedirectTargetAllowed(target); };
  }
}

TClientSlot* TCrawlEngine::SlotOf(const THttpClient& sender) {
  if (sender.Tag < 1 || sender.Tag > MaxClientSlots) return nullptr;
  TClientSlot& slot = Slots[sender.Tag - 1];
  // The tag alone is no proof: a client that is not the one held in that slot gets null.
  return slot.Client.get() == &sender ? &slot : nullptr;
}

void TCrawlEngine::ApplyHttpSettings(const THttpSettings& http) {
  Http = http;
  for (TClientSlot& slot : Slots) ApplyHttpSettings(*slot.Client, http);
}

void TCrawlEngine::ApplyHttpSettings(THttpClient& client, const THttpSettings& http) {
  client.Agent = http.Agent;
  client.Login = http.Login;
  client.CaFile = http.CaFile;
  client.CaPath = http.CaPath;
  // Cleared first, so that a proxy from an earlier crawl does not stay in force when UseProxy is
  // now off.
  client.Proxy.clear();
  if (http.UseProxy) {
    client.Proxy = http.Proxy;
    client.ProxyPort = http.ProxyPort;
    client.ProxyUsername = http.ProxyUsername;
    client.ProxyPassword = http.ProxyPassword;
  }
}

void TCrawlEngine::SetTimeoutSeconds(int seconds) {
  // Clamped in seconds before the conversion, so a huge argument cannot overflow the product.
  Timeout = TimeoutSecondsRange.Clamp(seconds) * 1000;
  HttpPool->ConnectTimeoutMs = Timeout;
}

void TCrawlEngine::SetClientCount(int count) {
  Clients = ClientCountRange.Clamp(count);
  HttpPool->MaxHostConnections = Clients;
}

void TCrawlEngine::SetMaxPages(std::size_t pages) {
  PageLimit = std::clamp<std::size_t>(pages, MaxPagesRange.Min, MaxPagesRange.Max);
}

// A redirect is followed only to an http or https URL of the crawled site; the same test
// as for links, so that a redirect never takes the crawl to another host.
bool TCrawlEngine::RedirectStaysOnSite(const std::string& target) const {
  const TUrl url = TUrl::FromText(target);
  // Text that gives no usable URL counts as off the site.
  return !url.IsEmpty() && IsSameSite(TUrl::FromText(Admission.StartingUrl).Host(), url.Host());
}

bool TCrawlEngine::Running() const { return CrawlRunning && !Stopped; }

void TCrawlEngine::FillProgress(TCrawlProgress& progress) const {
  progress.Rows = Rows.size();
  progress.Indexed = Indexed.Count();
  progress.Queued = Queue.Count();
  progress.Visited = Visited.Count();
  progress.Counts.LogoutLinks = LogoutLinks.Count();
  progress.BusyClients = CountActiveClients();
  // The cast keeps the difference right when a 32-bit tick wraps: from 4294967290 to 10 is 16 ms.
  progress.ElapsedMs = CrawlStartTick == 0 ? 0 : static_cast<std::uint32_t>(Services.Clock() - CrawlStartTick);
}

TCrawlProgress TCrawlEngine::Progress() const {
  // Works on a copy, so asking for progress leaves the stored report as it was last sent.
  TCrawlProgress progress = LastReport;
  FillProgress(progress);
  return progress;
}

void TCrawlEngine::ReportProgress(TProgressCause cause) {
  FillProgress(LastReport);
  Observer.ProgressChanged(cause, LastReport);
}
