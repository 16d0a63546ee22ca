#pragma once
// The crawl store: one SQLite file per site holding the crawl runs, every URL met with its
// facts, the links between pages (as ids), and the current run's queue, visited set and
// listed rows, so that a killed crawl can be resumed and a later crawl compares against the
// last. No page bodies and no passwords are stored.
//
// What a run records is written by a thread of the store's own, so the crawl never waits
// for the disk: the recorder's calls only hand their facts over. The writes go into one
// open transaction committed in batches (at most one second or BatchPages pages apart; the
// crawl waits when the pages handed over and not yet committed would make more), so a kill
// loses at most the last batch. A write that fails (disk full, I/O error) switches the store
// off: the crawl goes on without it, and the last committed state stays as it was.
// Everything but the writer's work happens on the thread that opened the store.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "crawl/CrawlRecorder.h"
#include "store/UrlIdTable.h"

class TSqliteDatabase;
class TSqliteStatement;

// The settings of a run that decide its set of pages, by option name ("--depth" → "3").
using TRunSettings = std::map<std::string, std::string>;

// A run as the store holds it.
struct TStoredRun {
  std::int64_t Id = 0;
  std::string StartingUrl;
  TRunSettings Settings;
  std::int64_t Started = 0;              // seconds since 1970
  std::optional<std::int64_t> Ended;     // none: unfinished
  std::optional<TRunOutcome> Outcome;
  std::size_t Listed = 0;                // rows listed so far
  std::size_t Queued = 0;                // entries not yet finished
};

// A row listed by a run, with what the store knows of its URL now.
struct TListedPage {
  std::string Url;
  std::string Title;
  std::optional<std::int64_t> LastModified;  // the row's lastmod as listed
  TRecordedExtras Extras;                    // the page's, as listed
};

// Why a store could not be opened.
enum class TStoreProblem {
  None,
  NotADatabase,  // not SQLite
  Corrupt,       // PRAGMA quick_check failed
  NewerSchema,   // written by a newer version of the program
  ReadOnly,      // the file or its folder cannot be written
  Locked,        // another running crawl holds it (HolderPid says which)
  Other,         // could not be created or opened
};

struct TStoreOpenResult;

class TCrawlStore final : public TCrawlRecorder {
 public:
  static constexpr int SchemaVersion = 4;
  static constexpr std::size_t BatchPages = 1000;
  // The writer commits this often, so the crawl seldom meets BatchPages uncommitted and waits.
  static constexpr std::size_t CommitPages = BatchPages / 2;
  static constexpr std::int64_t BatchMs = 1000;
  // The writer is woken when this many commands wait (or every 20 ms).
  static constexpr std::size_t WakeCommands = 256;

  struct TOptions {
    // Seconds since 1970, for the runs' and the URLs' times; the system clock when empty.
    std::function<std::int64_t()> NowUnix;
    // Milliseconds of a steady clock, for the batches; the steady clock when empty. Called
    // by the writer thread.
    std::function<std::int64_t()> NowMs;
    // Told once when a write failed and the store switched itself off.
    std::function<void(const std::string& problem)> OnFailure;
  };

  // Opens (or creates, mode 0600, with its folders) the store at path, upgrading an older
  // schema in place, and takes the lock that keeps other crawls out until it is closed.
  static TStoreOpenResult Open(const std::string& path, TOptions options = {});
  ~TCrawlStore() override;
  TCrawlStore(const TCrawlStore&) = delete;
  TCrawlStore& operator=(const TCrawlStore&) = delete;

  const std::string& Path() const { return FilePath; }
  // False once a write failed: every call then does nothing.
  bool Usable() const { return Db != nullptr; }

  // The last run when it is unfinished; none otherwise.
  std::optional<TStoredRun> UnfinishedRun();
  // The last complete run before the current one; none when there is none.
  std::optional<TStoredRun> PreviousCompleteRun();
  // The rows a run listed, in arrival order.
  std::vector<TListedPage> ListedPages(std::int64_t runId);

  // Starts a fresh run (an unfinished one is closed as Interrupted) and records into it.
  std::int64_t BeginRun(const std::string& startingUrl, const TRunSettings& settings);
  // Records into the stored unfinished run from now on and gives the state to resume it
  // from; none when there is none.
  std::optional<TCrawlSeed> ResumeRun();
  std::int64_t CurrentRunId() const { return RunId; }

  // Runs work with the writer's connection once everything handed over is committed, for
  // the store's parts kept in files of their own (Submissions.cpp). False when the store
  // is off or the work failed (the store then switches off).
  bool WithConnection(const std::function<void(TSqliteDatabase&)>& work);

  // Tells the front end when the writer failed; the writer commits each batch on time itself.
  void CommitIfDue();
  // Writes everything handed over and commits it now (Ctrl+C, a pause, closing the window).
  void Commit();

  // TCrawlRecorder
  void EntryQueued(const TQueueEntry& entry) override;
  void UrlVisited(std::string_view url) override;
  void EntryFinished(TPageRecord page) override;
  void RowListed(const TResultRow& row, const TRecordedExtras& extras) override;
  void UrlSettled(const TUrlFacts& facts) override;
  void RunEnded(TRunOutcome outcome) override;
  std::optional<TStoredPage> RecallPage(std::string_view url) override;

 private:
  TCrawlStore(std::string path, TOptions options, std::unique_ptr<TSqliteDatabase> db,
              std::unique_ptr<TSqliteDatabase> readDb, int lockFd);
  struct TStatements;
  struct TReadStatements;
  // What the recorder hands to the writer thread.
  struct TQueued {
    TQueueEntry Entry;
  };
  struct TVisited {
    std::string Url;
  };
  struct TFinished {
    TPageRecord Page;
    std::int64_t At = 0;  // when it was fetched
  };
  struct TListed {
    TResultRow Row;
    TRecordedExtras Extras;
  };
  struct TEnded {
    TRunOutcome Outcome;
    std::int64_t At = 0;
  };
  struct TCommitNow {};
  using TCommand = std::variant<TQueued, TVisited, TFinished, TListed, TUrlFacts, TEnded, TCommitNow>;

  // Hands a command to the writer; false when the store is off.
  bool HandOver(TCommand command, bool urgent);
  // Waits until the writer has done everything handed over (and committed, with a commit).
  void WaitForWriter();
  void WriterLoop();
  void Apply(TCommand& command);
  // Runs work inside the open batch (begun when none is); a failure stops the writer.
  template <typename Work>
  void Write(Work&& work);
  void CommitBatch();  // writer thread
  // Takes the failure the writer met, if any, and switches the store off.
  void TakeWriterFailure();
  void SwitchOff(const std::string& problem);
  void StopWriter();
  std::int64_t UrlId(std::string_view url);  // made when the URL is new (writer thread)
  void LoadUrlIds();  // when the store opens; the writer keeps the table from then on
  // RecallPage looks up every URL met so far (called when what the writer holds is committed).
  void RecallFromNowOn();
  std::optional<TStoredRun> ReadRun(TSqliteStatement& query);
  std::vector<TListedPage> ReadListed(std::int64_t runId);
  // Writes a page's row, links and end; with settled, what its request settled too.
  void ApplyFinished(const TPageRecord& page, std::int64_t now, const TUrlFacts* settled);
  void ApplySettled(const TUrlFacts& facts);
  static bool SettledWithFetch(const TPageRecord& page, const TUrlFacts& facts);
  // A URL's settled facts as parameters first to first + 6 (verdict to the settling run).
  void BindSettled(TSqliteStatement& update, int first, const TUrlFacts& facts);
  // Runs work with the writer's connection on the opener's thread; a failure switches the
  // store off and gives fallback.
  template <typename Result, typename Work>
  Result Synchronous(Result fallback, Work&& work);

  std::string FilePath;
  TOptions Options;
  std::unique_ptr<TSqliteDatabase> Db;      // the writer's, and the opener's under DbLock
  std::unique_ptr<TSqliteDatabase> ReadDb;  // the opener's, for RecallPage beside the writer
  std::unique_ptr<TStatements> Sql;
  std::unique_ptr<TReadStatements> ReadSql;
  int LockFd = -1;
  std::int64_t RunId = 0;
  std::int64_t RunStarted = 0;
  std::int64_t ListedCount = 0;  // of the current run: the next row's place
  // The id of every URL in the file, loaded when a run begins: a URL it lacks is new. The
  // writer changes it under the lock's unique hold; RecallPage reads it under a shared one.
  TUrlIdTable UrlIds;
  std::int64_t HighestId = 0;     // in the table (the writer's, under the lock)
  std::int64_t RecalledUpTo = 0;  // RecallPage looks up ids up to this (the opener's)
  std::shared_mutex UrlIdsLock;
  // The writer's batch.
  bool InBatch = false;
  std::int64_t BatchStartMs = 0;
  std::size_t BatchPageCount = 0;

  std::mutex DbLock;  // the writer's connection, between the writer and the opener
  std::mutex HandOverLock;
  std::condition_variable WriterWake, WriterDone;
  std::vector<TCommand> Pending;
  bool Urgent = false;                // a commit or the run's end waits in Pending
  std::uint64_t HandedOver = 0;       // commands, counted under HandOverLock
  std::uint64_t Done = 0;
  std::size_t UncommittedPages = 0;   // pages handed over and not yet committed
  bool Stopping = false;
  std::atomic<bool> WriterFailed{false};
  std::string WriterProblem;          // under HandOverLock
  std::thread Writer;
};

struct TStoreOpenResult {
  std::unique_ptr<TCrawlStore> Store;  // null when it could not be used
  TStoreProblem Problem = TStoreProblem::None;
  std::string Message;  // what went wrong, for "the state file could not be used: …"
  pid_t HolderPid = 0;  // Locked: the process that holds it (0 when unknown)
};

// The store of a site when no --state names one:
// $XDG_STATE_HOME/varnholt-sitemap/sites/<scheme>_<host>_<port>.sqlite (~/.local/state when
// the variable is unset or empty). Empty when the address has no host or no home is known.
std::string DefaultStatePath(std::string_view startingUrl);
// Makes the folders above a store's path that are missing (mode 0700: the state is the
// user's own); false when one could not be made.
bool MakeStateFolders(const std::string& storePath);
