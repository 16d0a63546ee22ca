#pragma once
// The crawl store: one SQLite file per site holding the crawl runs, every URL met with its
// facts, the links between pages (as ids), and the current run's queue, visited set and
// listed rows, so that a killed crawl can be resumed and a later crawl compares against the
// last. No page bodies and no passwords are stored.
//
// Writes go into one open transaction committed in batches (CommitIfDue: at most one
// second or BatchPages pages apart), so a kill loses at most the last batch. A write that
// fails (disk full, I/O error) switches the store off: the crawl goes on without it, and
// the last committed state stays as it was.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/CrawlRecorder.h"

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
  static constexpr int SchemaVersion = 1;
  static constexpr std::size_t BatchPages = 1000;
  static constexpr std::int64_t BatchMs = 1000;

  struct TOptions {
    // Seconds since 1970, for the runs' and the URLs' times; the system clock when empty.
    std::function<std::int64_t()> NowUnix;
    // Milliseconds of a steady clock, for the batches; the steady clock when empty.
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

  // Commits the open batch when it is a second old or holds BatchPages pages.
  void CommitIfDue();
  // Commits the open batch now (Ctrl+C, closing the window).
  void Commit();

  // TCrawlRecorder
  void EntryQueued(const TQueueEntry& entry) override;
  void UrlVisited(std::string_view url) override;
  void EntryFinished(const TPageRecord& page) override;
  void RowListed(const TResultRow& row) override;
  void RunEnded(TRunOutcome outcome) override;
  std::optional<TStoredPage> RecallPage(std::string_view url) override;

 private:
  TCrawlStore(std::string path, TOptions options, std::unique_ptr<TSqliteDatabase> db, int lockFd);
  struct TStatements;
  // Runs work inside the open batch (begun when none is); a failure switches the store off.
  template <typename Work>
  void Write(Work&& work);
  void SwitchOff(const std::string& problem);
  std::int64_t UrlId(std::string_view url);  // made when the URL is new
  std::optional<TStoredRun> ReadRun(TSqliteStatement& query);

  std::string FilePath;
  TOptions Options;
  std::unique_ptr<TSqliteDatabase> Db;
  std::unique_ptr<TStatements> Sql;
  int LockFd = -1;
  std::int64_t RunId = 0;
  std::int64_t RunStarted = 0;
  std::int64_t ListedCount = 0;  // of the current run: the next row's place
  bool InBatch = false;
  std::int64_t BatchStartMs = 0;
  std::size_t BatchPageCount = 0;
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
