// What the store remembers of IndexNow submissions: the next one names only what changed
// since the last one that was taken, also across crawls in between and after a submission
// taken only in part; and a file of the schema before submissions gains their table.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/CrawlStore.h"
#include "store/Submissions.h"
#include "VersionOneFile.h"

namespace {

class TStoreFolder {
 public:
  TStoreFolder() {
    char name[] = "/tmp/varnholt-submissions-XXXXXX";
    Path = ::mkdtemp(name);
  }
  ~TStoreFolder() { std::filesystem::remove_all(Path); }
  std::string File() const { return Path + "/site.sqlite"; }

 private:
  std::string Path;
};

TPageRecord Page(const std::string& url, const std::string& fingerprint) {
  TPageRecord page;
  page.Entry = {1, url};
  page.Status = 200;
  page.HasText = true;
  page.Listed = true;
  page.Title = url;
  page.Fingerprint = fingerprint;
  return page;
}

// One complete crawl listing each url with its fingerprint.
void Crawl(TCrawlStore& store, const std::vector<std::pair<std::string, std::string>>& pages) {
  store.BeginRun("http://h/", {});
  for (const auto& [url, fingerprint] : pages) {
    store.EntryFinished(Page(url, fingerprint));
    store.RowListed({url, url, std::nullopt}, {});
  }
  store.RunEnded(TRunOutcome::Complete);
}

std::vector<std::string> Planned(TCrawlStore& store) {
  const std::optional<TSubmissionPlan> plan = PlanSubmission(store);
  return plan ? plan->Urls() : std::vector<std::string>{"(unreadable)"};
}

using TUrls = std::vector<std::string>;

TEST(Submissions, NameWhatChangedSinceTheLastSubmissionTaken) {
  TStoreFolder folder;
  TStoreOpenResult opened = TCrawlStore::Open(folder.File());
  ASSERT_TRUE(opened.Store) << opened.Message;
  TCrawlStore& store = *opened.Store;
  const std::string a = "http://h/a", b = "http://h/b", c = "http://h/c";

  Crawl(store, {{a, "fa1"}, {b, "fb1"}, {c, "fc1"}});
  std::optional<TSubmissionPlan> plan = PlanSubmission(store);
  ASSERT_TRUE(plan);
  EXPECT_FALSE(plan->HasPrevious);
  EXPECT_EQ(plan->Urls(), (TUrls{a, b, c}));
  // Only the first two were taken: the third is named again next time.
  ASSERT_TRUE(RecordSubmission(store, *plan, 2, 100));
  EXPECT_EQ(Planned(store), (TUrls{c}));
  ASSERT_TRUE(RecordSubmission(store, *PlanSubmission(store), 1, 101));
  EXPECT_EQ(Planned(store), TUrls{});

  // Two crawls without a submission between: a's change of the first and b gone in the
  // second both reach the next submission; c, unchanged, does not.
  Crawl(store, {{a, "fa2"}, {b, "fb1"}, {c, "fc1"}});
  Crawl(store, {{a, "fa2"}, {c, "fc1"}});
  plan = PlanSubmission(store);
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->HasPrevious);
  EXPECT_EQ(plan->Urls(), (TUrls{a, b}));
  ASSERT_EQ(plan->Entries.size(), 2u);
  EXPECT_TRUE(plan->Entries[1].Gone);
  ASSERT_TRUE(RecordSubmission(store, *plan, plan->Entries.size(), 102));
  EXPECT_EQ(Planned(store), TUrls{});

  // A gone page that comes back is new again.
  Crawl(store, {{a, "fa2"}, {b, "fb1"}, {c, "fc1"}});
  EXPECT_EQ(Planned(store), (TUrls{b}));
}

TEST(Submissions, AnOlderFileGainsTheirTable) {
  TStoreFolder folder;
  // A file of the schema before submissions.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(folder.File().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, VersionOneFile.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  TStoreOpenResult opened = TCrawlStore::Open(folder.File());
  ASSERT_TRUE(opened.Store) << opened.Message;
  Crawl(*opened.Store, {{"http://h/a", "fa1"}});
  const std::optional<TSubmissionPlan> plan = PlanSubmission(*opened.Store);
  ASSERT_TRUE(plan);
  EXPECT_TRUE(RecordSubmission(*opened.Store, *plan, 1, 100));
  EXPECT_EQ(Planned(*opened.Store), TUrls{});
}

}  // namespace
