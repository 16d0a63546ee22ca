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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/BodyBufferPool.h"
#include "crawl/ClientSlot.h"
#include "crawl/CrawlQueue.h"
#include "crawl/CrawlLimits.h"
#include "crawl/CrawlObserver.h"
#include "crawl/CrawlRecorder.h"
#include "crawl/CrawlTick.h"
#include "crawl/HostPacer.h"
#include "crawl/SiteOrigin.h"
#include "crawl/HostTable.h"
#include "crawl/HttpClient.h"
#include "crawl/HttpLogin.h"
#include "crawl/PageReader.h"
#include "crawl/PageRenderer.h"
#include "crawl/PageStoragePool.h"
#include "crawl/RobotsGate.h"
#include "crawl/SearchEngineRules.h"
#include "discovery/LinkAdmission.h"
#include "output/LastmodRule.h"
#include "output/PageExtras.h"
#include "output/ResultRows.h"
#include "text/StringLists.h"

// Limits that no normal site reaches; they bound a crawler trap.
constexpr std::size_t QueuePerPageLimit = 10;      // the queue holds at most this times the page limit
// A crawl makes at most this times the page limit requests, so that pages that are never
// listed (a noindex calendar, an endless chain of canonical links) still end it.
constexpr std::size_t RequestsPerPageLimit = 10;
constexpr std::size_t MaxUrlBytes = 4096;          // longer links are not admitted

// What the engine keeps of a page's response while the page is read: the listing test
// and the row need it after the client has moved on.
struct TPageAnswer {
  std::string FinalUrl;  // empty: the requested URL answered
  int Status = 0;
  std::vector<std::string> RobotsTags;  // every X-Robots-Tag value
  std::string LastModified;
  std::string ETag;  // kept only when a recorder takes it
  std::string ContentType;
  std::int64_t Bytes = 0;                  // of the body received
  std::optional<std::int64_t> ResponseMs;  // from the request sent to its end
};

// A page handed to the reader and not yet finished.
struct TPendingPage {
  std::uint64_t Ticket = 0;
  TQueueEntry Entry;
  TPageAnswer Answer;
  TClientSlot* HeldSlot = nullptr;  // the client waits for this page (the reader was far behind)
  std::optional<TStoredPage> Stored;  // what earlier runs found of the URL (with a recorder)
  std::vector<std::string> LinkHeaders;  // its Link header values, when language versions are gathered
};

// Connection settings of the Settings tab, applied to all 30 clients at every fresh Start.
struct THttpSettings {
  std::string Agent = "Mozilla/3.0 (compatible)";
  bool UseProxy = false;
  std::string Proxy;
  std::string ProxyPort = "80";
  std::string ProxyUsername;
  std::string ProxyPassword;
  // Trusted certificate authorities for https (TrustedCertificates.h); empty: the system's.
  std::string CaFile;
  std::string CaPath;
  // User, password, header fields and cookies of a site behind a login (HttpLogin.h); its
  // origin is the starting URL's, set by Start. Null: none.
  std::shared_ptr<const THttpLogin> Login;
};

// What the engine is built from besides its settings: the client of each slot, the clock
// of the watchdog and the reader of the pages. What is left empty is filled with the
// standard ones (StandardServices.h).
struct TCrawlServices {
  THttpClientFactory MakeClient;
  TTickClock Clock;
  TPageReaderFactory MakeReader;
  // The browser engine for --render-js; none: every page is read as fetched.
  TPageRendererFactory MakeRenderer;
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
  bool FoldCase = false;     // URLs that differ only in letter case are one page
  TLastmodSource Lastmod = TLastmodSource::Header;  // where the rows' lastmod comes from
  // The scope by pattern (UrlScope.h; the front ends check that the patterns compile), the
  // query parameters left out of every URL (QueryStrip.h), nofollow obeyed, and links that
  // log out left alone (a crawl with a login).
  std::vector<std::string> Include, Exclude;
  std::string StripQuery;
  bool RespectNofollow = false;
  bool SkipLogoutLinks = false;
  TRenderSettings Render;    // which pages a browser engine renders, and its bounds
};

// A page read whose facts wait for its rendering (CrawlEngineRender.cpp).
struct TRenderWait {
  TPendingPage Page;
  TPageDone Read;  // what its HTML gave: the crawl goes on with it when the rendering fails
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
  // A fresh Start that goes on with a stored run: seed's queue, visited URLs and rows take
  // the place of the starting URL alone.
  void Resume(const TCrawlSettings& crawl, const THttpSettings& http, const TCrawlSeed& seed);
  // The crawl's work is told to recorder from now on (null: nothing is recorded). It must
  // outlive the engine or be unset first.
  void SetRecorder(TCrawlRecorder* recorder) { Recorder = recorder; }

  // For each host whose robots.txt could not be read, the words the user is told.
  const std::vector<std::string>& RobotsMessages() const { return Robots.Messages(); }
  // "render failed: ..." for the pages whose rendering failed (the first MaxRenderMessages).
  const std::vector<std::string>& RenderMessages() const { return RenderFailures; }
  static constexpr std::size_t MaxRenderMessages = 100;
  // The renderer of the crawl, once a Start asked for one; for the tests.
  TPageRenderer* PageRenderer() { return Renderer.get(); }
  // The starting URL of the last Start.
  const std::string& CrawlStartingUrl() const { return CrawlFields.StartingUrl; }

  // Take effect at once. Out-of-range values count as the nearest bound (CrawlLimits.h).
  void SetTimeoutSeconds(int seconds);
  void SetClientCount(int count);
  // The most rows a crawl lists; the queue holds at most QueuePerPageLimit times as many
  // entries, and at most RequestsPerPageLimit times as many requests are made. Read at
  // every completion and hand-out.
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
  const TResultRows& Results() const { return Rows; }
  TResultRows& Results() { return Rows; }  // tests add rows through it; the front ends only read
  const TCrawlQueue& QueueList() const { return Queue; }
  const TSortedStringList& VisitedList() const { return Visited; }
  const TSortedStringList& IndexedList() const { return Indexed; }
  // "scheme://host[:port]/" of the one origin the site map lists (TSiteOrigin).
  const std::string& SiteOriginRoot() const { return SiteOrigin.Root(); }
  // Gives a client the user agent, proxy and trusted certificates of a crawl.
  static void ApplyHttpSettings(THttpClient& client, const THttpSettings& http);
  // With a recorder: the pages listed whose fingerprint differs from an earlier run's, and
  // the URLs robots.txt left out, in this crawl.
  const TSortedStringList& ChangedList() const { return ChangedUrls; }
  const TSortedStringList& RobotsLeftOutList() const { return RobotsLeftOut; }
  // The language versions and images of the listed pages as the XML site map writes them
  // (none when the last Start asked for neither), and what was left out of them and why.
  // Valid until the next crawl event.
  const TSitemapExtras* SitemapExtras();
  const std::vector<std::string>& SitemapExtrasProblems();

 private:
  // The tests' view of the slots, the timers and the lists no front end needs.
  friend class TCrawlEngineProbe;

  void ApplyHttpSettings(const THttpSettings& http);
  void ClearResults();
  void StartSiteCrawl(bool fresh);
  bool DispatchQueue();
  int CountActiveClients() const;
  void AbortStalledRequests();
  // The once-a-second timer's work: the active-client count and the watchdog.
  void Timer1Timer();
  // The wake timer's work: retries whose time has come and requests that waited for the
  // pause of their host are handed out.
  void ResumeWaitingRequests();
  void CreateClientPool();
  void StartRequest(const TQueueEntry& entry, TClientSlot& slot);
  void HttpCli1HeaderEnd(THttpClient& sender);
  void HttpCli1RequestDone(THttpClient& sender, std::uint64_t requestId, THttpFailure failure);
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
  // Rendering (CrawlEngineRender.cpp). Whether the page's facts wait for its rendering.
  bool WantsRendering(const TPageFacts& facts);
  void PrepareRenderer();
  void QueueRendering(TPendingPage page, TPageDone& read);
  void StartRenderings();
  void PageRendered(TRenderResult result);
  bool RenderMayFetch(std::string_view url) const;
  // Ends every rendering; with requeue their entries are queued again (a pause).
  void EndRenderings(bool requeue);
  // The link rules as they stand, made once after each change; pages read with older ones
  // have their links tested again here.
  const std::shared_ptr<const TLinkRules>& CurrentLinkRules();
  // Moves the links admitted for one page into the queue at depth, within the limits.
  // A link too long is settled as met on fromPage.
  void QueueAdmittedLinks(int depth, std::string_view fromPage = {});
  // The page limit was reached: nothing more is requested or listed.
  void EndAtPageLimit();
  // The request limit was reached: nothing more is requested; the requests on their way
  // still list their pages.
  void EndAtRequestLimit();
  // Empties the queue and the entries waiting for a retry or a held host; how many there were.
  std::size_t DropWaitingEntries();
  bool RedirectStaysOnSite(const std::string& target) const;
  void HttpCli1StateChange(THttpClient& sender);
  // Never 0: 0 marks a crawl that never started and a slot never handed out.
  std::uint32_t HandOutTick() const;
  // The last steps of a completion: release the slot and, unless paused, hand out work and
  // detect the end of the crawl.
  void FreeSlotAndDispatch(TClientSlot& slot);
  void ReportEndOfCrawl();
  void ReportProgress(TProgressCause cause);
  void FillProgress(TCrawlProgress& progress) const;
  bool AnyClientActive() const;
  void DropRefetchesAtFront();
  TClientSlot* SlotOf(const THttpClient& sender);
  // Aborts every request still in flight and makes its completion change nothing; returns
  // how many requests the slots waited for.
  std::size_t DiscardRequestsInFlight();
  // Search-engine rules at hand-out and at completion (CrawlEngineRules.cpp).
  enum class THandOut { Start, Drop, Later };
  THandOut CheckHandOut(const TQueueEntry& entry);
  void ResetSearchEngineRules();
  void RobotsReleased(std::vector<TQueueEntry> entries);
  void NoteStartLeftOutByRobots(std::string_view url);
  bool WorkWaiting() const;
  void WakeAfter(std::uint32_t ms);
  // A 429 or 503 answer: the slot's entry waits for its retry; with Retry-After every request
  // to its host waits as long. False when its retries are used up.
  bool ScheduleRetry(const THttpClient& sender, const TClientSlot& slot);
  bool RetriesBusyAnswer(const THttpClient& sender) const;  // 429 or 503, retries on
  // Lists the page when the listing test lets it; returns a link the test adds to the page's
  // own (a canonical URL that is another page), empty when none.
  // With a record, notes the listing decision there.
  // settled gets the verdict, its target and the row's lastmod.
  std::string ListPage(const TPendingPage& pending, const TPageFacts& facts, TUrlFacts& settled,
                       TPageRecord* record = nullptr);
  // Counts a page the listing test left out, by its reason (nothing for Listed).
  void CountNotListed(TListingReason reason);
  // What the recorder is told of a page that was read, before its listing and links.
  TPageRecord PageRecordOf(const TPendingPage& page, const TPageDone& done) const;
  // Re-crawls (CrawlEngineRecrawl.cpp). Recalls what earlier runs found of the entry's URL
  // and asks the server to answer 304 when it has not changed since.
  void PrepareConditionalRequest(const TQueueEntry& entry, TClientSlot& slot);
  // A 304 for a page read before: its stored title, listing decision and links stand, and
  // its links are queued as if it had been read. False when nothing of it is stored.
  bool ApplyNotModified(TClientSlot& slot, const THttpClient& sender);
  std::optional<TStoredPage>& StoredOf(const TClientSlot& slot) {
    return SlotStored[static_cast<std::size_t>(&slot - Slots.data())];
  }
  // The slot's request was asked conditionally: its URL's page was read before.
  bool AskedConditionally(const TClientSlot& slot) {
    const std::optional<TStoredPage>& stored = StoredOf(slot);
    return stored && stored->HasText && !stored->Fingerprint.empty() && StoredExtrasSuffice(*stored);
  }
  // The row's lastmod under the crawl's lastmod rule, and whether the page changed since an
  // earlier run read it.
  struct TPageDating {
    std::optional<std::int64_t> Lastmod;
    bool Changed = false;
  };
  TPageDating DatePage(const TPendingPage& page, const TPageFacts& facts) const;
  // A fresh Start fills its lists from this seed in place of the starting URL alone.
  void PlantSeed(const TCrawlSeed& seed, const std::string& startUrl);
  // Admits one link as a link of the page at pageUrl and depth (into Admitted).
  void AdmitLink(std::string link, std::string_view pageUrl, int depth, std::string_view baseHref);
  // A redirect of a page is followed only on the site (http or https) and, with robots.txt
  // obeyed, to a URL its host's rules are known to allow.
  bool RedirectTargetAllowed(const std::string& target) const;
  // A refused redirect whose target is on the site: the target is queued as a link of the
  // page. False when the target is off the site or unusable (a failed request then).
  // queuedTarget gets the target queued.
  bool AdmitRefusedRedirect(const THttpClient& sender, const TClientSlot& slot, std::string* queuedTarget = nullptr);

  TCrawlObserver& Observer;
  TCrawlRecorder* Recorder = nullptr;
  const TCrawlSeed* PendingSeed = nullptr;  // set by Resume for the fresh Start it makes
  TCrawlServices Services;
  // Shared by every client of the pool: the client count is its connection limit, the
  // time-out its time to connect.
  std::shared_ptr<THttpPoolSettings> HttpPool = std::make_shared<THttpPoolSettings>();
  std::array<TClientSlot, MaxClientSlots> Slots;
  int Clients = ClientCountRange.Default;
  int Timeout = TimeoutSecondsRange.Default * 1000;
  bool Stopped = false;
  bool CrawlRunning = false;
  int NoticeCount = 0;
  std::size_t PageLimit = DefaultMaxPages;
  // URLs compare exactly unless the crawl folds letter case; extensions never do.
  TCrawlQueue Queue;
  TSortedStringList Visited{TLetterCase::Exact}, Indexed{TLetterCase::Exact}, SkipExt;
  TCrawlQueue Requeued;  // entries put back by a pause: fetched again even when visited
  std::size_t RequestsMade = 0;  // requests handed out since the last fresh Start
  TBodyBufferPool BodyBuffers;  // large page bodies' storage between pages
  TSortedStringList Admitted{TLetterCase::Exact};  // the URLs of one page's links that passed admission
  TAdmissionSettings Admission;
  TCrawlSettings CrawlFields;  // the Site Map tab as the last Start took it over
  TSiteOrigin SiteOrigin;  // the one origin the site map lists
  TResultRows Rows;
  // Of the request each slot waits for: what earlier runs found of its URL.
  std::array<std::optional<TStoredPage>, MaxClientSlots> SlotStored;
  TSortedStringList ChangedUrls{TLetterCase::Exact}, RobotsLeftOut{TLetterCase::Exact};
  TSortedStringList LogoutLinks{TLetterCase::Exact};  // links left alone: they would log out
  TStringList LogoutFound;  // of one page, on the engine's thread
  void NoteLogoutLinks(const TStringList& links);
  // What the crawl settled of each URL it met (CrawlEngineFacts.cpp).
  // The facts of a response as the slot's request ended: URL, final URL, status, depth,
  // content type, size and time.
  TUrlFacts ResponseFacts(const TClientSlot& slot, const THttpClient& sender) const;
  // Milliseconds from the slot's request going out to its end (now); none when unknown.
  std::optional<std::int64_t> ResponseMsOf(const TClientSlot& slot, const THttpClient& sender) const;
  // Tells the front end and the recorder.
  void SettleUrl(const TUrlFacts& facts);
  // A URL left out unrequested, met on the page referrer: told once a crawl, unless visited.
  void SettleLeftOut(const std::string& url, TUrlVerdict verdict, int depth, std::string_view referrer);
  // The links of a page the reader found kept out by the filter or the depth limit: settled,
  // and noted in the page's record.
  void SettleLeftOutLinks(const TCandidateDetails& details, int pageDepth, std::string_view pageUrl,
                          TPageRecord* record);
  // The queue's entries that a limit dropped, before they go.
  void SettleNotReached();
  // The facts of a page handed to the reader, as its response left them.
  static TUrlFacts PageFactsOf(const TPendingPage& page);
  // The text of each recorded link, when the reader gathered them.
  static void RecordLinkTexts(const TPageDone& done, TPageRecord& record);
  // An entry robots.txt left out (failure: its host's robots.txt request failed).
  void SettleRobotsLeftOut(const TQueueEntry& entry, THttpFailure failure);
  // The verdict of a page read, from its listing decision.
  static TUrlVerdict VerdictOf(TListingReason reason);
  TSortedStringList LeftOutSeen{TLetterCase::Exact};  // the URLs left out and settled so far
  // Of the listed pages, when the crawl gathers them (CrawlEngineExtras.cpp).
  // The extras of a page just listed, as the recorder keeps them (none when the run lists none).
  TRecordedExtras RecordPageExtras(const std::string& listedUrl, const TPendingPage& page, const TPageFacts& facts);
  // A page listed from what an earlier fetch recorded (a 304, a resumed run's rows).
  void KeepRecordedExtras(const std::string& listedUrl, const TRecordedExtras& recorded);
  // What this run lists of a page the recorder holds; none when it lists no extras.
  TRecordedExtras RecordedExtrasOf(const std::string& listedUrl) const;
  // The stored extras are all this run's site map needs of the page.
  bool StoredExtrasSuffice(const TStoredPage& stored) const;
  void ClearPageExtras();
  TSitemapExtras Extras;                    // as the pages declare them
  std::vector<std::string> ExtrasProblems;  // met while reading them
  TSitemapExtras Settled;                   // as the site map writes them
  std::vector<std::string> SettledProblems;
  bool ExtrasSettled = true;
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
  THostTable Hosts;  // one record per host: robots.txt, pacing, back-off
  TRobotsGate Robots;
  THostPacer Pacer;
  TRetryQueue Retries;
  std::unique_ptr<TPageRenderer> Renderer;
  TRenderSettings RendererMadeWith;  // the settings Renderer was made with
  std::deque<TRenderWait> RenderQueue;             // read, waiting for a free renderer
  std::map<std::uint64_t, TRenderWait> Rendering;  // being rendered, by ticket
  TPageReading RenderedReading;  // reads the rendered DOM, on the engine's thread
  std::vector<std::string> RenderFailures;
  QTimer Timer1;
  QTimer WakeTimer;  // single shot: the next pause or retry that ends
};
