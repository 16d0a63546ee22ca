// The window and the crawl store: Start asks whether to continue an unfinished crawl of the
// address, and closing the window during a crawl keeps it resumable.
#include <QPushButton>
#include <QTableView>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "app/ResultsModel.h"
#include "store/CrawlStore.h"

namespace {

constexpr int CrawlTimeoutMs = 15000;
const QString Question = "An unfinished crawl of this site was found (1 pages). Continue it?";

QStringList Titles(const QTableView* view) {
  QStringList texts;
  for (int row = 0; row < view->model()->rowCount(); ++row) texts << view->model()->index(row, 0).data().toString();
  texts.sort();
  return texts;
}

}  // namespace

class TWindowStoreTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    ASSERT_TRUE(Server.Start());
    Server.ServeSite({
        {"/", "<title>Home</title><a href=\"/a.html\">a</a>"},
        {"/a.html", "<title>apple</title>"},
    });
  }

  // The site's store holds a run that listed the home page (under a title of its own) and
  // was stopped before /a.html.
  void StoreUnfinishedCrawl() {
    const std::string path = DefaultStatePath(Server.Url("/"));
    ASSERT_TRUE(MakeStateFolders(path));
    TStoreOpenResult opened = TCrawlStore::Open(path);
    ASSERT_TRUE(opened.Store) << opened.Message;
    TCrawlStore& store = *opened.Store;
    store.BeginRun(Server.Url("/"), {{"--depth", "all"}});
    store.UrlVisited(Server.Url("/"));
    store.RowListed({"Home as stored", Server.Url("/"), std::nullopt}, {});
    store.EntryQueued({1, Server.Url("/a.html")});
    store.RunEnded(TRunOutcome::Interrupted);
  }

  TestHttpServer Server;
};

TEST_F(TWindowStoreTest, YesContinuesTheStoredCrawl) {
  StoreUnfinishedCrawl();
  MakeWindow();
  Catcher->BoxAnswers = {QMessageBox::Yes};
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  EXPECT_EQ(Catcher->CountText(Question), 1);
  Form->ResultsModel().FlushPendingRows();
  EXPECT_EQ(Titles(Form->ListView1), (QStringList{"Home as stored", "apple"}));
}

TEST_F(TWindowStoreTest, NoStartsAFreshCrawlAndCancelNone) {
  StoreUnfinishedCrawl();
  MakeWindow();
  Catcher->BoxAnswers = {QMessageBox::Cancel};
  StartCrawl(Server.Url("/"));
  EXPECT_EQ(Catcher->CountText(Question), 1);
  EXPECT_TRUE(Form->BitBtn5->isEnabled()) << "nothing started";
  SpinFor(200);
  EXPECT_TRUE(Server.Requests().empty());

  Catcher->BoxAnswers = {QMessageBox::No};
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  EXPECT_EQ(Catcher->CountText(Question), 2);
  Form->ResultsModel().FlushPendingRows();
  EXPECT_EQ(Titles(Form->ListView1), (QStringList{"Home", "apple"}));

  // The crawl ended: the next Start asks nothing.
  Catcher->BoxAnswers = {QMessageBox::No};  // "Save results before starting a new crawl?"
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(2, CrawlTimeoutMs));
  EXPECT_EQ(Catcher->CountText(Question), 2);
}

TEST_F(TWindowStoreTest, ClosingDuringACrawlKeepsItResumable) {
  Server.Route("/", TestResponse::Html("<title>Home</title><a href=\"/slow\">slow</a>"));
  TestResponse slow = TestResponse::Html("<title>Late</title>");
  slow.DelayMs = 400;
  Server.Route("/slow", slow);
  MakeWindow();
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitFor([&] { return Server.CountRequests("/slow") == 1; }, CrawlTimeoutMs));
  SpinFor(50);
  Catcher->BoxAnswers = {QMessageBox::No};  // "Save results before quitting?"
  EXPECT_TRUE(Form->close());

  // Committed and let go on closing, before the window is gone.
  TStoreOpenResult opened = TCrawlStore::Open(DefaultStatePath(Server.Url("/")));
  ASSERT_TRUE(opened.Store) << opened.Message;
  const std::optional<TStoredRun> run = opened.Store->UnfinishedRun();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->Listed, 1u) << "the home page, committed when the window closed";
  EXPECT_EQ(run->Queued, 1u) << "/slow, on its way";
}

// The end notice says what changed since the last complete crawl of the site.
TEST_F(TWindowStoreTest, TheEndNoticeTellsWhatChangedSinceTheLastCrawl) {
  MakeWindow();
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  // The counts by outcome, then what changed.
  EXPECT_EQ(Catcher->Boxes.back().Details, "2 pages listed\nFirst crawl of this site: 2 new, 0 changed, 0 unchanged, 0 gone");

  Server.ServeSite({{"/", "<title>Home</title>"}});  // the link to /a.html is gone
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(2, CrawlTimeoutMs));
  EXPECT_EQ(Catcher->Boxes.back().Details.section('\n', 1),
            "Since the last crawl: 0 new, 1 changed, 0 unchanged, 1 gone (not reached: 1)");
  EXPECT_EQ(Titles(Form->ListView1), QStringList({"Home"}));
}
