// What the window tells of each URL: the list's columns of a row's facts (also in the mode
// that lists every page, where they say why search engines would not list a row), and the
// "Problems" tab with the page that links to each URL, its pop-up and its note without a store.
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <map>
#include <tuple>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "app/BarChart.h"
#include "app/ProblemsModel.h"
#include "app/ProblemsPage.h"
#include "app/ResultsHeader.h"
#include "app/ResultsModel.h"
#include "app/RowFacts.h"
#include "app/SiteTreePage.h"

namespace {

constexpr int CrawlTimeoutMs = 15000;

// URL → status, problem, linked from, as the tab shows them.
using TShownProblems = std::map<QString, std::tuple<QString, QString, QString>>;

}  // namespace

class TWindowProblemsTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    ASSERT_TRUE(Server.Start());
    Server.Route("/robots.txt", TestResponse::WithType(200, "text/plain", "User-agent: *\nDisallow: /private/\n"));
    Server.Route("/", TestResponse::Html("<title>Home</title><a href=/a.html>A</a><a href=/missing>M</a>"
                                         "<a href=/broken>B</a><a href=/hidden.html>H</a><a href=/copy.html>C</a>"
                                         "<a href=/old>O</a><a href=/private/x.html>P</a>"));
    Server.Route("/a.html", TestResponse::Html("<title>A</title>"));
    Server.Route("/missing", TestResponse::Html("<title>Not here</title>", 404));
    Server.Route("/broken", TestResponse::Html("<title>Oops</title>", 500));
    Server.Route("/hidden.html", TestResponse::Html("<title>Hidden</title><meta name=robots content=noindex>"));
    Server.Route("/copy.html", TestResponse::Html("<title>Copy</title><link rel=canonical href=/a.html>"));
    Server.Route("/old", TestResponse::Redirect(301, "/a.html"));
  }
  QString U(const std::string& path) const { return QString::fromStdString(Server.Url(path)); }

  void Crawl(bool listEveryPage = false) {
    Form->ListIndexableBox->setChecked(!listEveryPage);
    StartCrawl(Server.Url("/"));
    ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
    Form->ResultsModel().FlushPendingRows();
  }
  // The cell of the row listing url in the column of that caption; "(no row)" without one.
  QString Cell(const QString& url, const QString& caption) const {
    const TResultsModel& model = Form->ResultsModel();
    for (int row = 0; row < model.rowCount(); ++row) {
      if (QString::fromStdString(std::string(model.CrawlRows().Url(model.RowIndex(row)))) == url)
        return model.data(model.index(row, ColumnNamed(caption))).toString();
    }
    return "(no row)";
  }
  TShownProblems Problems() const {
    const TProblemsModel& model = Form->ProblemsTab->Model();
    TShownProblems shown;
    auto text = [&](int row, int column) { return model.data(model.index(row, column)).toString(); };
    for (int row = 0; row < model.rowCount(); ++row)
      shown[text(row, TProblemsModel::UrlColumn)] = {text(row, TProblemsModel::StatusColumn),
                                                     text(row, TProblemsModel::ProblemColumn),
                                                     text(row, TProblemsModel::ReferrerColumn)};
    return shown;
  }
  TestHttpServer Server;
};

TEST_F(TWindowProblemsTest, ColumnsTellEachRowsFacts) {
  MakeWindow();
  Crawl();
  EXPECT_EQ(Cell(U("/"), "Status"), "200");
  EXPECT_EQ(Cell(U("/"), "Listed"), "yes");
  EXPECT_EQ(Cell(U("/"), "Depth"), "0");
  EXPECT_EQ(Cell(U("/a.html"), "Depth"), "1");
  EXPECT_EQ(Cell(U("/a.html"), "Content type"), "text/html");
  EXPECT_EQ(Cell(U("/a.html"), "Size"), "16 bytes");
  EXPECT_TRUE(Cell(U("/a.html"), "Response time").endsWith(" ms")) << Cell(U("/a.html"), "Response time").toStdString();
  // Only listed pages are rows; the list shows the webmaster's columns first, the rest hidden.
  EXPECT_EQ(Form->ResultsModel().rowCount(), 2);
  for (const char* shown : {"Page Title", "Page URL", "Last modified", "Status", "Listed"})
    EXPECT_FALSE(Form->ListView1->isColumnHidden(ColumnNamed(shown))) << shown;
  for (const char* hidden : {"Depth", "Content type", "Response time", "Size"})
    EXPECT_TRUE(Form->ListView1->isColumnHidden(ColumnNamed(hidden))) << hidden;

  // A number column sorts by value, both ways.
  Form->ListView1->horizontalHeader()->setSortIndicator(ColumnNamed("Depth"), Qt::DescendingOrder);
  ASSERT_TRUE(WaitForList());
  EXPECT_EQ(Form->ResultsModel().data(Form->ResultsModel().index(0, 1)).toString(), U("/a.html"));
}

TEST_F(TWindowProblemsTest, ListingEveryPageTheColumnsSayWhatEachRowIs) {
  MakeWindow();
  Crawl(true);
  // A 404's body is never read, so it is not listed even then; a 500's is.
  EXPECT_EQ(Cell(U("/missing"), "Listed"), "(no row)");
  EXPECT_EQ(Cell(U("/broken"), "Status"), "500");
  EXPECT_EQ(Cell(U("/broken"), "Listed"), "status");
  EXPECT_EQ(Cell(U("/hidden.html"), "Listed"), "noindex");
  EXPECT_EQ(Cell(U("/copy.html"), "Listed"), QString("canonical \u2192 ") + U("/a.html"));
  EXPECT_EQ(Cell(U("/a.html"), "Listed"), "yes");
  EXPECT_EQ(Cell(U("/private/x.html"), "Listed"), "(no row)");
  // The same rows are problems still.
  const TShownProblems problems = Problems();
  EXPECT_EQ(std::get<1>(problems.at(U("/hidden.html"))), "noindex");
  EXPECT_EQ(std::get<1>(problems.at(U("/missing"))), "status");
  EXPECT_EQ(std::get<1>(problems.at(U("/broken"))), "status");
}

TEST_F(TWindowProblemsTest, TheProblemsTabListsEachWithThePageThatLinksIt) {
  MakeWindow();
  Crawl();
  const QString home = U("/");
  const TShownProblems expected = {
      {U("/missing"), {"404", "status", home}},
      {U("/broken"), {"500", "status", home}},
      {U("/hidden.html"), {"200", "noindex", home}},
      {U("/copy.html"), {"200", QString("canonical \u2192 ") + U("/a.html"), home}},
      {U("/old"), {"200", QString("redirect \u2192 ") + U("/a.html"), home}},
      {U("/private/x.html"), {"", "robots.txt", home}},
  };
  // The linking pages are read from the store after the crawl.
  EXPECT_TRUE(WaitFor([&] { return Problems() == expected; }, CrawlTimeoutMs));
  EXPECT_EQ(Problems(), expected);
  EXPECT_TRUE(Form->ProblemsTab->Note->text().startsWith("6 URLs to look at.")) << Form->ProblemsTab->Note->text().toStdString();
  EXPECT_FALSE(Form->ProblemsTab->Note->text().contains("no crawl store"));

  // A problem's pop-up lists the pages that link it.
  Form->PageControl1->setCurrentWidget(Form->ProblemsTab);
  QTableView* view = Form->ProblemsTab->View;
  for (int row = 0; row < view->model()->rowCount(); ++row)
    if (view->model()->index(row, TProblemsModel::UrlColumn).data().toString() == U("/missing")) view->selectRow(row);
  EXPECT_EQ(Form->ProblemsTab->SelectedUrl(), U("/missing"));
  ASSERT_TRUE(Form->ProblemsTab->LinkingPagesEntry->isEnabled());
  EXPECT_EQ(LinkingPagesOf(Form->ProblemsTab->LinkingPagesEntry, CrawlTimeoutMs), QStringList{home});
  EXPECT_TRUE(Form->ProblemsTab->ReportButton->isEnabled());

  // The chart by status counts the requests: 2xx (home, a, hidden, copy, old's answer), 4xx, 5xx.
  const TBarChart::TBars bars = Form->SiteTreeTab->StatusChart->Bars();
  ASSERT_EQ(bars.size(), 5u);
  EXPECT_EQ(bars[0], std::make_pair(QString("2xx"), std::uint64_t{5}));
  EXPECT_EQ(bars[2].second, 1u);
  EXPECT_EQ(bars[3].second, 1u);
}

// The progress line stands beside the buttons, never over "Report…".
TEST_F(TWindowProblemsTest, TheProgressLineLeavesTheButtonsFree) {
  MakeWindow();
  for (const QSize size : {QSize(715, 602), QSize(1024, 700)}) {
    Form->resize(size);
    QCoreApplication::processEvents();
    for (const QAbstractButton* button : Form->Panel2->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
      EXPECT_FALSE(button->geometry().intersects(Form->ProgressLabel->geometry())) << button->text().toStdString();
    EXPECT_GT(Form->ProgressLabel->width(), 0) << size.width();
  }
}

TEST_F(TWindowProblemsTest, WithoutAStoreTheTabSaysSo) {
  const QByteArray notAFolder = FilePath("state-file").toLocal8Bit();
  QFile file(QString::fromLocal8Bit(notAFolder));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  TEnvironmentValue stateHome("XDG_STATE_HOME", &notAFolder);
  MakeWindow();
  Crawl();
  const TShownProblems problems = Problems();
  EXPECT_EQ(problems.size(), 6u);
  EXPECT_EQ(problems.at(U("/missing")), std::make_tuple(QString("404"), QString("status"), QString()));
  EXPECT_TRUE(Form->ProblemsTab->Note->text().contains("The last crawl kept no crawl store"))
      << Form->ProblemsTab->Note->text().toStdString();
  EXPECT_FALSE(Form->ProblemsTab->LinkingPagesEntry->isEnabled());
}

// A row's facts are the listed URL's that the crawl just added a row for: a row listed
// before (a resumed crawl's) or a URL that added none keeps what it had.
TEST(RowFactsTest, FactsGoToTheRowJustAddedForTheirUrl) {
  TResultRows rows = {{"Seed", "http://h.invalid/seed"}};
  TRowFacts facts;
  TUrlFacts settled;
  settled.Url = "http://h.invalid/other";
  settled.Status = 200;
  facts.Settled(rows, settled);  // listed, but no row of its own came
  EXPECT_FALSE(facts.Known(0));

  rows.push_back({"New", "http://h.invalid/new"});
  settled.Url = "http://h.invalid/old";
  settled.FinalUrl = "http://h.invalid/new";  // listed under the URL that answered
  settled.ContentType = "Text/HTML; charset=UTF-8";
  settled.Bytes = std::int64_t{1} << 40;  // beyond what a row keeps
  settled.ResponseMs = 12;
  settled.Depth = 3;
  facts.Settled(rows, settled);
  EXPECT_FALSE(facts.Known(0));
  ASSERT_TRUE(facts.Known(1));
  EXPECT_EQ(facts.Status(1), 200);
  EXPECT_EQ(facts.Depth(1), 3);
  EXPECT_EQ(facts.ContentType(1), "text/html");
  EXPECT_EQ(facts.Bytes(1), std::int64_t{UINT32_MAX} - 1);
  EXPECT_EQ(facts.ResponseMs(1), 12);
  EXPECT_EQ(facts.Listing(1), "yes");

  // Listed only because every page is: the reason search engines have.
  rows.push_back({"Copy", "http://h.invalid/copy"});
  TUrlFacts copy;
  copy.Url = "http://h.invalid/copy";
  copy.ListedAnyway = TUrlVerdict::Canonical;
  copy.Target = "http://h.invalid/new";
  facts.Settled(rows, copy);
  EXPECT_EQ(facts.Listing(2), "canonical \u2192 http://h.invalid/new");
  EXPECT_EQ(facts.Status(2), std::nullopt);  // no status told
  EXPECT_EQ(facts.Bytes(2), std::nullopt);

  // A URL that was not listed touches no row.
  rows.push_back({"Later", "http://h.invalid/later"});
  TUrlFacts refused;
  refused.Url = "http://h.invalid/later";
  refused.Verdict = TUrlVerdict::NoIndex;
  facts.Settled(rows, refused);
  EXPECT_FALSE(facts.Known(3));
  facts.Clear();
  EXPECT_FALSE(facts.Known(1));
}

// With every column shown, the list still fits its width: a column hidden at first comes
// back at its own width, also as the last one.
TEST_F(TWindowProblemsTest, EveryColumnShownFitsTheList) {
  MakeWindow();
  for (int k = 0; k < 100; ++k) {
    Form->Engine().Results().push_back({"Title " + std::to_string(k), "http://x.invalid/" + std::to_string(k)});
    Form->ResultsModel().RowAdded(Form->Engine().Results().size() - 1);
  }
  Form->ResultsModel().FlushPendingRows();
  for (int column = 0; column < Form->ListView1->model()->columnCount(); ++column)
    Form->ListHeader->SetColumnShown(column, true);
  for (const QSize size : {QSize(1024, 700), QSize(1600, 1000)}) {
    Form->resize(size);
    QCoreApplication::processEvents();
    int shown = 0;
    for (int column = 0; column < Form->ListView1->model()->columnCount(); ++column)
      shown += Form->ListView1->columnWidth(column);
    EXPECT_EQ(shown, Form->ListView1->viewport()->width()) << size.width();
    EXPECT_FALSE(Form->ListView1->horizontalScrollBar()->isVisible()) << size.width();
  }
}
