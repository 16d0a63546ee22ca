// What a run of the crawl store tells afterwards: every URL with its facts, the links' counts
// and first referrers, the broken links with their texts, the pages linking a URL; and a
// file of the first schema is upgraded to hold them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "VersionOneFile.h"
#include "store/CrawlStore.h"
#include "store/LinkIds.h"
#include "store/StoreReports.h"

namespace {

class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/varnholt-reports-XXXXXX";
    // mkdtemp overwrites the six X in place, so the name has to be a writable array and not a
    // pointer to a literal.
    Path = ::mkdtemp(name);
  }
  // Each test declares its folder before the store and the reports, so those are destroyed first
  // and the files are removed last.
  ~TempFolder() { std::filesystem::remove_all(Path); }
  std::string File(const std::string& name) const { return Path + "/" + name; }

 private:
  std::string Path;
};

// Every URL of these tests starts with this prefix. Helpers add it to a path and cut it off again
// by its length, so the home page has the empty path.
const std::string Site = "http://site.test/";

// Builds the record of a page answered with 200. Links and leftOut are given as paths. Texts has
// one entry per link: those of links first, in order, then those of leftOut.
TPageRecord Read(const std::string& path, std::vector<std::string> links, std::vector<std::string> texts = {},
                 std::vector<std::string> leftOut = {}) {
  TPageRecord page;
  page.Entry = {1, Site + path};
  page.Status = 200;
  page.HasText = true;
  page.Title = "T " + path;
  // The vectors are the function's own copies, so the prefix can be put on in place before they
  // are moved into the page.
  for (std::string& link : links) link = Site + link;
  for (std::string& link : leftOut) link = Site + link;
  page.Links = std::move(links);
  page.LeftOutLinks = std::move(leftOut);
  page.LinkTexts = std::move(texts);
  return page;
}

TUrlFacts Facts(const std::string& path, TUrlVerdict verdict, int status = 200) {
  TUrlFacts facts;
  facts.Url = Site + path;
  facts.Verdict = verdict;
  facts.Status = status;
  // Only the home page has depth 0. Every other path gets 1, however far from home the test's
  // links put it.
  facts.Depth = path.empty() ? 0 : 1;
  return facts;
}

// Records a page read and settles it.
void Fetched(TCrawlStore& store, const TPageRecord& page, TUrlVerdict verdict = TUrlVerdict::Listed, int status = 200) {
  // The page record goes in before the facts of the same URL. The URL must start with Site, since
  // its path is cut out here and Facts puts the prefix back.
  store.EntryFinished(page);
  TUrlFacts facts = Facts(page.Entry.Url.substr(Site.size()), verdict, status);
  facts.Title = page.Title;
  facts.ContentType = "text/html";
  // The size varies with the length of the URL, so a mixed-up row can show: 1017 for the 17
  // characters of the home page, 1018 for "a".
  facts.Bytes = 1000 + static_cast<std::int64_t>(page.Entry.Url.size());
  facts.ResponseMs = 7;
  store.UrlSettled(facts);
}

// Collects the run's rows by path. A URL told twice would leave one entry, the later one.
std::map<std::string, TReportedUrl> Report(TStoreReports& reports, std::int64_t run) {
  std::map<std::string, TReportedUrl> rows;
  std::string problem;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
  // give. A failure is recorded and the rows told so far are returned.
  EXPECT_TRUE(reports.ForEachUrl(run, [&](const TReportedUrl& row) { rows[row.Facts.Url.substr(Site.size())] = row; },
                                 problem))
      << problem;
  return rows;
}

TEST(StoreReports, TellEveryUrlOfTheRunWithItsLinksAndTheBrokenOnes) {
  TempFolder folder;
  TStoreOpenResult opened = TCrawlStore::Open(folder.File("s.sqlite"));
  ASSERT_TRUE(opened.Store) << opened.Message;
  TCrawlStore& store = *opened.Store;
  // An earlier run met a URL this one never meets: it is not told.
  store.BeginRun(Site, {});
  // Home links "old" in the first run only. The second run below reads home again without that
  // link.
  Fetched(store, Read("", {"old"}));
  store.UrlSettled(Facts("old", TUrlVerdict::Listed));
  store.RunEnded(TRunOutcome::Complete);

  const std::int64_t run = store.BeginRun(Site, {});
  // "gone" is linked twice under two texts, to see that the page counts once and that the first
  // text is told. The fifth text, "Skip", belongs to the left-out link.
  Fetched(store, Read("", {"a", "gone", "down", "gone"}, {"A", "Gone", "Down", "Gone again", "Skip"}, {"skip"}));
  // The link back to home gives the start URL a referrer too, and "gone" gets its second linking
  // page.
  Fetched(store, Read("a", {"gone", ""}, {"first", "home", "Deep"}, {"deep"}));
  TPageRecord gone;
  gone.Entry = {1, Site + "gone"};
  gone.Status = 404;
  Fetched(store, gone, TUrlVerdict::Status, 404);
  // No answer came, so there is no page record: the URL is settled alone, with status 0 and the
  // reason in Failure.
  TUrlFacts down = Facts("down", TUrlVerdict::Failed, 0);
  down.Failure = THttpFailure::Refused;
  store.UrlSettled(down);
  // Left-out links are settled without a request. They still get rows, with the page that named
  // them as referrer.
  store.UrlSettled(Facts("skip", TUrlVerdict::Filter, 0));
  store.UrlSettled(Facts("deep", TUrlVerdict::Depth, 0));
  // A limit's drop does not undo what the run found of a URL.
  store.UrlSettled(Facts("gone", TUrlVerdict::NotReached, 0));
  store.RunEnded(TRunOutcome::Complete);

  std::string problem;
  std::unique_ptr<TStoreReports> reports = TStoreReports::Open(store.Path(), problem);
  ASSERT_TRUE(reports) << problem;
  std::map<std::string, TReportedUrl> rows = Report(*reports, run);
  // The home page, a, gone, down, skip and deep. The count is checked first because rows[path]
  // below would add an empty row for a missing path instead of failing.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_FALSE(rows.contains("old"));
  // Pages linking each URL (a page linking one twice counts once), and the first of them.
  const std::map<std::string, std::pair<std::int64_t, std::string>> links = {
      {"", {1, Site + "a"}},  {"a", {1, Site}},    {"gone", {2, Site}},
      {"down", {1, Site}},    {"skip", {1, Site}}, {"deep", {1, Site + "a"}}};
  for (const auto& [path, expected] : links) {
    EXPECT_EQ(rows[path].Inlinks, expected.first) << path;
    EXPECT_EQ(rows[path].Facts.Referrer, expected.second) << path;
  }
  EXPECT_EQ(rows["gone"].Facts.Verdict, TUrlVerdict::Status);
  EXPECT_EQ(rows["down"].Facts.Failure, THttpFailure::Refused);
  EXPECT_EQ(rows["a"].Facts.Title, "T a");
  // What a request settled lands in its page's row, however the writer groups the two.
  EXPECT_EQ(rows["a"].Facts.ContentType, "text/html");
  EXPECT_EQ(rows["a"].Facts.Bytes, 1000 + static_cast<std::int64_t>((Site + "a").size()));
  EXPECT_EQ(rows["a"].Facts.ResponseMs, 7);
  EXPECT_EQ(rows["gone"].Facts.ContentType, "text/html");

  std::vector<std::string> broken;
  ASSERT_TRUE(reports->ForEachBrokenLink(
      run,
      [&](const TBrokenLink& link) {
        // One line per link, as "from>to status text". A link from the home page starts with ">"
        // because its path is empty.
        broken.push_back(link.From.substr(Site.size()) + ">" + link.To.substr(Site.size()) + " " +
                         std::to_string(link.Status) + " " + link.Text);
      },
      problem));
  // The second link from home to "gone" is not told again, while the one from "a" is, with its own
  // text. Left-out links are not broken ones. The order is that of the pages, then of the links on
  // each.
  EXPECT_EQ(broken, (std::vector<std::string>{">gone 404 Gone", ">down 0 Down", "a>gone 404 first"}));

  std::vector<std::string> pages;
  ASSERT_TRUE(reports->PagesLinkingTo(run, Site + "gone", 10, pages, problem));
  EXPECT_EQ(pages, (std::vector<std::string>{Site, Site + "a"}));
  // The same vector is passed again: the two pages of the call before must be replaced, not added
  // to, and the limit of 1 must hold.
  ASSERT_TRUE(reports->PagesLinkingTo(run, Site + "gone", 1, pages, problem));
  EXPECT_EQ(pages.size(), 1u);
  // A URL the run never met is an empty answer and not an error, so the call still returns true.
  ASSERT_TRUE(reports->PagesLinkingTo(run, Site + "never-met", 10, pages, problem));
  EXPECT_TRUE(pages.empty());
}

// A file the first version of the store wrote.
inline const std::string FirstSchema = std::string(VersionOneSchema) + R"sql(
INSERT INTO runs VALUES(1, 'http://site.test/', 1700000000, 1700000100, 0);
INSERT INTO urls(id, url, depth, status, has_text, listed, title, first_seen, last_fetched)
  VALUES(1, 'http://site.test/', 0, 200, 1, 1, 'Home', 1700000000, 1700000000);
INSERT INTO links VALUES(1, x'01');
)sql";

// Writes an old file with plain SQLite, lets the store open it, then checks both sides of the
// upgrade: the old page can be recalled, and a new run can keep link texts and report them.
TEST(StoreReports, AFileOfTheFirstSchemaIsUpgradedAndKeepsItsPages) {
  TempFolder folder;
  const std::string path = folder.File("old.sqlite");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, FirstSchema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  TStoreOpenResult opened = TCrawlStore::Open(path);
  ASSERT_TRUE(opened.Store) << opened.Message;
  TCrawlStore& store = *opened.Store;
  // Asked before the new run, because reading the home page again below gives it the title "T ".
  const std::optional<TStoredPage> home = store.RecallPage(Site);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->Title, "Home");
  const std::int64_t run = store.BeginRun(Site, {});
  Fetched(store, Read("", {"a"}, {"A"}));
  TPageRecord failing;
  failing.Entry = {1, Site + "a"};
  failing.Status = 500;
  Fetched(store, failing, TUrlVerdict::Status, 500);
  // The run is not ended here. Commit puts its rows into the file before the reports open it by
  // its path.
  store.Commit();
  std::string problem;
  std::unique_ptr<TStoreReports> reports = TStoreReports::Open(path, problem);
  ASSERT_TRUE(reports) << problem;
  EXPECT_EQ(Report(*reports, run).size(), 2u);
  std::vector<std::string> broken;
  ASSERT_TRUE(reports->ForEachBrokenLink(run, [&](const TBrokenLink& link) { broken.push_back(link.Text); }, problem));
  // The one link of the new run leads to the page answered with 500, so a server error counts as
  // broken, and its text was kept in the upgraded file.
  EXPECT_EQ(broken, std::vector<std::string>{"A"});
}

TEST(LinkTexts, PackAndUnpackKeepEachTextAndDropACutOffOne) {
  // The edge cases of a length: none at all, 200 bytes, which is more than seven bits can hold,
  // and a text whose five bytes are only four letters.
  const std::vector<std::string> texts = {"", "Home", std::string(200, 'x'), "caf\xc3\xa9"};
  // The unpacked texts are views that own nothing, so the packed string is kept in a variable
  // while they are compared.
  const std::string packed = PackLinkTexts(texts);
  const std::vector<std::string_view> back = UnpackLinkTexts(packed);
  ASSERT_EQ(back.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(back[i], texts[i]);
  // One byte less cuts into the last text. That one is dropped whole and the three before it stay.
  EXPECT_EQ(UnpackLinkTexts(std::string_view(packed).substr(0, packed.size() - 1)).size(), texts.size() - 1);
  EXPECT_TRUE(UnpackLinkTexts("\xff").empty());  // a length never ended
}

}  // namespace
