// The crawl store: what a run records comes back, a resumed run finds what it left, and a
// file that cannot be used is refused with the reason, never half used.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "store/CrawlStore.h"
#include "store/ExtrasBlob.h"
#include "store/LinkIds.h"
#include "store/UrlIdTable.h"
#include "VersionOneFile.h"

namespace {

// Gives a test a fresh directory and deletes it, with all that SQLite left beside the database,
// when the test ends. Tests declare it before any store: locals are destroyed in reverse order, so
// the store closes its file before the folder goes.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/varnholt-store-XXXXXX";
    Path = ::mkdtemp(name);
  }
  ~TempFolder() { std::filesystem::remove_all(Path); }
  std::string File(const std::string& name) const { return Path + "/" + name; }

 private:
  std::string Path;
};

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when this returns.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs constant SQL on a database through SQLite directly, beside the store.
void RunSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  // ASSERT leaves only this function, not the test that called it; the caller runs on with
  // whatever file there is.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // sqlite3_exec runs every statement of a semicolon-separated text, so a whole schema with its
  // rows can go in one call.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A clock set by hand. The options capture this object's address, so it must outlive the store and
// must not be moved; in return, changing Unix changes the time an already open store reads. No
// test moves Ms.
struct TClock {
  std::int64_t Unix = 1'700'000'000;
  std::int64_t Ms = 0;
  TCrawlStore::TOptions Options() {
    TCrawlStore::TOptions options;
    options.NowUnix = [this] { return Unix; };
    options.NowMs = [this] { return Ms; };
    return options;
  }
};

// Runs body in a child process (which ends when body returns) and gives its wait status;
// -1 when the child could not start or was still running after a minute (it is killed then).
int StatusOfChild(const std::function<void()>& body) {
  // The child works on a copy of the test's memory: what body changes through captured references
  // is lost to the parent. Only files and the wait status come back.
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    // _Exit runs no destructors or exit handlers, so the child neither deletes the parent's
    // TempFolder nor goes on with the remaining tests.
    std::_Exit(0);
  }
  if (child < 0) return -1;
  int status = 0;
  // 6000 polls of 10 ms each make the minute.
  for (int waited = 0; waited < 6000; ++waited) {
    // With WNOHANG waitpid gives 0 while the child still runs, so only its own id means that
    // status has been filled in.
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    ::usleep(10'000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  // The status is dropped on purpose: it would show death by SIGKILL, which a test that has its
  // child kill itself could take for success.
  return -1;
}

// A successfully fetched, listed page at depth 1; a caller that queued the URL at another depth
// must correct Entry. The fingerprints passed in are all 16 characters, as long as the blobs in
// the version 1 rows.
TPageRecord Page(const std::string& url, const std::string& fingerprint, std::vector<std::string> links = {}) {
  TPageRecord page;
  page.Entry = {1, url};
  page.Status = 200;
  page.HasText = true;
  page.Listed = true;
  page.Title = "Title of " + url;
  page.ETag = "\"e1\"";
  page.LastModified = "Mon, 01 Jan 2024 00:00:00 GMT";
  page.Fingerprint = fingerprint;
  page.Links = std::move(links);
  return page;
}

// Extras with both flags set and both lists filled, so that a field lost in storage shows up in a
// comparison.
TRecordedExtras HomeExtras() {
  return {true, true, {{{"de", "http://h/de/"}, {"x-default", "http://h/"}}, {"http://h/a.png", "http://cdn/b.jpg"}}};
}


// Counts the rows of a constant query's first column through SQLite directly.
std::int64_t QueryNumber(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  // Stays -1 when the file, the query or its first row fails, a value no row count can have, so an
  // error cannot pass for a result.
  std::int64_t number = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
    number = sqlite3_column_int64(statement, 0);
  // Finalizing comes first because sqlite3_close refuses to close a connection that still has a
  // statement. Both calls accept the null pointer left by an earlier failure.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return number;
}

// Builds the old file with plain SQL, lets Open upgrade it, finishes its run through the store,
// then checks the file from outside and once more through a new store. The inner block matters: it
// closes the store, so its writes are complete and its lock is released before the file is read
// again.
TEST(CrawlStore, AVersionOneFileIsUpgradedInPlaceAndItsUnfinishedRunResumed) {
  TempFolder folder;
  TClock clock;
  const std::string path = folder.File("site.sqlite");
  RunSql(path, VersionOneFile.c_str());
  {
    TStoreOpenResult opened = TCrawlStore::Open(path, clock.Options());
    ASSERT_TRUE(opened.Store) << opened.Message;
    TCrawlStore& store = *opened.Store;
    const std::optional<TStoredPage> home = store.RecallPage("http://h/");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->Title, "Home");
    // The old row holds the bytes 02 03, the ids of a and b, so this also shows that the ids still
    // lead to the same URLs.
    EXPECT_EQ(home->Links, (std::vector<std::string>{"http://h/a", "http://h/b"}));
    EXPECT_EQ(home->Extras, TRecordedExtras{}) << "a version 1 page gathered none";
    const std::optional<TCrawlSeed> seed = store.ResumeRun();
    ASSERT_TRUE(seed);
    ASSERT_EQ(seed->Queue.size(), 1u);
    EXPECT_EQ(seed->Queue[0].Url, "http://h/a");
    // The home page and b, ids 1 and 3; a has id 2 and was only queued.
    EXPECT_EQ(seed->Visited.size(), 2u);
    ASSERT_EQ(seed->Rows.size(), 2u);
    EXPECT_EQ(seed->Rows[1].Title, "B");
    // The resumed run goes on: a links back to the home page and to a new page.
    store.EntryFinished(Page("http://h/a", "a-fingerprint---", {"http://h/", "http://h/c"}));
    store.RowListed({"A", "http://h/a", std::nullopt}, {});
    store.RunEnded(TRunOutcome::Complete);
  }
  EXPECT_EQ(QueryNumber(path, "PRAGMA user_version"), TCrawlStore::SchemaVersion);
  // Home, a and b were there before; c is the only new URL, as a and the home page must be found
  // again instead of added twice.
  EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM urls"), 4) << "each URL once, the old ones with their ids";
  // The UNIQUE on url in the old table made SQLite keep an automatic index. None may remain, so
  // altering the old table by adding columns would not be enough.
  EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'urls'"), 0);
  TStoreOpenResult opened = TCrawlStore::Open(path, clock.Options());
  ASSERT_TRUE(opened.Store) << opened.Message;
  EXPECT_EQ(opened.Store->RecallPage("http://h/a")->Links, (std::vector<std::string>{"http://h/", "http://h/c"}));
  EXPECT_EQ(opened.Store->ListedPages(1).size(), 3u);
  EXPECT_FALSE(opened.Store->UnfinishedRun());
}

TEST(CrawlStore, NewFileIsPrivateWalAndHoldsTheSchemaVersion) {
  TempFolder folder;
  const std::string path = folder.File("site.sqlite");
  {
    TStoreOpenResult opened = TCrawlStore::Open(path);
    ASSERT_TRUE(opened.Store) << opened.Message;
  }
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), TCrawlStore::SchemaVersion);
  sqlite3_finalize(statement);
  // WAL mode is recorded in the database file itself, so this separate connection sees it although
  // the store is closed.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// Follows two pages over two runs a day apart. Page a comes back with the same fingerprint, which
// may move only LastFetched; page b changes within the second run, which must move LastChanged
// too.
TEST(CrawlStore, RecallsWhatAPageLeftAndWhenItChanged) {
  TempFolder folder;
  TClock clock;
  const std::string path = folder.File("site.sqlite");
  const std::string a = "http://h/a", b = "http://h/b", c = "http://h/c";
  {
    TStoreOpenResult opened = TCrawlStore::Open(path, clock.Options());
    ASSERT_TRUE(opened.Store) << opened.Message;
    TCrawlStore& store = *opened.Store;
    store.BeginRun("http://h/", {{"--depth", "all"}});
    store.EntryQueued({1, a});
    store.UrlVisited(a);
    // The links are deliberately out of alphabetical order, so a store that sorted them or
    // returned them by URL would fail below.
    store.EntryFinished(Page(a, "fingerprint-one!", {c, b}));
    store.RunEnded(TRunOutcome::Complete);

    clock.Unix += 86400;  // the next day: the same page again, then a changed one
    store.BeginRun("http://h/", {{"--depth", "all"}});
    store.EntryFinished(Page(a, "fingerprint-one!", {c, b}));
    store.EntryFinished(Page(b, "fingerprint-two!"));
    clock.Unix += 60;
    store.EntryFinished(Page(b, "fingerprint-new!"));
    store.RunEnded(TRunOutcome::Complete);
  }
  TStoreOpenResult opened = TCrawlStore::Open(path, clock.Options());
  ASSERT_TRUE(opened.Store) << opened.Message;
  const std::optional<TStoredPage> pageA = opened.Store->RecallPage(a);
  ASSERT_TRUE(pageA);
  EXPECT_EQ(pageA->Title, "Title of " + a);
  EXPECT_EQ(pageA->ETag, "\"e1\"");
  EXPECT_EQ(pageA->LastModified, "Mon, 01 Jan 2024 00:00:00 GMT");
  EXPECT_EQ(pageA->Fingerprint, "fingerprint-one!");
  EXPECT_EQ(pageA->Links, (std::vector<std::string>{c, b}));  // in page order
  EXPECT_EQ(pageA->FirstSeen, 1'700'000'000);
  EXPECT_EQ(pageA->LastChanged, 1'700'000'000);  // unchanged the day after
  EXPECT_EQ(pageA->LastFetched, 1'700'000'000 + 86400);
  const std::optional<TStoredPage> pageB = opened.Store->RecallPage(b);
  ASSERT_TRUE(pageB);
  // b was first fetched at 1,700,086,400 and changed 60 seconds later, so the expected time is
  // 1,700,086,460.
  EXPECT_EQ(pageB->LastChanged, 1'700'000'000 + 86400 + 60);
  EXPECT_FALSE(opened.Store->RecallPage(c)) << "linked, never fetched";
  EXPECT_FALSE(opened.Store->RecallPage("http://h/never"));
}

// Leaves one page in each state: home and b finished, a visited but not finished, c only queued.
// Resuming must give back the first two as visited and the other two as queued, whatever
// UrlVisited had recorded for a.
TEST(CrawlStore, ResumeFindsTheQueueVisitedSetAndRowsOfTheUnfinishedRun) {
  TempFolder folder;
  TClock clock;
  const std::string path = folder.File("site.sqlite");
  const std::string start = "http://h/", a = "http://h/a", b = "http://h/b", c = "http://h/c";
  {
    TStoreOpenResult opened = TCrawlStore::Open(path, clock.Options());
    ASSERT_TRUE(opened.Store);
    TCrawlStore& store = *opened.Store;
    store.BeginRun(start, {{"--depth", "3"}});
    store.EntryQueued({0, start});
    store.UrlVisited(start);
    store.EntryQueued({1, a});
    store.EntryQueued({1, b});
    store.EntryQueued({1, c});
    TPageRecord home = Page(start, "home-fingerprint", {a, b, c});
    // Page sets depth 1, but the home page was queued at 0; the finished entry has to be the same
    // one that was queued.
    home.Entry.Depth = 0;
    home.Extras = HomeExtras();
    store.RowListed({"Home", start, 1'600'000'000}, home.Extras);
    store.EntryFinished(home);
    store.UrlVisited(a);  // on its way when the run stopped
    store.UrlVisited(b);
    store.EntryFinished(Page(b, "b-fingerprint---"));
    store.RowListed({"B", b, std::nullopt}, {});
    // Interrupted, unlike Complete, leaves the run open to be resumed.
    store.RunEnded(TRunOutcome::Interrupted);
  }
  TStoreOpenResult opened = TCrawlStore::Open(path, clock.Options());
  ASSERT_TRUE(opened.Store);
  TCrawlStore& store = *opened.Store;
  const std::optional<TStoredRun> run = store.UnfinishedRun();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->StartingUrl, start);
  EXPECT_EQ(run->Settings, (TRunSettings{{"--depth", "3"}}));
  EXPECT_EQ(run->Listed, 2u);
  const std::optional<TCrawlSeed> seed = store.ResumeRun();
  ASSERT_TRUE(seed);
  std::vector<std::string> queued;
  for (const TQueueEntry& entry : seed->Queue) queued.push_back(std::to_string(entry.Depth) + entry.Url);
  // The order of the queue is not part of what is promised here, so both sides are compared
  // sorted. The digit in front of each URL is its depth.
  std::sort(queued.begin(), queued.end());
  EXPECT_EQ(queued, (std::vector<std::string>{"1" + a, "1" + c}));
  std::vector<std::string> visited = seed->Visited;
  std::sort(visited.begin(), visited.end());
  EXPECT_EQ(visited, (std::vector<std::string>{start, b})) << "a was on its way: it is fetched again";
  ASSERT_EQ(seed->Rows.size(), 2u);
  EXPECT_EQ(seed->Rows[0].Url, start);
  EXPECT_EQ(seed->Rows[0].Title, "Home");
  // The row's date is the number given to RowListed, not the Last-Modified text of the page
  // record.
  EXPECT_EQ(seed->Rows[0].LastModified, 1'600'000'000);
  EXPECT_EQ(seed->Rows[1].Url, b);
  ASSERT_EQ(seed->RowExtras.size(), 2u);
  EXPECT_EQ(seed->RowExtras[0], HomeExtras()) << "a resumed run's rows keep their extras";
  EXPECT_EQ(seed->RowExtras[1], TRecordedExtras{});
  EXPECT_EQ(store.RecallPage(start)->Extras, HomeExtras()) << "and a 304 finds them";

  // Ended, the run is no longer resumable, and a fresh one finds the last for comparison.
  store.RowListed({"A", a, std::nullopt}, {});
  store.RunEnded(TRunOutcome::Complete);
  EXPECT_FALSE(store.UnfinishedRun());
  // A new run is begun first, to show that the one just started is not taken for the previous
  // complete run.
  store.BeginRun(start, {});
  const std::optional<TStoredRun> previous = store.PreviousCompleteRun();
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->Id, run->Id);
  EXPECT_EQ(store.ListedPages(previous->Id).size(), 3u);
}

TEST(CrawlStore, AKillLosesOnlyTheOpenBatch) {
  TempFolder folder;
  TClock clock;
  const std::string path = folder.File("site.sqlite");
  // The child records 1500 pages and kills itself without closing the store, so nothing gets a
  // last chance to commit. The parent then opens the file and sees only what had reached it.
  const int status = StatusOfChild([&] {
    TStoreOpenResult opened = TCrawlStore::Open(path, clock.Options());
    if (!opened.Store) std::_Exit(2);
    opened.Store->BeginRun("http://h/", {});
    for (int i = 0; i < 1500; ++i) {  // batches of CommitPages; the crawl waits at BatchPages uncommitted
      const std::string url = "http://h/p" + std::to_string(i);
      opened.Store->EntryQueued({1, url});
      opened.Store->RowListed({"T", url, std::nullopt}, {});  // the engine lists a page before it finishes it
      opened.Store->EntryFinished(Page(url, "same-fingerprint"));
      TUrlFacts settled;  // and settles it right after, as the engine does
      settled.Url = url;
      settled.Depth = 1;
      opened.Store->UrlSettled(settled);
    }
    ::kill(::getpid(), SIGKILL);
  });
  ASSERT_NE(status, -1) << "the crawl waited for a commit that never came";
  // Exit code 2, for a store that did not open, is not a signal and fails here.
  ASSERT_TRUE(WIFSIGNALED(status));
  TStoreOpenResult opened = TCrawlStore::Open(path, clock.Options());
  ASSERT_TRUE(opened.Store) << opened.Message << " (the lock of the killed process is gone)";
  const std::optional<TStoredRun> run = opened.Store->UnfinishedRun();
  ASSERT_TRUE(run);
  // Whole batches only, and at most BatchPages lost: the last may have been committed or not.
  EXPECT_GE(run->Listed, 1500 - TCrawlStore::BatchPages);
  EXPECT_EQ(run->Listed % TCrawlStore::CommitPages, 0u);
  // Each page is queued and finished within one turn of the loop, so an entry left in the queue
  // would mean that a commit had split a page.
  EXPECT_EQ(run->Queued, 0u);
}

// Each file that cannot be a store, as the user would meet it.
TEST(CrawlStore, RefusesFilesItCannotUse) {
  // Make writes the unusable file at the path it is given; Says is a part of the message that
  // tells the user why it was refused.
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Make;
    TStoreProblem Problem;
    const char* Says;
  };
  const std::vector<TCase> cases{
      {"text file", [](const std::string& p) { WriteFile(p, "<html>not a database</html>\n"); },
       TStoreProblem::NotADatabase, "not a SQLite database"},
      {"damaged database",
       [](const std::string& p) {
         // A 900-byte row nearly fills a 1024-byte page, so fifty rows give a file well beyond the
         // part overwritten next.
         RunSql(p, "PRAGMA page_size = 1024; CREATE TABLE t(x); INSERT INTO t SELECT randomblob(900) FROM "
                   "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) SELECT i FROM n);");
         std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
         // Offset 3072 is the start of the fourth page, and 2048 bytes cover the fourth and fifth.
         // The first page, with the SQLite header, stays intact: otherwise the file would count as
         // no database at all instead of a damaged one.
         file.seekp(1024 * 3);
         for (int k = 0; k < 2048; ++k) file.put(static_cast<char>(0x5a));
       },
       TStoreProblem::Corrupt, "damaged"},
      {"newer schema", [](const std::string& p) { RunSql(p, "PRAGMA user_version = 99"); },
       TStoreProblem::NewerSchema, "newer version"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TempFolder folder;
    const std::string path = folder.File("site.sqlite");
    test.Make(path);
    const TStoreOpenResult opened = TCrawlStore::Open(path);
    EXPECT_FALSE(opened.Store);
    EXPECT_EQ(opened.Problem, test.Problem);
    EXPECT_NE(opened.Message.find(test.Says), std::string::npos) << opened.Message;
    EXPECT_NE(opened.Message.find(path), std::string::npos) << opened.Message;
  }
}

TEST(CrawlStore, RefusesAReadOnlyFile) {
  // Permission bits do not stop root, so the open would succeed and the test would fail for no
  // fault of the store.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes read-only files";
  TempFolder folder;
  const std::string path = folder.File("site.sqlite");
  { ASSERT_TRUE(TCrawlStore::Open(path).Store); }
  ::chmod(path.c_str(), 0400);
  // The store that created the file was a temporary and is already closed; were it still open, the
  // answer would be Locked and not ReadOnly.
  const TStoreOpenResult opened = TCrawlStore::Open(path);
  EXPECT_FALSE(opened.Store);
  EXPECT_EQ(opened.Problem, TStoreProblem::ReadOnly);
}

// Both opens come from one process, so the lock must hold against its own process as well, and the
// holder named is the test itself.
TEST(CrawlStore, ASecondUserLearnsWhichProcessHoldsIt) {
  TempFolder folder;
  const std::string path = folder.File("site.sqlite");
  TStoreOpenResult first = TCrawlStore::Open(path);
  ASSERT_TRUE(first.Store);
  const TStoreOpenResult second = TCrawlStore::Open(path);
  EXPECT_FALSE(second.Store);
  EXPECT_EQ(second.Problem, TStoreProblem::Locked);
  EXPECT_EQ(second.HolderPid, ::getpid());
  EXPECT_NE(second.Message.find("process " + std::to_string(::getpid())), std::string::npos) << second.Message;
  first.Store.reset();
  EXPECT_TRUE(TCrawlStore::Open(path).Store) << "free again once the first is closed";
}

// A write that fails (here: the file size limit, as a full disk) switches the store off;
// what was committed stays whole.
TEST(CrawlStore, AFailedWriteSwitchesItOffAndKeepsTheCommittedState) {
  TempFolder folder;
  TClock clock;
  const std::string path = folder.File("site.sqlite");
  const int status = StatusOfChild([&] {
    // By default this signal ends a process that writes past its file size limit. Ignored, it lets
    // the write fail with an error that the store can notice.
    std::signal(SIGXFSZ, SIG_IGN);
    TCrawlStore::TOptions options = clock.Options();
    // Declared before the store because the callback keeps a reference to it and may be called as
    // long as the store lives.
    std::string told;
    options.OnFailure = [&told](const std::string& problem) { told = problem; };
    TStoreOpenResult opened = TCrawlStore::Open(path, options);
    if (!opened.Store) std::_Exit(2);
    opened.Store->BeginRun("http://h/", {});
    // Puts the run itself in the file before the limit applies, so that there is an unfinished run
    // to find afterwards.
    opened.Store->Commit();
    // 256 KiB for any file this process writes. It is set in the child because a lowered hard
    // limit cannot be raised again without privilege and would hamper the later tests.
    const rlimit limit{256 * 1024, 256 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The bound only keeps a store that never notices from looping on: 20000 URLs of over 200
    // bytes are some 4 MB, far past the limit.
    for (int i = 0; i < 20000 && opened.Store->Usable(); ++i) {
      const std::string url = "http://h/" + std::string(200, 'x') + std::to_string(i);
      opened.Store->EntryQueued({1, url});
      opened.Store->EntryFinished(Page(url, "same-fingerprint"));
      opened.Store->RowListed({"T", url, std::nullopt}, {});
    }
    opened.Store->Commit();  // nothing more once switched off
    std::_Exit(!opened.Store->Usable() && !told.empty() ? 0 : 3);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not opened, 3: the failure was not noticed";
  TStoreOpenResult opened = TCrawlStore::Open(path, clock.Options());
  ASSERT_TRUE(opened.Store) << opened.Message;
  const std::optional<TStoredRun> run = opened.Store->UnfinishedRun();
  ASSERT_TRUE(run);
  // Zero passes too, as when the very first batch could not be written.
  EXPECT_EQ(run->Listed % TCrawlStore::BatchPages, 0u) << "whole batches only";
}

TEST(ExtrasBlob, KeepsWhatWasGatheredAndGivesNothingForADamagedValue) {
  const TRecordedExtras full = HomeExtras();
  // Everything, nothing, and each flag alone, the last with one list empty and the other not: an
  // empty list must not be confused with a missing one.
  const std::vector<TRecordedExtras> kept{full, {}, {true, false, {}}, {false, true, {{}, {"http://h/only.png"}}}};
  for (const TRecordedExtras& extras : kept) EXPECT_EQ(UnpackExtras(PackExtras(extras)), extras);
  EXPECT_TRUE(PackExtras({}).empty()) << "nothing gathered is stored as NULL";
  const std::string packed = PackExtras(full);
  // Every proper prefix is tried, so wherever the value ends early the result is empty extras, not
  // the part that could still be read.
  for (std::size_t cut = 1; cut < packed.size(); ++cut)
    EXPECT_EQ(UnpackExtras(packed.substr(0, cut)), TRecordedExtras{}) << "cut at " << cut;
  EXPECT_EQ(UnpackExtras("\x09"), TRecordedExtras{}) << "an unknown flag";
}

TEST(LinkIds, PackAndUnpackKeepTheIdsInOrder) {
  // Values around the step from one byte to two, one too large for 32 bits, and a repeated id,
  // which must stay twice.
  const std::vector<std::int64_t> ids{1, 127, 128, 300, 16384, 2'000'000'000'000, 5, 5};
  EXPECT_EQ(UnpackLinkIds(PackLinkIds(ids)), ids);
  EXPECT_EQ(PackLinkIds({1, 127, 128}).size(), 4u) << "one byte below 128, two from there";
  std::string cut = PackLinkIds({7, 300});
  // 7 takes one byte and 300 two, so this removes the second half of 300 and leaves 7 whole.
  cut.pop_back();
  EXPECT_EQ(UnpackLinkIds(cut), (std::vector<std::int64_t>{7})) << "a cut-off number is left out";
}

TEST(UrlIdTable, FindsEveryUrlKeptAcrossGrowthAndNoOther) {
  TUrlIdTable table;
  constexpr int Count = 50'000;  // several times the first size
  for (int i = 1; i <= Count; ++i) ASSERT_TRUE(table.Add("http://h/page/" + std::to_string(i), i));
  EXPECT_EQ(table.Size(), std::size_t{Count});
  for (int i = 1; i <= Count; ++i) ASSERT_EQ(table.Find("http://h/page/" + std::to_string(i)), i) << i;
  EXPECT_FALSE(table.Find("http://h/page/0"));
  EXPECT_FALSE(table.Find(""));
  // 2 to the 32nd, 4,294,967,296, is the first value that does not fit. The shift is done on a
  // 64-bit one because shifting a 32-bit int that far is undefined.
  EXPECT_FALSE(table.Add("http://h/far", std::int64_t{1} << 32)) << "an id beyond 32 bits is not kept";
  EXPECT_FALSE(table.Find("http://h/far"));
  table.Clear();
  EXPECT_FALSE(table.Find("http://h/page/1"));
}

TEST(DefaultStatePath, FollowsXdgStateHomeAndNamesTheSite) {
  ::setenv("XDG_STATE_HOME", "/state", 1);
  // Scheme, lower-case host and port name the file, with 443 filled in for https. Path and query
  // are left out, so every starting page of a site shares one store.
  EXPECT_EQ(DefaultStatePath("https://Example.COM/a/b?c"), "/state/varnholt-sitemap/sites/https_example.com_443.sqlite");
  EXPECT_EQ(DefaultStatePath("http://127.0.0.1:8080/"), "/state/varnholt-sitemap/sites/http_127.0.0.1_8080.sqlite");
  // The brackets and colons of the address each become an underscore: [::1] turns into ___1_,
  // between the separators after http and before 81.
  EXPECT_EQ(DefaultStatePath("http://[::1]:81/"), "/state/varnholt-sitemap/sites/http____1__81.sqlite");
  ::setenv("XDG_STATE_HOME", "", 1);
  ::setenv("HOME", "/home/u", 1);
  // An empty XDG_STATE_HOME counts as unset, so the path falls back to .local/state under HOME.
  EXPECT_EQ(DefaultStatePath("http://h/"), "/home/u/.local/state/varnholt-sitemap/sites/http_h_80.sqlite");
  EXPECT_EQ(DefaultStatePath("not a url"), "");
}

}  // namespace
