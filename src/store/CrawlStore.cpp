/*
 * Keeps a crawl's runs, URLs, page facts, links and queue in one SQLite file, so that a stopped
 * run can go on and a later run can recall what an earlier fetch found. The crawl's calls become
 * commands in Pending; the writer thread applies them in order and groups them into transactions,
 * while RecallPage reads through a second connection. HandOverLock guards the command queue and
 * its counters, DbLock the writing connection, UrlIdsLock the table from URL to id. BeginRun or
 * ResumeRun must come first, as HandOver takes no command without a run. An SQLite failure
 * switches the store off and is reported once.
 */
#include "store/CrawlStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <utility>

#include "store/ExtrasBlob.h"
#include "store/LinkIds.h"
#include "store/SqliteDatabase.h"
#include "store/StateLock.h"
#include "store/StoreSchema.h"

namespace {
// A fetched page's facts (?2 to ?14), for the row of ?1.
constexpr char FetchedColumns[] =
    "UPDATE urls SET depth = ?2, status = ?3, final_url = ?4, has_text = ?5, reason = ?6, listed = ?7, title = ?8, "
    "etag = ?9, last_modified = ?10, fingerprint = ?11, last_fetched = ?12, lastmod = ?13, extras = ?14, "
    // The page changed when what a reader sees differs from the last fetch's (or it is new);
    // the right side sees the row as it was.
    "last_changed = CASE WHEN ?11 IS NOT NULL AND (fingerprint IS NOT ?11 OR last_changed IS NULL) THEN ?12 "
    "ELSE last_changed END";
}  // namespace

// Every statement the store runs, prepared once when it opens.
struct TCrawlStore::TStatements {
  // A stored verdict_target survives only when the new verdict is the same and brings no target:
  // with verdict 3 stored, another 3 without a target keeps it, a 4 clears it. Columns that may be
  // NULL are compared with IS NOT, since != against NULL gives NULL and the condition would not
  // hold.
  explicit TStatements(TSqliteDatabase& db)
      : AddUrl(db.Prepare("INSERT INTO urls(url, first_seen) VALUES(?1, ?2)")),
        AllUrls(db.Prepare("SELECT id, url FROM urls")),
        AddQueued(db.Prepare("INSERT OR IGNORE INTO queue(run_id, url_id, depth) VALUES(?1, ?2, ?3)")),
        RemoveQueued(db.Prepare("DELETE FROM queue WHERE run_id = ?1 AND url_id = ?2 AND depth = ?3")),
        AddVisited(db.Prepare("INSERT OR IGNORE INTO visited(run_id, url_id) VALUES(?1, ?2)")),
        AddListed(db.Prepare("INSERT OR REPLACE INTO listed(run_id, position, url_id, title, lastmod, extras) "
                             "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")),
        UpdateFetched(db.Prepare((std::string(FetchedColumns) + " WHERE id = ?1").c_str())),
        // The same with what the request settled (UpdateSettled's columns), in one statement.
        UpdateFetchedSettled(db.Prepare((std::string(FetchedColumns) +
                                         ", verdict = ?15, verdict_target = coalesce(?16, CASE WHEN verdict = ?15 "
                                         "THEN verdict_target END), failure = ?17, content_type = ?18, bytes = ?19, "
                                         "response_ms = ?20, settled_run = ?21 WHERE id = ?1")
                                            .c_str())),
        UpdateNotModified(db.Prepare("UPDATE urls SET depth = ?2, last_fetched = ?3, listed = ?4, "
                                     "etag = coalesce(?5, etag), last_modified = coalesce(?6, last_modified), "
                                     "extras = coalesce(?7, extras) WHERE id = ?1")),
        SetLinks(db.Prepare("INSERT OR REPLACE INTO links(from_id, to_ids, left_out_ids, link_texts) "
                            "VALUES(?1, ?2, ?3, ?4)")),
        // A URL left out unrequested is settled once a run; an entry a limit dropped only when
        // the run settled nothing else of it. The columns as BindSettled gives them, from ?2.
        UpdateSettled(db.Prepare("UPDATE urls SET verdict = ?2, verdict_target = coalesce(?3, CASE WHEN verdict = ?2 "
                                 "THEN verdict_target END), failure = ?4, content_type = ?5, bytes = ?6, "
                                 "response_ms = ?7, settled_run = ?8, depth = ?9 "
                                 "WHERE id = ?1 AND (?2 != ?10 OR settled_run IS NOT ?8)")),
        ClearLinks(db.Prepare("DELETE FROM links WHERE from_id = ?1")),
        LastRun(db.Prepare("SELECT id, starting_url, started, ended, outcome FROM runs ORDER BY id DESC LIMIT 1")),
        PreviousComplete(db.Prepare("SELECT id, starting_url, started, ended, outcome FROM runs WHERE id < ?1 AND "
                                    "outcome = 0 ORDER BY id DESC LIMIT 1")),
        RunSettings(db.Prepare("SELECT name, value FROM run_settings WHERE run_id = ?1")),
        CountListed(db.Prepare("SELECT count(*) FROM listed WHERE run_id = ?1")),
        CountQueued(db.Prepare("SELECT count(*) FROM queue WHERE run_id = ?1")),
        Listed(db.Prepare("SELECT u.url, l.title, l.lastmod, l.extras FROM listed l JOIN urls u ON u.id = l.url_id "
                          "WHERE l.run_id = ?1 ORDER BY l.position")),
        Queued(db.Prepare("SELECT u.url, q.depth FROM queue q JOIN urls u ON u.id = q.url_id WHERE q.run_id = ?1")),
        // A URL whose entry was on its way when the run stopped is not visited: it is asked again.
        Visited(db.Prepare("SELECT u.url FROM visited v JOIN urls u ON u.id = v.url_id WHERE v.run_id = ?1 AND "
                           "NOT EXISTS (SELECT 1 FROM queue q WHERE q.run_id = ?1 AND q.url_id = v.url_id AND "
                           "(u.last_fetched IS NULL OR u.last_fetched < ?2))")),
        AddRun(db.Prepare("INSERT INTO runs(starting_url, started) VALUES(?1, ?2)")),
        AddSetting(db.Prepare("INSERT OR REPLACE INTO run_settings(run_id, name, value) VALUES(?1, ?2, ?3)")),
        EndRun(db.Prepare("UPDATE runs SET ended = ?2, outcome = ?3 WHERE id = ?1")),
        // What a finished run leaves: its queue and visited set are done with; the rows of
        // runs before the one kept for comparison go.
        DropQueue(db.Prepare("DELETE FROM queue WHERE run_id <= ?1")),
        DropVisited(db.Prepare("DELETE FROM visited WHERE run_id <= ?1")),
        DropOldListed(db.Prepare("DELETE FROM listed WHERE run_id < (SELECT coalesce(max(id), ?1) FROM runs "
                                 "WHERE id < ?1 AND outcome = 0)")) {}

  // Once the writer thread runs, these are used only under DbLock: by the writer during its pass,
  // by other threads through Synchronous.
  TSqliteStatement AddUrl, AllUrls, AddQueued, RemoveQueued, AddVisited, AddListed, UpdateFetched, UpdateFetchedSettled, UpdateNotModified,
      SetLinks, UpdateSettled, ClearLinks, LastRun, PreviousComplete, RunSettings,
      CountListed, CountQueued, Listed, Queued, Visited, AddRun, AddSetting, EndRun, DropQueue, DropVisited,
      DropOldListed;
};

// The statements of the read connection: what RecallPage asks while the writer writes.
struct TCrawlStore::TReadStatements {
  // RecallPage reads the PageFacts columns by position, counted from 0 (last_fetched is 13). A
  // column put in the middle shifts the numbers after it there.
  explicit TReadStatements(TSqliteDatabase& db)
      : PageFacts(db.Prepare("SELECT id, depth, status, final_url, has_text, reason, listed, title, etag, "
                             "last_modified, fingerprint, first_seen, last_changed, last_fetched, lastmod, extras, content_type, bytes "
                             "FROM urls "
                             "WHERE id = ?1")),
        PageLinks(db.Prepare("SELECT to_ids FROM links WHERE from_id = ?1")),
        // The URLs of a list of ids (a JSON array): one statement for a page's links.
        UrlsOfIds(db.Prepare("SELECT u.id, u.url FROM json_each(?1) j JOIN urls u ON u.id = j.value")) {}
  TSqliteStatement PageFacts, PageLinks, UrlsOfIds;
  // The URLs of the ids recalled lately: pages link the same pages again and again, and a
  // re-crawl recalls every page's links. Bounded: emptied when it holds MaxCachedUrls.
  static constexpr std::size_t MaxCachedUrls = std::size_t{1} << 17;
  std::unordered_map<std::int64_t, std::string> UrlOfId;
};

namespace {

constexpr char SqliteMagic[] = "SQLite format 3";  // the first 16 bytes of every database, with its NUL

// Two clocks: the wall clock gives the times stored in the file, the steady clock measures the age
// of a batch, so setting the system time neither delays nor hastens a commit.
std::int64_t SystemNowUnix() { return static_cast<std::int64_t>(std::time(nullptr)); }
std::int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// "crawl.db" gives ".", "/crawl.db" gives "/", and "/data/crawl.db" gives "/data".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

TStoreOpenResult Refused(TStoreProblem problem, std::string message) {
  TStoreOpenResult result;
  result.Problem = problem;
  result.Message = std::move(message);
  return result;
}

// What SQLite's error means for the user.
TStoreOpenResult RefusedBySqlite(const std::string& path, const TSqliteError& error) {
  switch (error.Code) {
    case SQLITE_NOTADB: return Refused(TStoreProblem::NotADatabase, path + ": not a SQLite database");
    case SQLITE_CORRUPT: return Refused(TStoreProblem::Corrupt, path + ": the database is damaged (" + error.Message + ")");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: return Refused(TStoreProblem::ReadOnly, path + ": cannot be written (" + error.Message + ")");
    // The state lock keeps out only programs that take it. Another one, such as a database shell,
    // can still hold SQLite's own locks, and its user sees this message.
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Refused(TStoreProblem::Locked, path + ": in use by another program");
    default: return Refused(TStoreProblem::Other, path + ": " + error.Message);
  }
}

// A file that is there must start as SQLite does; an empty one becomes a new store.
bool LooksLikeSqlite(const std::string& path) {
  // Must run before SQLite opens the file: closing a descriptor drops the POSIX locks this process
  // holds on that file, and SQLite's locks are of that kind.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // SQLite says what is wrong with it
  char head[sizeof SqliteMagic] = {};
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  // Nothing read means an empty file, which passes. One with 1 to 15 bytes cannot hold the whole
  // 16-byte head and is refused, as is one whose read fails.
  return got == 0 || (got == static_cast<ssize_t>(sizeof head) && std::memcmp(head, SqliteMagic, sizeof head) == 0);
}

}  // namespace

TStoreOpenResult TCrawlStore::Open(const std::string& path, TOptions options) {
  if (!options.NowUnix) options.NowUnix = SystemNowUnix;
  if (!options.NowMs) options.NowMs = SteadyNowMs;

  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) return Refused(TStoreProblem::Other, path + ": not a regular file");
  // The file, its journal and the lock beside it must all be writable.
  if ((exists && ::access(path.c_str(), R_OK | W_OK) != 0) || ::access(FolderOf(path).c_str(), W_OK | X_OK) != 0)
    return Refused(TStoreProblem::ReadOnly, path + ": cannot be written (" + std::strerror(errno) + ")");
  if (exists && !LooksLikeSqlite(path)) return Refused(TStoreProblem::NotADatabase, path + ": not a SQLite database");
  if (!exists) {
    // Made by us with the owner's rights only; SQLite gives its journal files the same.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // EEXIST is let through: a file that appeared after the stat above is judged by the steps that
    // follow, like one that was there before.
    if (fd < 0 && errno != EEXIST) return Refused(TStoreProblem::Other, path + ": " + std::strerror(errno));
    if (fd >= 0) ::close(fd);
  }

  // Taken before SQLite touches the file. From here to the finished store, each return that
  // refuses must release it.
  TStateLock lock = TakeStateLock(path);
  if (lock.Fd < 0) {
    // A problem text means that the lock itself could not be had; without one, another process
    // holds it, and its id is shown when it is known (above 0).
    if (!lock.Problem.empty()) return Refused(TStoreProblem::ReadOnly, lock.Problem);
    TStoreOpenResult result = Refused(
        TStoreProblem::Locked,
        path + ": another crawl is using it" +
            (lock.HolderPid > 0 ? " (process " + std::to_string(lock.HolderPid) + ")" : std::string()));
    result.HolderPid = lock.HolderPid;
    return result;
  }

  TSqliteError error;
  std::unique_ptr<TSqliteDatabase> db = TSqliteDatabase::Open(path, error);
  if (!db) {
    ReleaseStateLock(lock.Fd);
    return RefusedBySqlite(path, error);
  }
  try {
    db->Execute("PRAGMA busy_timeout = 2000");
    // quick_check answers with the single text "ok" or with what it found. It runs before the
    // schema is read, so a damaged file is never upgraded.
    if (db->QueryText("PRAGMA quick_check") != "ok") {
      ReleaseStateLock(lock.Fd);
      return Refused(TStoreProblem::Corrupt, path + ": the database is damaged (its integrity check failed)");
    }
    const int version = StoredSchemaVersion(*db);
    // Checked before the journal mode and the schema are changed, so a newer program's file is
    // refused without either of these writes.
    if (version > SchemaVersion) {
      ReleaseStateLock(lock.Fd);
      return Refused(TStoreProblem::NewerSchema, path + ": written by a newer version of this program (schema " +
                                                     std::to_string(version) + "; this one reads up to " +
                                                     std::to_string(SchemaVersion) + ")");
    }
    if (db->QueryText("PRAGMA journal_mode = WAL") != "wal") {
      ReleaseStateLock(lock.Fd);
      return Refused(TStoreProblem::ReadOnly, path + ": cannot be written (no write-ahead log)");
    }
    // In WAL mode a commit stays consistent after a power loss; only the last batches may go.
    db->Execute("PRAGMA synchronous = NORMAL");
    UpgradeSchema(*db, version);
  } catch (const TSqliteFailure& failure) {
    ReleaseStateLock(lock.Fd);
    return RefusedBySqlite(path, failure.Error);
  }
  // Opened after the upgrade, because the read statements are prepared against the current tables
  // and columns.
  std::unique_ptr<TSqliteDatabase> readDb = TSqliteDatabase::Open(path, error);
  if (!readDb) {
    ReleaseStateLock(lock.Fd);
    return RefusedBySqlite(path, error);
  }
  TStoreOpenResult result;
  try {
    // When the constructor throws, no destructor of the store runs, so the lock is still ours to
    // release in the handler. Once the store exists, its destructor or SwitchOff does that.
    result.Store.reset(new TCrawlStore(path, std::move(options), std::move(db), std::move(readDb), lock.Fd));
  } catch (const TSqliteFailure& failure) {
    ReleaseStateLock(lock.Fd);
    return RefusedBySqlite(path, failure.Error);
  }
  return result;
}

TCrawlStore::TCrawlStore(std::string path, TOptions options, std::unique_ptr<TSqliteDatabase> db,
                         std::unique_ptr<TSqliteDatabase> readDb, int lockFd)
    : FilePath(std::move(path)), Options(std::move(options)), Db(std::move(db)), ReadDb(std::move(readDb)),
      LockFd(lockFd) {
  // Preparing the statements and loading the ids can throw, so the writer starts after both: a
  // joinable thread destroyed while the exception unwinds would end the program. The load also
  // needs the AllUrls statement prepared here.
  Sql = std::make_unique<TStatements>(*Db);
  ReadDb->Execute("PRAGMA busy_timeout = 2000");
  ReadSql = std::make_unique<TReadStatements>(*ReadDb);
  LoadUrlIds();
  Writer = std::thread([this] { WriterLoop(); });
  pthread_setname_np(Writer.native_handle(), "store-writer");  // for top and profilers
}

TCrawlStore::~TCrawlStore() {
  // The order matters: the last batch is committed while the writer still runs, then the thread is
  // joined, then the statements go before the connection they were prepared on, and the lock is
  // given up only when both connections are closed.
  Commit();
  StopWriter();
  ReadSql.reset();
  ReadDb.reset();
  Sql.reset();
  Db.reset();
  ReleaseStateLock(LockFd);
}

// --- the hand-over to the writer ------------------------------------------------------

bool TCrawlStore::HandOver(TCommand command, bool urgent) {
  // A failure on the writer thread is only noted there. The next call from outside takes it up
  // here, which closes the database, so the test below then returns false.
  if (WriterFailed) TakeWriterFailure();
  if (!Db || RunId == 0) return false;
  const bool page = std::holds_alternative<TFinished>(command);
  bool wake = urgent;
  {
    std::unique_lock lock(HandOverLock);
    // The pages not yet committed stay within one batch: a kill never loses more.
    if (page)
      WriterDone.wait(lock, [this] { return UncommittedPages < BatchPages || WriterFailed || Stopping; });
    Pending.push_back(std::move(command));
    // HandedOver only grows, and Done follows it when the writer has gone through the commands;
    // WaitForWriter compares the two.
    ++HandedOver;
    if (page) ++UncommittedPages;
    Urgent = Urgent || urgent;
    // The equality holds once as Pending grows past WakeCommands, so further commands do not wake
    // the writer again for the same backlog. One that misses the call still looks at the queue on
    // its next tick.
    wake = wake || Pending.size() == WakeCommands || UncommittedPages >= CommitPages;
  }
  if (wake) WriterWake.notify_one();
  return true;
}

void TCrawlStore::WaitForWriter() {
  std::unique_lock lock(HandOverLock);
  // The count is taken now, so commands handed over later by others do not prolong the wait. With
  // 12 handed over and 9 done, it returns when three more are done. Done means applied, not
  // committed: callers that need the commit hand over a command that makes one.
  const std::uint64_t ticket = HandedOver;
  WriterDone.wait(lock, [&] { return Done >= ticket || WriterFailed; });
}

void TCrawlStore::WriterLoop() {
  // Wakes at least this often, so a quiet crawl's batch is committed on time.
  constexpr auto Tick = std::chrono::milliseconds(20);
  std::vector<TCommand> work;
  for (;;) {
    bool stop = false;
    {
      std::unique_lock lock(HandOverLock);
      WriterWake.wait_for(lock, Tick, [this] { return Stopping || Urgent || Pending.size() >= WakeCommands ||
                                               UncommittedPages >= CommitPages; });
      // The swap takes the whole queue and leaves the emptied vector of the last pass in its
      // place, so the callers are held up for a moment only and not while SQLite writes.
      work.swap(Pending);
      Urgent = false;
      // Stopping alone does not end the loop: commands still queued are written first, and the
      // loop ends on the pass that finds none.
      stop = Stopping && work.empty();
    }
    if (stop) break;
    std::size_t committedPages = 0;
    {
      // Held for the whole pass, so work run through Synchronous comes between two passes and not
      // between a page and its settled facts within one.
      std::lock_guard db(DbLock);
      // A batch ends after a page (its row, links and end are written in that order, so
      // a batch never holds a page's end without the rest), or when a quiet second passed.
      auto commitIfDue = [&](bool afterPage) {
        if (!InBatch || !(Options.NowMs() - BatchStartMs >= BatchMs || (afterPage && BatchPageCount >= CommitPages)))
          return;
        const std::size_t pages = BatchPageCount;
        CommitBatch();
        if (!InBatch) committedPages += pages;
      };
      for (std::size_t at = 0; at < work.size(); ++at) {
        const std::size_t pagesBefore = BatchPageCount;
        const bool wasInBatch = InBatch;
        auto* finished = std::get_if<TFinished>(&work[at]);
        if (finished != nullptr) {
          // The engine settles a request right after its page: one row update for both.
          const TUrlFacts* settled = at + 1 < work.size() ? std::get_if<TUrlFacts>(&work[at + 1]) : nullptr;
          if (settled != nullptr && !SettledWithFetch(finished->Page, *settled)) settled = nullptr;
          ApplyFinished(finished->Page, finished->At, settled);
          if (settled != nullptr) ++at;
        } else {
          Apply(work[at]);
        }
        // An ended run or a commit request commits inside Apply, past commitIfDue, so the pages of
        // the batch it closed are counted here. A batch lost to a failure also leaves InBatch
        // false, hence the test of WriterFailed.
        if (wasInBatch && !InBatch && !WriterFailed) committedPages += pagesBefore;  // a commit asked for
        if (finished != nullptr) commitIfDue(true);
      }
      // Reached on an empty pass too: this is how a batch that has grown old is committed when no
      // further commands come.
      commitIfDue(false);
    }
    {
      std::lock_guard lock(HandOverLock);
      // Counts a page and the facts joined to it as two, as HandOver did.
      Done += work.size();
      // After a failure no commit will ever lower the count, so it is set to 0. Otherwise the
      // minimum keeps the subtraction from going below zero.
      if (WriterFailed) UncommittedPages = 0;
      else UncommittedPages -= std::min(UncommittedPages, committedPages);
    }
    WriterDone.notify_all();
    work.clear();
  }
}

void TCrawlStore::StopWriter() {
  // Makes a second call harmless: SwitchOff may have joined the thread before the destructor comes
  // here.
  if (!Writer.joinable()) return;
  {
    std::lock_guard lock(HandOverLock);
    Stopping = true;
  }
  WriterWake.notify_one();
  // Frees a caller that waits in HandOver for room in the batch; Stopping is one of the things it
  // waits for.
  WriterDone.notify_all();
  Writer.join();
}

template <typename Work>
void TCrawlStore::Write(Work&& work) {
  // Runs one piece of work inside the open batch, opening one when there is none. After the first
  // failure the rest of the commands fall through here unwritten, so nothing is looked up in the
  // emptied id table, where stored URLs would seem new.
  if (WriterFailed) return;
  try {
    if (!InBatch) {
      Db->Execute("BEGIN");
      InBatch = true;
      BatchStartMs = Options.NowMs();
      BatchPageCount = 0;
    }
    work();
  } catch (const TSqliteFailure& failure) {
    // What was committed stays; the open batch goes.
    try {
      if (InBatch) Db->Execute("ROLLBACK");
    } catch (const TSqliteFailure&) {
    }
    InBatch = false;
    {
      std::unique_lock lock(UrlIdsLock);
      UrlIds.Clear();  // the ids of the batch are gone with it
    }
    {
      std::lock_guard lock(HandOverLock);
      WriterProblem = failure.Error.Message;
    }
    // Set last, after the rollback and the message, so whoever sees the flag finds the reason in
    // WriterProblem. SwitchOff is not called here: it joins this very thread.
    WriterFailed = true;
  }
}

void TCrawlStore::CommitBatch() {
  if (!InBatch || WriterFailed) return;
  // Goes through Write for its error handling: a COMMIT that fails is rolled back and noted like
  // any other statement. InBatch is true here, so Write opens no new batch.
  Write([this] {
    Db->Execute("COMMIT");
    InBatch = false;
  });
}

void TCrawlStore::TakeWriterFailure() {
  std::string problem;
  {
    std::lock_guard lock(HandOverLock);
    problem = WriterProblem;
  }
  SwitchOff(problem);
}

void TCrawlStore::SwitchOff(const std::string& problem) {
  if (!Db) return;
  // The join comes before DbLock is taken: the writer needs that lock to finish its pass, and
  // holding it here would leave both threads waiting.
  StopWriter();
  {
    std::lock_guard db(DbLock);
    try {
      if (InBatch) Db->Execute("ROLLBACK");
    } catch (const TSqliteFailure&) {
    }
    InBatch = false;
    ReadSql.reset();
    ReadDb.reset();
    Sql.reset();
    Db.reset();
  }
  ReleaseStateLock(LockFd);
  // With the database gone and the lock given up, the object stays usable: HandOver and RecallPage
  // test Db and do nothing, and Synchronous returns its fallback.
  LockFd = -1;
  if (Options.OnFailure) Options.OnFailure(FilePath + ": " + problem);
}

void TCrawlStore::CommitIfDue() {
  // The writer times its own commits; what is left for the caller's thread is to take up a failure
  // noted there.
  if (WriterFailed) TakeWriterFailure();
}

void TCrawlStore::Commit() {
  // False means that there is no run or the store is off. Otherwise the writer commits on reaching
  // this command, and as commands keep their order, everything handed over before it is in the
  // file when the wait ends.
  if (!HandOver(TCommitNow{}, true)) return;
  WaitForWriter();
  if (WriterFailed) TakeWriterFailure();
}

// --- the writer's work ---------------------------------------------------------------

void TCrawlStore::Apply(TCommand& command) {
  std::visit(
      [this](auto& what) {
        using T = std::decay_t<decltype(what)>;
        if constexpr (std::is_same_v<T, TQueued>) {
          Write([&] {
            Sql->AddQueued.Bind(1, RunId).Bind(2, UrlId(what.Entry.Url)).Bind(3, std::int64_t{what.Entry.Depth}).Run();
          });
        } else if constexpr (std::is_same_v<T, TVisited>) {
          Write([&] { Sql->AddVisited.Bind(1, RunId).Bind(2, UrlId(what.Url)).Run(); });
        } else if constexpr (std::is_same_v<T, TFinished>) {
          ApplyFinished(what.Page, what.At, nullptr);
        } else if constexpr (std::is_same_v<T, TUrlFacts>) {
          ApplySettled(what);
        } else if constexpr (std::is_same_v<T, TListed>) {
          Write([&] {
            const TResultRow& row = what.Row;
            // ListedCount is the row's position and grows only after the insert has worked, so the
            // positions run from 0 without gaps in the order in which the rows were handed over.
            Sql->AddListed.Bind(1, RunId).Bind(2, ListedCount).Bind(3, UrlId(row.Url)).Bind(4, row.Title);
            Sql->AddListed.Bind(5, row.LastModified).BindBlob(6, PackExtras(what.Extras)).Run();
            ++ListedCount;
          });
        } else if constexpr (std::is_same_v<T, TEnded>) {
          Write([&] {
            Sql->EndRun.Bind(1, RunId).Bind(2, what.At).Bind(3, static_cast<std::int64_t>(what.Outcome)).Run();
            // Any other outcome keeps the queue and the visited set, which ResumeRun needs to go
            // on with the run.
            if (what.Outcome == TRunOutcome::Complete) {
              Sql->DropQueue.Bind(1, RunId).Run();
              Sql->DropVisited.Bind(1, RunId).Run();
              // With complete runs 3 and 5, an interrupted 6 and this run 7, the newest complete
              // one before it is 5: rows of runs below 5 go, those of 5, 6 and 7 stay. With no
              // complete run before it, the limit is 7 itself and the rows of earlier runs go.
              Sql->DropOldListed.Bind(1, RunId).Run();
            }
          });
          CommitBatch();
        } else {
          CommitBatch();
        }
      },
      command);
}

// The table holds every URL of the file, so one it lacks is new. Only the writer changes it;
// RecallPage reads it beside the writer under the shared lock.
std::int64_t TCrawlStore::UrlId(std::string_view url) {
  // Find needs no lock, as this thread is the only one that changes the table while the writer
  // runs; Add below takes the lock because RecallPage may be reading.
  if (const std::optional<std::int64_t> known = UrlIds.Find(url)) return *known;
  Sql->AddUrl.Bind(1, url).Bind(2, RunStarted).Run();
  const std::int64_t id = Db->LastInsertId();
  std::unique_lock lock(UrlIdsLock);
  // Throwing lets Write roll the batch back, so the row just inserted does not stay in the file
  // without its entry in the table.
  if (!UrlIds.Add(url, id)) throw TSqliteFailure{{SQLITE_FULL, "the state file holds as many URLs as it can"}};
  HighestId = id;
  return id;
}

// One pass over the URLs when a run begins, so the run's links need no lookups.
void TCrawlStore::LoadUrlIds() {
  std::unique_lock lock(UrlIdsLock);
  UrlIds.Clear();
  HighestId = 0;
  TSqliteStatement& all = Sql->AllUrls;
  while (all.Step()) {
    const std::int64_t id = all.Int(0);
    if (!UrlIds.Add(all.Text(1), id))
      throw TSqliteFailure{{SQLITE_FULL, "the state file holds more URLs than can be kept in memory"}};
    // The statement asks for no order, so the highest id is worked out and not taken from the last
    // row.
    HighestId = std::max(HighestId, id);
  }
  all.Reset();
  RecalledUpTo = HighestId;
}

// A URL left out unrequested is settled once a run, and an entry a limit dropped only when
// the run settled nothing else of it: that needs the row's last verdict, so it stays apart.
bool TCrawlStore::SettledWithFetch(const TPageRecord& page, const TUrlFacts& facts) {
  // A page that was not modified takes an update without the settled columns. The address must
  // match because the joined update writes a single row, the page's own.
  return !page.NotModified && facts.Verdict != TUrlVerdict::NotReached && facts.Url == page.Entry.Url;
}

void TCrawlStore::BindSettled(TSqliteStatement& update, int first, const TUrlFacts& facts) {
  // Fills seven parameters in a row, starting at first: verdict, target, failure, content type,
  // bytes, response time, run. From 15 they are ?15 to ?21 of UpdateFetchedSettled, from 2 they
  // are ?2 to ?8 of UpdateSettled; both statements must keep this order. An empty target is bound
  // as NULL, which is what lets coalesce fall back on the stored one.
  update.Bind(first, static_cast<std::int64_t>(facts.Verdict));
  if (facts.Target.empty()) update.BindNull(first + 1);
  else update.Bind(first + 1, facts.Target);
  update.Bind(first + 2, static_cast<std::int64_t>(facts.Failure));
  if (facts.ContentType.empty()) update.BindNull(first + 3);
  else update.Bind(first + 3, facts.ContentType);
  update.Bind(first + 4, facts.Bytes).Bind(first + 5, facts.ResponseMs).Bind(first + 6, RunId);
}

void TCrawlStore::ApplyFinished(const TPageRecord& page, std::int64_t now, const TUrlFacts* settled) {
  Write([&] {
    const std::int64_t id = UrlId(page.Entry.Url);
    // Here the stored status, title, fingerprint and links stay as the last full fetch left them;
    // the update names only the depth, the fetch time, the listing, the validators and the extras.
    if (page.NotModified) {
      TSqliteStatement& update = Sql->UpdateNotModified;
      update.Bind(1, id).Bind(2, std::int64_t{page.Entry.Depth}).Bind(3, now).Bind(4, std::int64_t{page.Listed});
      if (!page.ETag.empty()) update.Bind(5, page.ETag);
      if (!page.LastModified.empty()) update.Bind(6, page.LastModified);
      update.BindBlob(7, PackExtras(page.Extras)).Run();
    } else {
      TSqliteStatement& update = settled != nullptr ? Sql->UpdateFetchedSettled : Sql->UpdateFetched;
      if (settled != nullptr) BindSettled(update, 15, *settled);
      update.Bind(1, id).Bind(2, std::int64_t{page.Entry.Depth}).Bind(3, std::int64_t{page.Status});
      update.Bind(4, page.FinalUrl).Bind(5, std::int64_t{page.HasText}).Bind(6, static_cast<std::int64_t>(page.Reason));
      update.Bind(7, std::int64_t{page.Listed}).Bind(8, page.Title).Bind(9, page.ETag).Bind(10, page.LastModified);
      update.BindBlob(11, page.Fingerprint).Bind(12, now).Bind(13, page.Lastmod);
      update.BindBlob(14, PackExtras(page.Extras)).Run();
      // A page without text leaves the links row of an earlier fetch as it is; one with text
      // replaces or removes it.
      if (page.HasText) {
        std::vector<std::int64_t> ids, leftOut;
        ids.reserve(page.Links.size());
        for (const std::string& link : page.Links) ids.push_back(UrlId(link));
        for (const std::string& link : page.LeftOutLinks) leftOut.push_back(UrlId(link));
        if (ids.empty() && leftOut.empty()) {
          Sql->ClearLinks.Bind(1, id).Run();
        } else {
          TSqliteStatement& set = Sql->SetLinks;
          set.Bind(1, id);
          if (ids.empty()) set.Bind(2, std::string_view("", 0));  // none read, only left out: no NULL
          else set.BindBlob(2, PackLinkIds(ids));
          if (leftOut.empty()) set.BindNull(3);
          else set.BindBlob(3, PackLinkIds(leftOut));
          // The texts are kept only when there is one for each link: 3 links and 2 left out need
          // 5. With another count they could not be matched to the ids, so NULL is stored.
          if (page.LinkTexts.size() == ids.size() + leftOut.size() && !page.LinkTexts.empty())
            set.BindBlob(4, PackLinkTexts(page.LinkTexts));
          else set.BindNull(4);
          set.Run();
        }
      }
    }
    // In the same transaction as the page's row and links, so after a kill the entry is either
    // still queued or wholly recorded. The depth is matched too: the same URL queued at another
    // depth stays.
    Sql->RemoveQueued.Bind(1, RunId).Bind(2, id).Bind(3, std::int64_t{page.Entry.Depth}).Run();
    ++BatchPageCount;
  });
}

void TCrawlStore::ApplySettled(const TUrlFacts& facts) {
  Write([&] {
    TSqliteStatement& update = Sql->UpdateSettled;
    update.Bind(1, UrlId(facts.Url));
    BindSettled(update, 2, facts);
    update.Bind(9, std::int64_t{facts.Depth}).Bind(10, static_cast<std::int64_t>(TUrlVerdict::NotReached)).Run();
  });
}

void TCrawlStore::EntryQueued(const TQueueEntry& entry) { HandOver(TQueued{entry}, false); }

void TCrawlStore::UrlVisited(std::string_view url) { HandOver(TVisited{std::string(url)}, false); }

void TCrawlStore::EntryFinished(TPageRecord page) {
  // The time is taken at the hand-over and not when the writer gets to the page, so a backlog does
  // not shift last_fetched.
  const std::int64_t now = Options.NowUnix();
  HandOver(TFinished{std::move(page), now}, false);
}

void TCrawlStore::RowListed(const TResultRow& row, const TRecordedExtras& extras) {
  HandOver(TListed{row, extras}, false);
}

void TCrawlStore::UrlSettled(const TUrlFacts& facts) { HandOver(facts, false); }

void TCrawlStore::RunEnded(TRunOutcome outcome) {
  if (!HandOver(TEnded{outcome, Options.NowUnix()}, true)) return;
  WaitForWriter();
  if (WriterFailed) TakeWriterFailure();
  RecallFromNowOn();  // all committed: for the changes since the last run
}

void TCrawlStore::RecallFromNowOn() {
  // Ids above this mark belong to URLs added later, and RecallPage passes them over. With the mark
  // at 5000, a URL the run adds as 5001 is not asked for in the database.
  std::shared_lock lock(UrlIdsLock);
  RecalledUpTo = HighestId;
}

std::optional<TStoredPage> TCrawlStore::RecallPage(std::string_view url) {
  if (!Db) return std::nullopt;
  try {
    std::optional<std::int64_t> known;
    {
      std::shared_lock lock(UrlIdsLock);
      known = UrlIds.Find(url);
    }
    // Never met, or first met by the running run: earlier runs left nothing of it, and this
    // one hands each URL out once, so it asks for none it fetched itself.
    if (!known || *known > RecalledUpTo) return std::nullopt;
    TSqliteStatement& facts = ReadSql->PageFacts;
    facts.Bind(1, *known);
    // Reset also on this way out: a statement left in the middle of its row would keep its read
    // transaction open, and later recalls would go on seeing the old state.
    if (!facts.Step() || facts.IsNull(13)) {  // met but never fetched, or not yet committed
      facts.Reset();
      return std::nullopt;
    }
    TStoredPage page;
    const std::int64_t id = facts.Int(0);
    page.Depth = static_cast<int>(facts.Int(1));
    page.Status = static_cast<int>(facts.Int(2));
    page.FinalUrl = facts.Text(3);
    page.HasText = facts.Int(4) != 0;
    page.Reason = static_cast<TListingReason>(facts.Int(5));
    page.Listed = facts.Int(6) != 0;
    page.Title = facts.Text(7);
    page.ETag = facts.Text(8);
    page.LastModified = facts.Text(9);
    page.Fingerprint = facts.Text(10);
    page.FirstSeen = facts.OptionalInt(11);
    page.LastChanged = facts.OptionalInt(12);
    page.LastFetched = facts.OptionalInt(13);
    page.Lastmod = facts.OptionalInt(14);
    page.Extras = UnpackExtras(facts.Text(15));
    page.ContentType = facts.Text(16);
    page.Bytes = facts.OptionalInt(17);
    facts.Reset();
    TSqliteStatement& links = ReadSql->PageLinks;
    links.Bind(1, id);
    const std::string packed = links.Step() ? links.Text(0) : std::string();
    links.Reset();
    const std::vector<std::int64_t> ids = UnpackLinkIds(packed);
    auto& cache = ReadSql->UrlOfId;
    // 131072 entries are the bound. With 131000 cached and 200 links on the page, the cache is
    // emptied first, even if it held those links. Emptying it before the lookup keeps this page's
    // own URLs from being dropped halfway.
    if (cache.size() + ids.size() > TReadStatements::MaxCachedUrls) cache.clear();
    std::string missing = "[";
    for (const std::int64_t linkId : ids) {
      if (cache.contains(linkId)) continue;
      if (missing.size() > 1) missing += ',';
      missing += std::to_string(linkId);
    }
    // More than the opening bracket means that some id was not cached: ids 12 and 57 give
    // "[12,57]", asked for in one query.
    if (missing.size() > 1) {
      TSqliteStatement& urls = ReadSql->UrlsOfIds;
      urls.Bind(1, missing + "]");
      while (urls.Step()) cache[urls.Int(0)] = urls.Text(1);
      urls.Reset();
    }
    page.Links.reserve(ids.size());
    // Goes by the stored ids, so the links keep their order and repeats; an id without a URL row
    // is passed over.
    for (const std::int64_t linkId : ids) {
      if (const auto found = cache.find(linkId); found != cache.end()) page.Links.push_back(found->second);
    }
    return page;
  } catch (const TSqliteFailure& failure) {
    SwitchOff(failure.Error.Message);
    return std::nullopt;
  }
}

std::optional<TStoredRun> TCrawlStore::ReadRun(TSqliteStatement& query) {
  // Uses the writing connection's statements, so it is called only inside Synchronous. The query
  // is the caller's, already bound, and gives at most one row.
  if (!query.Step()) {
    query.Reset();
    return std::nullopt;
  }
  TStoredRun run;
  run.Id = query.Int(0);
  run.StartingUrl = query.Text(1);
  run.Started = query.Int(2);
  run.Ended = query.OptionalInt(3);
  // NULL leaves the outcome unset, which marks a run that has not ended. Outcomes are stored as
  // the enum's numbers, and the SQL above compares them with 0, so renumbering TRunOutcome would
  // change the meaning of stored runs.
  if (!query.IsNull(4)) run.Outcome = static_cast<TRunOutcome>(query.Int(4));
  query.Reset();
  TSqliteStatement& settings = Sql->RunSettings;
  settings.Bind(1, run.Id);
  while (settings.Step()) run.Settings[settings.Text(0)] = settings.Text(1);
  settings.Reset();
  Sql->CountListed.Bind(1, run.Id);
  if (Sql->CountListed.Step()) run.Listed = static_cast<std::size_t>(Sql->CountListed.Int(0));
  Sql->CountListed.Reset();
  Sql->CountQueued.Bind(1, run.Id);
  if (Sql->CountQueued.Step()) run.Queued = static_cast<std::size_t>(Sql->CountQueued.Int(0));
  Sql->CountQueued.Reset();
  return run;
}

template <typename Result, typename Work>
Result TCrawlStore::Synchronous(Result fallback, Work&& work) {
  // Runs work on the caller's thread while the writer is kept out by DbLock. It does not commit
  // the open batch: callers that need all rows, or a transaction of their own, call Commit first.
  if (WriterFailed) TakeWriterFailure();
  if (!Db) return fallback;
  std::string problem;
  {
    std::lock_guard db(DbLock);
    try {
      return work();
    } catch (const TSqliteFailure& failure) {
      problem = failure.Error.Message;
    }
  }
  // Called after the lock's block has ended, as SwitchOff takes DbLock itself.
  SwitchOff(problem);
  return fallback;
}

std::optional<TStoredRun> TCrawlStore::UnfinishedRun() {
  return Synchronous(std::optional<TStoredRun>(), [this] {
    std::optional<TStoredRun> run = ReadRun(Sql->LastRun);
    if (run && run->Outcome == TRunOutcome::Complete) run.reset();
    return run;
  });
}

std::optional<TStoredRun> TCrawlStore::PreviousCompleteRun() {
  return Synchronous(std::optional<TStoredRun>(), [this] {
    // Before any run has begun there is no id to stay below, so the largest integer lets every run
    // count.
    Sql->PreviousComplete.Bind(1, RunId != 0 ? RunId : INT64_MAX);
    return ReadRun(Sql->PreviousComplete);
  });
}

std::vector<TListedPage> TCrawlStore::ReadListed(std::int64_t runId) {
  std::vector<TListedPage> pages;
  TSqliteStatement& listed = Sql->Listed;
  listed.Bind(1, runId);
  while (listed.Step())
    pages.push_back({listed.Text(0), listed.Text(1), listed.OptionalInt(2), UnpackExtras(listed.Text(3))});
  listed.Reset();
  return pages;
}

bool TCrawlStore::WithConnection(const std::function<void(TSqliteDatabase&)>& work) {
  // Brings the rows still queued into the file and leaves no batch open, so work sees them all and
  // may begin a transaction. False means that the store is off, or went off during the work.
  Commit();
  return Synchronous(false, [&] {
    work(*Db);
    return true;
  });
}

std::vector<TListedPage> TCrawlStore::ListedPages(std::int64_t runId) {
  Commit();
  return Synchronous(std::vector<TListedPage>(), [&] { return ReadListed(runId); });
}

std::int64_t TCrawlStore::BeginRun(const std::string& startingUrl, const TRunSettings& settings) {
  // Also closes the open batch, without which the BEGIN below would fail, as SQLite does not nest
  // transactions.
  Commit();
  return Synchronous(std::int64_t{0}, [&] {
    Db->Execute("BEGIN");
    try {
      // An unfinished run before this one can no longer be resumed: it ends as interrupted,
      // and its queue and visited set go.
      if (std::optional<TStoredRun> last = ReadRun(Sql->LastRun); last && !last->Outcome)
        Sql->EndRun.Bind(1, last->Id).Bind(2, Options.NowUnix()).Bind(3, std::int64_t{1}).Run();
      const std::int64_t now = Options.NowUnix();
      Sql->AddRun.Bind(1, startingUrl).Bind(2, now).Run();
      const std::int64_t id = Db->LastInsertId();
      for (const auto& [name, value] : settings) Sql->AddSetting.Bind(1, id).Bind(2, name).Bind(3, value).Run();
      // When the new run is 8, this clears the queues of runs up to 7, also of those that ended
      // with an outcome other than complete: from now on only run 8 can be resumed.
      Sql->DropQueue.Bind(1, id - 1).Run();
      Sql->DropVisited.Bind(1, id - 1).Run();
      Db->Execute("COMMIT");
      // The members change only after the COMMIT, so a failed start leaves them as they were.
      RunId = id;
      RunStarted = now;
      ListedCount = 0;
    } catch (const TSqliteFailure&) {
      // Rethrown for Synchronous, which switches the store off and returns 0 as the run's id.
      Db->Execute("ROLLBACK");
      throw;
    }
    RecallFromNowOn();
    return RunId;
  });
}

std::optional<TCrawlSeed> TCrawlStore::ResumeRun() {
  Commit();
  TCrawlSeed seed;
  const bool resumed = Synchronous(false, [&] {
    std::optional<TStoredRun> run = ReadRun(Sql->LastRun);
    if (!run || run->Outcome == TRunOutcome::Complete) return false;
    TSqliteStatement& queued = Sql->Queued;
    queued.Bind(1, run->Id);
    while (queued.Step()) seed.Queue.push_back({static_cast<int>(queued.Int(1)), queued.Text(0)});
    queued.Reset();
    TSqliteStatement& visited = Sql->Visited;
    // The start stored with the run, not the time of resuming. For a run started at 1000, a URL
    // still queued and last fetched at 900 is left out of the visited set and asked again; one
    // fetched at 1100 stays visited.
    visited.Bind(1, run->Id).Bind(2, run->Started);
    while (visited.Step()) seed.Visited.push_back(visited.Text(0));
    visited.Reset();
    for (TListedPage& page : ReadListed(run->Id)) {
      seed.Rows.push_back({std::move(page.Title), std::move(page.Url), page.LastModified});
      seed.RowExtras.push_back(std::move(page.Extras));
    }
    // Going on again: the run is unfinished until it ends once more.
    Sql->EndRun.Bind(1, run->Id).BindNull(2).BindNull(3).Run();
    RunId = run->Id;
    RunStarted = Options.NowUnix();
    // New rows go on after the restored ones: with 40 of them the next position is 40. Starting
    // from 0 would replace them, as AddListed overwrites a position already taken.
    ListedCount = static_cast<std::int64_t>(seed.Rows.size());
    // Raises the mark over the URLs met before the run stopped, so the pages it had already
    // fetched can be recalled too.
    RecallFromNowOn();
    return true;
  });
  if (!resumed) return std::nullopt;
  return seed;
}
