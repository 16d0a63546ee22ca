#pragma once
// TCrawlEngine: the whole crawl state (lists, scalars, the 30 client slots) and the
// operations on it: dispatcher, page completion, crawl control and the watchdog.
// It knows no widgets; it reports through TCrawlObserver.

#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "crawl/CrawlObserver.h"
#include "crawl/HttpClient.h"
#include "discovery/LinkAdmission.h"
#include "discovery/PageHandlers.h"
#include "discovery/xplic.h"
#include "output/ResultRows.h"
#include "text/StringLists.h"

constexpr int MaxClientSlots = 30;

struct TClientSlot {
  std::unique_ptr<THttpClient> Client;
  std::string ReceiveStream;
  std::int32_t Busy = 0;
  std::uint32_t StartTick = 0;
  std::int32_t Depth = 0;
  std::uint64_t RequestId = 0;  // the request whose completion this slot waits for
};

// Connection settings of the Settings tab, applied to all 30 clients at every fresh Start.
struct THttpSettings {
  std::string Agent = "Mozilla/3.0 (compatible)";
  bool UseProxy = false;
  std::string Proxy;
  std::string ProxyPort = "80";
  std::string ProxyUsername;
  std::string ProxyPassword;
};

// What a fresh Start takes over from the Site Map tab.
struct TCrawlSettings {
  std::string StartingUrl;  // already cleaned by ValidateStartingUrl
  int DepthIndex = 0;       // "Searching depth:" index, 0 = all pages, k = depth k-1
  std::string MustContain;  // "URL must contain:" text, split at space, comma, semicolon
  bool MustContainAll = false;
  std::string MustNotContain;
  bool MustNotContainAll = false;
};

class TCrawlEngine : public QObject {
  Q_OBJECT

 public:
  // The engine steps of start-up: ClientCount 10, TimeoutMs from the time-out, the pool
  // of 30 clients, the lists, SkipExtList from the extension template text, and
  // RecentList from programFolder + "recent.dat" when that file exists.
  TCrawlEngine(TCrawlObserver& observer, std::string programFolder,
               std::string extensionTemplate = DefaultSkipExtensionsText, QObject* parent = nullptr);
  ~TCrawlEngine() override;

  // Cleans the starting address in place (trim, "www" -> "http://www", spaces -> "%20")
  // and tells whether it may be crawled ("http:" or "https:", exact case).
  static bool ValidateStartingUrl(std::string& text);

  // Start on the Site Map tab, engine side: ApplyHttpSettings, ClearResults, depth,
  // RecentList, StartSiteCrawl(true), FinishedNoticeCount := 0, status panels emptied.
  void Start(const TCrawlSettings& crawl, const THttpSettings& http);
  // "Stop/Pause": marks the crawl stopped, requeues and aborts the busy requests.
  void StopAllClients();
  // "Continue".
  void Continue() { StartSiteCrawl(false); }

  void ApplyHttpSettings(const THttpSettings& http);
  void ClearResults();
  void StartSiteCrawl(bool fresh);
  bool DispatchQueue();
  int CountActiveClients() const;
  static std::string ClientStateName(const THttpClient& client);
  void AbortStalledRequests();

  // Take effect at once. Out-of-range values are clamped (5..300 s, 1..30 clients).
  void SetTimeoutSeconds(int seconds);
  void SetClientCount(int count);
  // The starting address as the field shows it now; the same-site test reads it.
  void SetStartingUrlText(std::string text);

  // State, read by the front ends and the tests.
  bool Running() const;  // handed-out work not yet finished and not paused
  bool CrawlStopped() const { return Stopped; }
  int ClientCount() const { return Clients; }
  int TimeoutMs() const { return Timeout; }
  int DepthLimit() const { return Admission.DepthLimit; }
  bool NoDepthLimit() const { return Admission.NoDepthLimit; }
  int FinishedNoticeCount() const { return NoticeCount; }
  const std::string& LastDispatchedEntry() const { return LastEntry; }
  const TResultRows& Results() const { return Rows; }
  TResultRows& Results() { return Rows; }  // the front end sorts these in place
  const TSortedStringList& QueueList() const { return Queue; }
  const TSortedStringList& VisitedList() const { return Visited; }
  const TSortedStringList& IndexedList() const { return Indexed; }
  const TSortedStringList& SkipExtList() const { return SkipExt; }
  const TStringList& RecentList() const { return Recent; }
  const TClientSlot& Slot(int k) const { return Slots.at(k - 1); }  // k = 1..30
  const TAdmissionSettings& AdmissionSettings() const { return Admission; }
  const TStringList& CandidateList() const { return Candidates; }
  const std::string& CurrentPageTitle() const { return PageTitle; }
  bool TimerActive() const { return Timer1.isActive(); }
  bool ResultsSaved = false;

 private:
  void CreateClientPool();
  void StartRequest(const std::string& entry, TClientSlot& slot);
  void HttpCli1HeaderEnd(THttpClient& sender);
  void HttpCli1RequestDone(THttpClient& sender, std::uint64_t requestId, int errCode);
  void HttpCli1StateChange(THttpClient& sender);
  void Timer1Timer();
  // The last steps of a completion: free the slot, hand out work, detect the end of the crawl.
  void FreeSlotAndDispatch(TClientSlot& slot);
  void ReportEndOfCrawl();
  bool AnyClientActive() const;
  void DropRefetchesAtFront();
  TClientSlot* SlotOf(const THttpClient& sender);
  // Aborts every request still in flight and makes its completion change nothing.
  void DiscardRequestsInFlight();

  TCrawlObserver& Observer;
  std::string ProgramFolder;
  std::array<TClientSlot, MaxClientSlots> Slots;
  int Clients = 10;
  int Timeout = 60000;
  bool Stopped = false;
  bool CrawlRunning = false;
  int NoticeCount = 0;
  std::string LastEntry;
  std::string PageTitle;
  TSortedStringList Queue, Visited, Indexed, SkipExt;
  TSortedStringList Requeued;  // entries put back by a pause: fetched again even when visited
  TStringList PageLinkList, Candidates, Recent;
  TAdmissionSettings Admission;
  TCrawlSettings CrawlFields;  // the Site Map tab as the last Start took it over
  TResultRows Rows;
  TkocHttpinterp LegHtmlParser1;
  TPageHandlers PageHandlers;
  QTimer Timer1;
};
