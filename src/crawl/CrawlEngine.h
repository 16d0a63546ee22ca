#pragma once
// TCrawlEngine: the whole crawl state (lists, scalars, the 30 client slots) and the
// operations on it: dispatcher, page completion, crawl control and the watchdog.
// It knows no widgets; it reports through TCrawlObserver.

#include <QObject>
#include <QTimer>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/BodyBufferPool.h"
#include "crawl/CrawlLimits.h"
#include "crawl/CrawlObserver.h"
#include "crawl/CrawlTick.h"
#include "crawl/HostPacer.h"
#include "crawl/HttpClient.h"
#include "crawl/PageReader.h"
#include "crawl/PageStoragePool.h"
#include "crawl/RobotsGate.h"
#include "crawl/SearchEngineRules.h"
#include "discovery/LinkAdmission.h"
#include "output/ResultRows.h"
#include "text/StringLists.h"

// Limits that no normal site reaches; they bound a crawler trap.
constexpr std::size_t QueuePerPageLimit = 10;      // the queue holds at most this times the page limit
constexpr std::size_t MaxUrlBytes = 4096;          // longer links are not admitted

// One queue entry as a value: the depth of the page and its URL text in normal form. The
// queue keeps entries as their Text(), so that its order (the depth as decimal text, then
// the URL, letter case ignored) decides what is dispatched first.
struct TQueueEntry {
  int Depth = 0;
  std::string Url;

  static TQueueEntry FromText(std::string_view text);
  std::string Text() const { return std::to_string(Depth) + "!" + Url; }
};

// Why the engine itself ended a request: its completion is then no failure of the site.
enum class TEngineAbort { None, HeaderTest, Watchdog };

// What the engine keeps of a page's response while the page is read: the listing test
// and the row need it after the client has moved on.
struct TPageAnswer {
  std::string FinalUrl;  // empty: the requested URL answered
  int Status = 0;
  std::vector<std::string> RobotsTags;  // every X-Robots-Tag value
  std::string LastModified;
};

struct TClientSlot;

// A page handed to the reader and not yet finished.
struct TPendingPage {
  std::uint64_t Ticket = 0;
  TQueueEntry Entry;
  TPageAnswer Answer;
  TClientSlot* HeldSlot = nullptr;  // the client waits for this page (the reader was far behind)
};

struct TClientSlot {
  std::unique_ptr<THttpClient> Client;
  std::string ReceiveStream;
  std::int32_t Busy = 0;
  std::uint32_t StartTick = 0;
  TQueueEntry Entry;            // the entry this slot was given; its URL is the one requested
  TEngineAbort AbortedBy = TEngineAbort::None;
  std::uint64_t RequestId = 0;  // the request whose completion this slot waits for
  bool HeldForReading = false;  // busy until its page is read: the reader was far behind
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

// What the engine is built from besides its settings: the client of each slot, the clock
// of the watchdog and the reader of the pages. Left empty, the curl client, the steady clock
// and the reader on a thread of its own are used.
struct TCrawlServices {
  THttpClientFactory MakeClient;
  TTickClock Clock;
  TPageReaderFactory MakeReader;
};

// What a fresh Start takes over from the Site Map tab.
struct TCrawlSettings {
  std::string StartingUrl;  // as CheckStartingUrl cleaned it; the same-site test reads it
  // The deepest depth queued (0 to MaxDepthLimit, 0: the starting page alone); none: no limit.
  std::optional<int> DepthLimit;
  std::string MustContain;  // "URL must contain:" text, split at space, comma, semicolon
  bool MustContainAll = false;
  std::string MustNotContain;
  bool MustNotContainAll = false;
  TSearchEngineRules Rules;  // robots.txt, listing test, delay and retries
};

class TCrawlEngine : public QObject {
  Q_OBJECT

 public:
  // The engine steps of start-up: ClientCount 10, TimeoutMs from the time-out, the pool
  // of 30 clients, the lists, and SkipExtList from the extension template text.
  explicit TCrawlEngine(TCrawlObserver& observer, std::string extensionTemplate = DefaultSkipExtensionsText,
                        TCrawlServices services = {}, QObject* parent = nullptr);
  ~TCrawlEngine() override;

  // Start on the Site Map tab, engine side: ApplyHttpSettings, ClearResults, depth,
  // StartSiteCrawl(true), FinishedNoticeCount := 0, then a Started report.
  void Start(const TCrawlSettings& crawl, const THttpSettings& http);
  // "Stop/Pause": marks the crawl stopped, requeues the entries of the busy slots (each
  // once, as it was given) and aborts their requests.
  void StopAllClients();
  // "Continue".
  void Continue() { StartSiteCrawl(false); }

  void ApplyHttpSettings(const THttpSettings& http);
  static void ApplyHttpSettings(THttpClient& client, const THttpSettings& http);
  void ClearResults();
  void StartSiteCrawl(bool fresh);
  bool DispatchQueue();
  int CountActiveClients() const;
  static std::string ClientStateName(const THttpClient& client);
  void AbortStalledRequests();
  // The once-a-second timer's work: the active-client count and the watchdog.
  void Timer1Timer();
  // The wake timer's work: retries whose time has come and requests that waited for the
  // pause of their host are handed out.
  void ResumeWaitingRequests();
  // For each host whose robots.txt could not be read, the words the user is told.
  const std::vector<std::string>& RobotsMessages() const { return Robots.Messages(); }
  const TSearchEngineRules& SearchRules() const { return CrawlFields.Rules; }
  // The starting URL of the last Start.
  const std::string& CrawlStartingUrl() const { return CrawlFields.StartingUrl; }

  // Take effect at once. Out-of-range values count as the nearest bound (CrawlLimits.h).
  void SetTimeoutSeconds(int seconds);
  void SetClientCount(int count);
  // The most rows a crawl lists; the queue holds at most QueuePerPageLimit times as many
  // entries. Read at every completion.
  void SetMaxPages(std::size_t pages);
  std::size_t MaxPages() const { return PageLimit; }

  // State, read by the front ends and the tests.
  TCrawlProgress Progress() const;
  bool Running() const;  // handed-out work not yet finished and not paused
  bool CrawlStopped() const { return Stopped; }
  int ClientCount() const { return Clients; }
  int TimeoutMs() const { return Timeout; }
  int DepthLimit() const { return Admission.DepthLimit; }
  bool NoDepthLimit() const { return Admission.NoDepthLimit; }
  int FinishedNoticeCount() const { return NoticeCount; }
  const TResultRows& Results() const { return Rows; }
  TResultRows& Results() { return Rows; }  // the front end sorts these in place
  const TSortedStringList& QueueList() const { return Queue; }
  const TSortedStringList& VisitedList() const { return Visited; }
  const TSortedStringList& IndexedList() const { return Indexed; }
  const TSortedStringList& SkipExtList() const { return SkipExt; }
  const TClientSlot& Slot(int k) const { return Slots.at(k - 1); }  // k = 1..30
  const TAdmissionSettings& AdmissionSettings() const { return Admission; }
  bool TimerActive() const { return Timer1.isActive(); }

 private:
  void CreateClientPool();
  void StartRequest(const std::string& entry, TClientSlot& slot);
  void HttpCli1HeaderEnd(THttpClient& sender);
  void HttpCli1RequestDone(THttpClient& sender, std::uint64_t requestId, int errCode);
  // A completion that ended without a whole response: counted by reason, nothing listed.
  // A whole page arrived: it goes to the reader and its client takes the next request,
  // unless MaxPagesAhead pages wait to be read already.
  void ReadPage(TClientSlot& slot, const THttpClient& sender);
  // Finishes the pages read so far, in the order they arrived; returns how many.
  std::size_t FinishReadPages();
  // The reader's call: pages were read; their links are handed out.
  void PagesRead();
  // Waits for the reader and finishes every page it was given: a control step (Start,
  // Stop/Pause) then meets the state every arrived page has left, as if read at arrival.
  void FinishAllPages();
  void FinishPage(TPageDone& done);
  void ProcessPage(const TPendingPage& page, const TPageDone& done);
  // The link rules as they stand, made once after each change; pages read with older ones
  // have their links tested again here.
  const std::shared_ptr<const TLinkRules>& CurrentLinkRules();
  // Moves the links admitted for one page into the queue within the limits.
  void QueueAdmittedLinks();
  // The page limit was reached: nothing more is requested or listed.
  void EndAtPageLimit();
  bool RedirectStaysOnSite(const std::string& target) const;
  void HttpCli1StateChange(THttpClient& sender);
  // Never 0 at hand-out: 0 marks a slot that was never used.
  std::uint32_t HandOutTick() const;
  // The last steps of a completion: free the slot, hand out work, detect the end of the crawl.
  void FreeSlotAndDispatch(TClientSlot& slot);
  void ReportEndOfCrawl();
  void ReportProgress(TProgressCause cause);
  void FillProgress(TCrawlProgress& progress) const;
  bool AnyClientActive() const;
  void DropRefetchesAtFront();
  TClientSlot* SlotOf(const THttpClient& sender);
  // Aborts every request still in flight and makes its completion change nothing.
  void DiscardRequestsInFlight();
  // Search-engine rules at hand-out and at completion (CrawlEngineRules.cpp).
  enum class THandOut { Start, Drop, Later };
  THandOut CheckHandOut(const std::string& entry);
  void ResetSearchEngineRules();
  void RobotsReleased(std::vector<std::string> entries);
  void NoteStartLeftOutByRobots(std::string_view url);
  bool WorkWaiting() const;
  void WakeAfter(std::uint32_t ms);
  // A 429 or 503 answer: the slot's entry waits for its retry. False when its retries are
  // used up.
  bool ScheduleRetry(const THttpClient& sender, const TClientSlot& slot);
  bool RetriesBusyAnswer(const THttpClient& sender) const;  // 429 or 503, retries on
  // Lists the page when the listing test lets it; returns a link the test adds to the page's
  // own (a canonical URL that is another page), empty when none.
  std::string ListPage(const TPendingPage& pending, const TPageFacts& facts);
  // Admits one link as a link of the page at pageUrl and depth (into Admitted).
  void AdmitLink(std::string link, std::string_view pageUrl, int depth, std::string_view baseHref);
  // A redirect of a page is followed only on the site (http or https) and, with robots.txt
  // obeyed, to a URL its host's rules are known to allow.
  bool RedirectTargetAllowed(const std::string& target) const;
  // A refused redirect whose target is on the site: the target is queued as a link of the
  // page. False when the target is off the site or unusable (a failed request then).
  bool AdmitRefusedRedirect(const THttpClient& sender, const TClientSlot& slot);

  TCrawlObserver& Observer;
  TCrawlServices Services;
  std::array<TClientSlot, MaxClientSlots> Slots;
  int Clients = ClientCountRange.Default;
  int Timeout = TimeoutSecondsRange.Default * 1000;
  bool Stopped = false;
  bool CrawlRunning = false;
  int NoticeCount = 0;
  std::size_t PageLimit = DefaultMaxPages;
  TSortedStringList Queue, Visited, Indexed, SkipExt;
  TSortedStringList Requeued;  // entries put back by a pause: fetched again even when visited
  TBodyBufferPool BodyBuffers;  // large page bodies' storage between pages
  TSortedStringList Admitted;  // the links of one page that passed admission
  TAdmissionSettings Admission;
  TCrawlSettings CrawlFields;  // the Site Map tab as the last Start took it over
  TResultRows Rows;
  TCrawlProgress LastReport;        // its URL, client state and counts are kept up to date
  std::uint32_t CrawlStartTick = 0;  // of the last fresh Start
  std::unique_ptr<TPageReader> Reader;
  std::uint64_t LastReadingTicket = 0;
  std::deque<TPendingPage> PendingPages;  // in the order given to the reader
  // Pages that may wait for the reader while their clients fetch on; beyond them a client
  // waits for its page, which bounds the bodies held.
  static constexpr std::size_t MaxPagesAhead = 4;
  TPageStoragePool PageStorage;
  std::shared_ptr<const TLinkRules> LinkRules;  // null: Admission or SkipExt changed since
  bool FinishingPages = false;
  THttpSettings Http;  // as the last Start applied them; the robots.txt clients use them too
  TRobotsGate Robots;
  THostPacer Pacer;
  TRetryQueue Retries;
  QTimer Timer1;
  QTimer WakeTimer;  // single shot: the next pause or retry that ends
};
