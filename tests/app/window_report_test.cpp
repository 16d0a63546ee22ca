// The audit report in the window: "Report…" (button and save menu entry) writes the report
// and its broken links after a crawl; a row's "Show the pages that link here" lists them.
#include <zlib.h>

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "app/ResultsModel.h"

namespace {

// Crawls a small site with one missing page and checks what the window makes of its links: the
// report with its broken links file, and the list of pages linking to a row. The fixture serves
// the site and selects rows; the helpers above it turn saved files back into lines. Each test
// crawls first and waits for the notice, because the report and the linking pages come from a
// finished crawl. File dialogs are answered by Catcher, so its answer must be set before the save
// is triggered.
constexpr int CrawlTimeoutMs = 15000;

// The CRLF that ends the last line leaves an empty piece after the split, which is dropped:
// "a\r\nb\r\n" gives two lines.
QStringList Lines(const QByteArray& bytes) {
  QStringList lines = QString::fromUtf8(bytes).split("\r\n");
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

QByteArray ReadGzip(const QString& path) {
  gzFile file = gzopen(path.toLocal8Bit().constData(), "rb");
  if (file == nullptr) return {};
  QByteArray bytes;
  char buffer[4096];
  // gzread gives 0 at the end and -1 on an error, and both end the loop.
  int read = 0;
  while ((read = gzread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, read);
  gzclose(file);
  return bytes;
}

}  // namespace

class TWindowReportTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    ASSERT_TRUE(Server.Start());
    // "/gone" is linked from both pages but not served, so it answers 404 and makes two broken
    // links.
    Server.ServeSite({
        {"/", "<title>Home</title><a href=\"/a.html\">Apple</a><a href=\"/gone\">Gone</a>"},
        {"/a.html", "<title>apple</title><a href=\"/gone\">Gone too</a><a href=\"/\">Home</a>"},
    });
  }
  QString U(const std::string& path) const { return QString::fromStdString(Server.Url(path)); }

  // A box shown earlier in the test counts too, so each wait needs a text that has not appeared
  // before.
  bool WaitForBox(const QString& text) {
    return WaitFor([&] { return Catcher->CountText(text) > 0; }, CrawlTimeoutMs);
  }
  void SelectRowOf(const QString& url) {
    // Rows still pending are not in the model yet, so they are flushed before the search.
    Form->ResultsModel().FlushPendingRows();
    TResultsModel& model = Form->ResultsModel();
    for (int row = 0; row < model.rowCount(); ++row) {
      if (QString::fromStdString(std::string(model.CrawlRows().Url(model.RowIndex(row)))) == url)
        Form->ListView1->selectRow(row);
    }
  }
  // The pages the linking pages' window lists for the selected row, once it has read them.
  QStringList LinkingPages() { return LinkingPagesOf(Form->LinkingPagesEntry, CrawlTimeoutMs); }

  TestHttpServer Server;
};

TEST_F(TWindowReportTest, ReportWritesBothFilesAfterACrawl) {
  MakeWindow();
  EXPECT_FALSE(Form->ReportButton->isEnabled()) << "no crawl yet";
  EXPECT_EQ(Form->ReportButton->text(), QString("Report\u2026"));
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  ASSERT_TRUE(WaitFor([&] { return Form->ReportButton->isEnabled(); }, 2000));
  EXPECT_TRUE(Form->ReportEntry->isEnabled());

  Catcher->FileAnswers = {FilePath("audit.csv")};
  QTest::mouseClick(Form->ReportButton, Qt::LeftButton);
  ASSERT_TRUE(WaitForBox("The report was saved as audit.csv, its broken links as audit-broken-links.csv."));
  EXPECT_EQ(Catcher->Dialogs.back().Name, "ReportDialog");
  const QStringList report = Lines(ReadFileBytes(FilePath("audit.csv")));
  // The header and one line for each URL: the home page, "/a.html" and "/gone".
  ASSERT_EQ(report.size(), 4) << report.join("\n").toStdString();
  EXPECT_TRUE(report[0].startsWith("url,final_url,status,listed,reason,"));
  EXPECT_EQ(report.filter(U("/gone") + ",,404,no,status,1,").size(), 1) << report.join("\n").toStdString();
  // One line for each link, not for each target, so "/gone" comes twice, each time with its own
  // link text.
  EXPECT_EQ(Lines(ReadFileBytes(FilePath("audit-broken-links.csv"))),
            (QStringList{"from,to,status,link_text", U("/") + "," + U("/gone") + ",404,Gone",
                         U("/a.html") + "," + U("/gone") + ",404,Gone too"}));

  // The save menu's entry does the same; a ".gz" name compresses both.
  Catcher->FileAnswers = {FilePath("again.csv.gz")};
  PickSaveEntry(Form->ReportEntry);
  ASSERT_TRUE(WaitForBox("The report was saved as again.csv.gz, its broken links as again-broken-links.csv.gz."));
  // The unpacked lines must equal those of the first report, as no crawl ran between the two
  // saves.
  EXPECT_EQ(Lines(ReadGzip(FilePath("again.csv.gz"))), report);
  EXPECT_EQ(Lines(ReadGzip(FilePath("again-broken-links.csv.gz"))).size(), 3);
}

TEST_F(TWindowReportTest, ARowListsThePagesThatLinkIt) {
  MakeWindow();
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  EXPECT_EQ(Form->LinkingPagesEntry->text(), "Show the pages that link here");
  SelectRowOf(U("/a.html"));
  EXPECT_EQ(LinkingPages(), QStringList{U("/")});
  SelectRowOf(U("/"));
  EXPECT_EQ(LinkingPages(), QStringList{U("/a.html")});
}

TEST_F(TWindowReportTest, AReportThatCannotBeSavedIsToldAndTheWindowGoesOn) {
  MakeWindow();
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  // The folder does not exist, so the file cannot be created there.
  Catcher->FileAnswers = {FilePath("no-such-folder/audit.csv")};
  QTest::mouseClick(Form->ReportButton, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !Catcher->Boxes.empty() && Catcher->Boxes.back().Caption == "Warning!"; },
                      CrawlTimeoutMs));
  EXPECT_TRUE(Catcher->Boxes.back().Text.startsWith("The report could not be saved.")) << Catcher->Boxes.back().Text.toStdString();
  EXPECT_TRUE(Form->ReportButton->isEnabled());
}
