// The window driving real crawls of a local site: the list, the end notice, Stop/Pause and
// Continue, sorting, the list's menu, saving in every form, recent addresses, the
// developer files.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "app/BusySpinner.h"
#include "app/LinkLabel.h"
#include "app/ResultsModel.h"
#include "app/SpinEdit.h"
#include "app/StatusBar.h"
#include "output/SitemapOutput.h"

namespace {

constexpr int CrawlTimeoutMs = 15000;

// Reads through the view's own model, so the texts come in the order shown, after any sort.
QStringList ColumnTexts(const QTableView* view, int column) {
  QStringList texts;
  const auto* model = view->model();
  for (int row = 0; row < model->rowCount(); ++row) texts << model->index(row, column).data().toString();
  return texts;
}

// The section's position is in viewport coordinates, and the viewport is also where the click is
// sent. A column scrolled out of view would not be hit.
void ClickHeader(QTableView* view, int column) {
  QHeaderView* header = view->horizontalHeader();
  const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void SelectRow(QTableView* view, int row) {
  const QRect cell = view->visualRect(view->model()->index(row, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

}  // namespace

class TWindowCrawlTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    ASSERT_TRUE(Server.Start());
    // The titles differ in case, punctuation and accents, which gives the sorts something to show.
    // The last page is linked from "/b.html" alone, with an "&amp;" that must become "&" before
    // the request. Its \xE9 is a single Latin-1 byte, not valid UTF-8, and is expected in the list
    // as an accented "e".
    Server.ServeSite({
        {"/", "<title>Home</title><a href=\"/b.html\">b</a> <a href=\"/a.html\">a</a> <a href=\"/u.html\">u</a>"},
        {"/a.html", "<title>apple</title>"},
        {"/b.html", "<title>Banana</title><a href=\"/a.html?x=1&amp;y=2\">query</a>"},
        {"/u.html", "<title>_under</title>"},
        {"/a.html?x=1&y=2", "<title>Caf\xE9</title>"},
    });
  }

  // Crawls the local site to its end.
  void CrawlSite() {
    StartCrawl(Server.Url("/"));
    // Counts the notices caught so far and waits for one more, so the helper also works after an
    // earlier crawl in the same test. The flush then brings rows that are still pending into the
    // list before it is read.
    ASSERT_TRUE(WaitForNotice(Catcher->CountText("Indexing pages has been finished!") + 1, CrawlTimeoutMs));
    Form->ResultsModel().FlushPendingRows();
  }

  TestHttpServer Server;
};

TEST_F(TWindowCrawlTest, ACrawlFillsTheListAndShowsTheEndNoticeOnce) {
  MakeWindow(true);
  StartCrawl(Server.Url("/"));
  // Running: everything but the developer tabs and the save button is locked.
  EXPECT_FALSE(Form->BitBtn5->isEnabled());
  EXPECT_TRUE(Form->BitBtn6->isEnabled());
  EXPECT_FALSE(Form->ComboBox4->isEnabled());
  EXPECT_FALSE(Form->Edit11->isEnabled());
  EXPECT_FALSE(Form->SpinEdit2->isEnabled());
  EXPECT_FALSE(Form->Label33->isEnabled());
  EXPECT_TRUE(Form->Memo4->isEnabled());
  EXPECT_TRUE(Form->BitBtn7->isEnabled());
  EXPECT_TRUE(Form->Animate1->Active());
  EXPECT_EQ(Form->RunState(), TRunState::Running);
  // The Site Map tab shown during a crawl keeps "Start" disabled.
  Form->PageControl1->setCurrentWidget(Form->TabSheet4);
  Form->PageControl1->setCurrentWidget(Form->TabSheet3);
  EXPECT_FALSE(Form->BitBtn5->isEnabled());

  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  // A second notice would need time to appear, so the count is taken after this pause and not
  // straight away.
  SpinFor(300);
  EXPECT_EQ(Catcher->CountText("Indexing pages has been finished!"), 1);
  const TCaughtBox& notice = Catcher->Boxes.back();
  EXPECT_EQ(notice.Caption, "Varnholt Sitemap Generator");
  EXPECT_EQ(notice.Icon, QMessageBox::NoIcon);
  EXPECT_EQ(notice.Buttons, QList<QMessageBox::StandardButton>({QMessageBox::Ok}));

  EXPECT_EQ(Form->ListView1->model()->rowCount(), 5);
  QStringList titles = ColumnTexts(Form->ListView1, 0);
  // The order of arrival is not what is tested here, so the titles are sorted first. QString
  // compares by code unit: capitals, then "_", then small letters, which puts "Home" before
  // "_under" and "_under" before "apple".
  titles.sort();
  EXPECT_EQ(titles, QStringList({"Banana", QString::fromUtf8("Caf\xC3\xA9"), "Home", "_under", "apple"}));
  EXPECT_EQ(Form->StatusBar1->PanelText(2), "Pages: 5");
  EXPECT_EQ(Form->Label3->text(), "5");
  EXPECT_TRUE(Form->BitBtn5->isEnabled());
  EXPECT_FALSE(Form->BitBtn6->isEnabled());
  EXPECT_EQ(Caption(Form->BitBtn6->text()), "Stop/Pause");
  EXPECT_TRUE(Form->ComboBox4->isEnabled());
  EXPECT_TRUE(Form->SpinEdit2->isEnabled());
  EXPECT_TRUE(Form->Label33->isEnabled());
  EXPECT_FALSE(Form->Animate1->Active());
  EXPECT_EQ(Form->RunState(), TRunState::Idle);
  EXPECT_FALSE(Form->ListView1->model()->index(0, 0).data(Qt::DecorationRole).isNull());
}

TEST_F(TWindowCrawlTest, EnterInTheStartingUrlFieldStartsAndCleansTheAddress) {
  MakeWindow();
  // The blanks at both ends must go, while "#top" stays in the field. The server still sees a
  // plain "/", since a fragment is not sent with a request.
  Form->ComboBox4->setEditText(QString::fromStdString("  " + Server.Url("/") + "#top "));
  QTest::keyClick(Form->ComboBox4, Qt::Key_Return);
  EXPECT_EQ(Form->ComboBox4->currentText(), QString::fromStdString(Server.Url("/") + "#top"));
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  EXPECT_EQ(Server.CountRequests("/"), 1);
  // The Enter that closes the notice is released in the field: no second crawl.
  QTest::keyRelease(Form->ComboBox4, Qt::Key_Return);
  SpinFor(200);
  EXPECT_EQ(Server.CountRequests("/"), 1);
}

TEST_F(TWindowCrawlTest, StopPauseThenContinueFinishesTheCrawlWithEveryPageOnce) {
  std::map<std::string, std::string> pages;
  std::string home = "<title>Slow home</title>";
  for (int k = 0; k < 12; ++k) home += "<a href=\"/p" + std::to_string(k) + "\">p</a>";
  Server.ClearRoutes();
  Server.Route("/", TestResponse::Html(QByteArray::fromStdString(home)));
  for (int k = 0; k < 12; ++k) {
    TestResponse page = TestResponse::Html(QByteArray("<title>P") + QByteArray::number(k) + "</title>");
    // Twelve pages held back 150 ms each come to 1.8 s one at a time, or 0.9 s two at a time: long
    // enough for the pause to fall in the middle of the crawl.
    page.DelayMs = 150;
    Server.Route("/p" + std::to_string(k), page);
  }
  MakeWindow();
  Form->SpinEdit2->setValue(2);
  StartCrawl(Server.Url("/"));
  // The third request means that the home page has been read and its links are being followed, so
  // the pause meets a crawl with work under way and more to come.
  ASSERT_TRUE(WaitFor([&] { return Server.Requests().size() >= 3; }, CrawlTimeoutMs));

  QTest::mouseClick(Form->BitBtn6, Qt::LeftButton);
  EXPECT_EQ(Caption(Form->BitBtn6->text()), "Continue");
  EXPECT_EQ(Form->RunState(), TRunState::Paused);
  EXPECT_TRUE(Form->BitBtn5->isEnabled());
  EXPECT_TRUE(Form->ComboBox4->isEnabled());
  EXPECT_FALSE(Form->Animate1->Active());
  EXPECT_TRUE(Form->Engine().CrawlStopped());
  // Longer than the 150 ms a page takes, so requests that were under way at the pause are answered
  // during this wait; they must not bring up the end notice.
  SpinFor(400);
  EXPECT_EQ(Catcher->CountText("Indexing pages has been finished!"), 0);

  QTest::mouseClick(Form->BitBtn6, Qt::LeftButton);
  EXPECT_EQ(Caption(Form->BitBtn6->text()), "Stop/Pause");
  EXPECT_EQ(Form->RunState(), TRunState::Running);
  EXPECT_FALSE(Form->BitBtn5->isEnabled());
  EXPECT_FALSE(Form->ComboBox4->isEnabled());
  EXPECT_TRUE(Form->Animate1->Active());
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  Form->ResultsModel().FlushPendingRows();
  QStringList urls = ColumnTexts(Form->ListView1, 1);
  // The home page and its twelve links. The size is checked before and after duplicates are
  // removed: a page fetched twice could otherwise make up for a lost one.
  EXPECT_EQ(urls.size(), 13);
  urls.removeDuplicates();
  EXPECT_EQ(urls.size(), 13);
}

// Continue goes on with the site the crawl started on, as with its depth and URL filter: an
// address typed into the field while paused is for the next Start.
TEST_F(TWindowCrawlTest, ContinueKeepsTheSiteOfTheStartWhateverTheFieldShows) {
  std::string home = "<title>Home</title>";
  for (int k = 0; k < 4; ++k) home += "<a href=\"/p" + std::to_string(k) + "\">p</a>";
  Server.ClearRoutes();
  Server.Route("/", TestResponse::Html(QByteArray::fromStdString(home)));
  for (int k = 0; k < 4; ++k) {
    const std::string q = "/q" + std::to_string(k);
    TestResponse page = TestResponse::Html(QByteArray::fromStdString("<title>P</title><a href=\"" + q + "\">q</a>"));
    page.DelayMs = 150;
    Server.Route("/p" + std::to_string(k), page);
    Server.Route(q, TestResponse::Html("<title>Q</title>"));
  }
  MakeWindow();
  Form->SpinEdit2->setValue(1);
  StartCrawl(Server.Url("/"));
  // The second request is for a "/p" page, whose answer is held back 150 ms. Each "/q" link stands
  // on its own "/p" page and nowhere else, so those of the pages not yet read are found after
  // Continue, when the field names another site. Judged by the field they would be dropped, and
  // the counts below would be 0.
  ASSERT_TRUE(WaitFor([&] { return Server.Requests().size() >= 2; }, CrawlTimeoutMs));
  QTest::mouseClick(Form->BitBtn6, Qt::LeftButton);
  ASSERT_EQ(Form->RunState(), TRunState::Paused);
  Form->ComboBox4->setEditText("http://elsewhere.invalid/");

  QTest::mouseClick(Form->BitBtn6, Qt::LeftButton);
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Server.CountRequests("/q" + std::to_string(k)), 1) << k;
  Form->ResultsModel().FlushPendingRows();
  // One home page, four "/p" pages and four "/q" pages.
  EXPECT_EQ(Form->ListView1->model()->rowCount(), 9);
  EXPECT_EQ(Form->ComboBox4->currentText(), "http://elsewhere.invalid/");
}

TEST_F(TWindowCrawlTest, HeaderClicksSortBothWaysWithTheIndicatorAndLaterRowsGoAtTheBottom) {
  MakeWindow();
  CrawlSite();
  QHeaderView* header = Form->ListView1->horizontalHeader();
  EXPECT_EQ(header->sortIndicatorSection(), -1);  // as the rows arrived
  // The first click sorts upwards and a second on the same column downwards. A click on another
  // column starts upwards again, although the last sort ran downwards.
  ClickHeader(Form->ListView1, 0);
  ASSERT_TRUE(WaitForList());
  // Natural order: punctuation first, case and accents folded.
  const QStringList byTitle = {"_under", "apple", "Banana", QString::fromUtf8("Caf\xC3\xA9"), "Home"};
  EXPECT_EQ(ColumnTexts(Form->ListView1, 0), byTitle);
  EXPECT_EQ(Form->SortColumn, 0);
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), 0);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  ClickHeader(Form->ListView1, 0);
  ASSERT_TRUE(WaitForList());
  QStringList reversed = byTitle;
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(ColumnTexts(Form->ListView1, 0), reversed);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

  ClickHeader(Form->ListView1, 1);
  ASSERT_TRUE(WaitForList());
  EXPECT_EQ(Form->SortColumn, 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  const QStringList urls = ColumnTexts(Form->ListView1, 1);
  EXPECT_EQ(urls.first(), QString::fromStdString(Server.Url("/")));  // the prefix comes first

  // A row that comes in later does not start a new sort: it goes to the end of the list, whatever
  // its title or URL.
  Form->Engine().Results().push_back({"0 late", "http://127.0.0.1/late"});
  Form->RowAdded(Form->Engine().Results().size() - 1);
  Form->ResultsModel().FlushPendingRows();
  EXPECT_EQ(ColumnTexts(Form->ListView1, 0).last(), "0 late");
}

TEST_F(TWindowCrawlTest, CopyAndOpenActOnTheSelectedRowOnly) {
  MakeWindow();
  CrawlSite();
  // A known text goes into the clipboard first: with nothing selected, a copy that still ran would
  // overwrite it, even with an empty string.
  QGuiApplication::clipboard()->setText("unchanged");
  Form->ListView1->clearSelection();
  Form->copyurl1->trigger();
  Form->OpenURL1->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "unchanged");
  EXPECT_TRUE(TUrlRecorder::Instance().Opened.empty());

  SelectRow(Form->ListView1, 2);
  const QString url = Form->ListView1->model()->index(2, 1).data().toString();
  Form->copyurl1->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), url);
  Form->OpenURL1->trigger();
  ASSERT_EQ(TUrlRecorder::Instance().Opened.size(), 1u);
  EXPECT_EQ(TUrlRecorder::Instance().Opened[0].toString(), url);

  // The menu opens on a right click and separates its two entries.
  const QList<QAction*> entries = Form->PopupMenu1->actions();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0]->text(), "Copy URL");
  EXPECT_TRUE(entries[1]->isSeparator());
  EXPECT_EQ(entries[2]->text(), "Open URL");
  // The signal is emitted by hand, so the check does not depend on how the platform turns a right
  // click into a menu request. The menu is closed afterwards so that it is not left open when the
  // window goes.
  emit Form->ListView1->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(WaitFor([&] { return Form->PopupMenu1->isVisible(); }, 2000));
  Form->PopupMenu1->close();
}

TEST_F(TWindowCrawlTest, EverySaveFormWritesTheDisplayedOrderThroughItsDialog) {
  MakeWindow();
  CrawlSite();
  ClickHeader(Form->ListView1, 0);
  WaitForList();
  const TResultRows rows = Form->ResultsModel().RowsForSitemap();
  // The list begins with "_under" but the saved rows with "apple". This fits a comparison by
  // character code with letters taken as capitals, as "A" to "Z" lie below "_"; plain byte order
  // would put "Banana" first.
  ASSERT_EQ(rows.front().Title, "apple");
  EXPECT_EQ(Form->Engine().Results().front().Title, "Home");  // the crawl's rows keep their order

  struct TCase {
    QAction* Entry;
    QString Typed, Written, Dialog, Suffix, Filter;
    std::string Expected;
  };
  // The HTML forms carry the day in the system's short format. It is read once, before the saves,
  // so a run that passes midnight would compare two different days.
  const std::string today =
      QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
  // Names are typed with and without a suffix: "by-url" becomes "by-url.htm", while "by-title.htm"
  // must not get a second one. The expected text comes from the builders, called directly with the
  // same rows, so a case checks the way from the menu entry to the bytes on disk.
  const TCase cases[] = {
      {Form->SaveasHTMLfileURLofpageaslink1, "by-url", "by-url.htm", "SaveDialog2", "htm", "Html file (*.htm)",
       BuildHtmlSitemap(rows, 5, DefaultPageTemplate, today, TLinkText::Url)},
      {Form->SaveHtmlWithTitleLinks, "by-title.htm", "by-title.htm", "SaveDialog2", "htm", "Html file (*.htm)",
       BuildHtmlSitemap(rows, 5, DefaultPageTemplate, today, TLinkText::Title)},
      {Form->SaveasGoogleXMLsitemap1, "sitemap", "sitemap.xml", "SaveDialog3", "xml", "XML file (*.xml)",
       BuildXmlSitemap(rows, DefaultHeaderTemplate, DefaultEntryTemplate)},
      {Form->SaveUrlList, "urls", "urls.txt", "SaveDialog1", "txt",
       "Text file (.txt) (*.txt)", BuildTextSitemap(rows)},
  };
  for (const TCase& c : cases) {
    // Flag and dialogs are reset in each pass, so that what is checked comes from this save and
    // not from the one before.
    Form->ResultsSaved = false;
    Catcher->Dialogs.clear();
    Catcher->FileAnswers = {FilePath(c.Typed)};
    PickSaveEntry(c.Entry);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(FilePath(c.Written)); }, 5000)) << c.Written.toStdString();
    EXPECT_EQ(ReadFileBytes(FilePath(c.Written)).toStdString(), c.Expected) << c.Written.toStdString();
    EXPECT_TRUE(Form->ResultsSaved);
    ASSERT_EQ(Catcher->Dialogs.size(), 1u);
    EXPECT_EQ(Catcher->Dialogs[0].Name, c.Dialog);
    EXPECT_EQ(Catcher->Dialogs[0].DefaultSuffix, c.Suffix);
    EXPECT_EQ(Catcher->Dialogs[0].NameFilters, QStringList({c.Filter}));
  }
  // The XML form escapes the query's "&"; the text form keeps it.
  EXPECT_TRUE(ReadFileBytes(FilePath("sitemap.xml")).contains("a.html?x=1&amp;y=2"));
  EXPECT_TRUE(ReadFileBytes(FilePath("urls.txt")).contains("a.html?x=1&y=2\r\n"));
}

// The window's save is the same path as the command line's: for rows that no crawl makes
// (a space, a non-ASCII byte), every form and a split set are the bytes SaveSitemapFiles
// writes for the same rows in the same order.
TEST_F(TWindowTest, EverySaveFormAndASplitSetAreTheBytesOfTheOneOutputPath) {
  MakeWindow();
  for (const TResultRow& row : std::initializer_list<TResultRow>{{"Caf\xC3\xA9", "http://h/caf\xC3\xA9 menu.html"},
                                                                 {"a", "http://h/a?x=1&y=2"},
                                                                 {"b", "http://h/b"}}) {
    Form->Engine().Results().push_back(row);
    Form->RowAdded(Form->Engine().Results().size() - 1);
  }
  // At most two rows to a file, so the three rows need two parts. The text form then gives two
  // files and the XML form one more than that, while the HTML forms stay in a single file.
  Form->SitemapLimits.MaxRows = 2;
  Form->PublishedAtEdit->setText("http://h/");
  ClickHeader(Form->ListView1, 0);
  const std::string today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
  TSitemapRequest request;
  request.DateText = today;
  request.LocationPrefix = "http://h/";
  request.Limits = Form->SitemapLimits;
  // The same rows put in title order by hand, to match the click on the title column:
  // SaveSitemapFiles gets them in the order in which the window is to write them.
  TResultRows byTitle{{"a", "http://h/a?x=1&y=2"}, {"b", "http://h/b"}, {"Caf\xC3\xA9", "http://h/caf\xC3\xA9 menu.html"}};
  // The reference files get a folder of their own, because the window saves under the same names
  // one level up.
  ASSERT_TRUE(QDir(Dir.path()).mkdir("expected"));

  struct TCase {
    QAction* Entry;
    TSitemapFormat Format;
    QString Name;
    int Files;
  };
  const TCase cases[] = {{Form->SaveasHTMLfileURLofpageaslink1, TSitemapFormat::HtmlUrl, "u.htm", 1},
                         {Form->SaveHtmlWithTitleLinks, TSitemapFormat::HtmlTitle, "t.htm", 1},
                         {Form->SaveasGoogleXMLsitemap1, TSitemapFormat::Xml, "m.xml", 3},
                         {Form->SaveUrlList, TSitemapFormat::Text, "l.txt", 2}};
  for (const TCase& c : cases) {
    request.Format = c.Format;
    const TSitemapWritten expected =
        SaveSitemapFiles(byTitle, request, FilePath("expected/" + c.Name).toStdString());
    ASSERT_TRUE(expected.Result.Ok) << expected.Result.Error;
    ASSERT_EQ(expected.Paths.size(), static_cast<std::size_t>(c.Files));
    Catcher->FileAnswers = {FilePath(c.Name)};
    PickSaveEntry(c.Entry);
    ASSERT_TRUE(WaitFor([&] { return Form->StatusBar1->PanelText(0).startsWith("Saved: "); }, 5000));
    // The seven characters of "Saved: " are cut off and the rest is split into file names. The
    // panel is emptied right after, or the next pass would take this save's text for its own and
    // not wait.
    const QStringList savedNames = Form->StatusBar1->PanelText(0).mid(7).split(", ");
    Form->StatusBar1->SetPanelText(0, {});
    ASSERT_EQ(savedNames.size(), c.Files);
    // The parts of an XML set are tagged anew by each save: the same bytes but for the tag.
    const auto tagOf = [](const QString& firstPart) { return firstPart.section('-', 1, 1).toUtf8(); };
    for (int k = 0; k < c.Files; ++k) {
      const QString expectedPath = QString::fromStdString(expected.Paths[static_cast<std::size_t>(k)]);
      // For XML the reference's tag is replaced by that of the window's set before the bytes are
      // compared. The tag is the piece between the first two hyphens of the first name:
      // "m-x7-1.xml" would give "x7".
      QByteArray expectedBytes = ReadFileBytes(expectedPath);
      if (c.Format == TSitemapFormat::Xml)
        expectedBytes.replace(tagOf(QFileInfo(QString::fromStdString(expected.Paths[0])).fileName()),
                              tagOf(savedNames[0]));
      const QByteArray saved = ReadFileBytes(FilePath(savedNames[k]));
      EXPECT_EQ(saved.toStdString(), expectedBytes.toStdString()) << savedNames[k].toStdString();
      EXPECT_FALSE(saved.contains("caf\xC3\xA9 ")) << savedNames[k].toStdString();
    }
  }
  // The third row stands alone in the second part. Its accented letter is written as its two UTF-8
  // bytes, %C3%A9, and the space as %20.
  EXPECT_TRUE(ReadFileBytes(FilePath("l-2.txt")).contains("http://h/caf%C3%A9%20menu.html\r\n"));
}

TEST_F(TWindowCrawlTest, DialogsRememberTheirNameAndCancelOrFailureKeepTheResultsUnsaved) {
  MakeWindow();
  CrawlSite();
  const std::size_t rowCount = Form->Engine().Results().size();

  // Cancelled: no file, the flag keeps its value.
  Catcher->FileAnswers = {QString()};
  PickSaveEntry(Form->SaveUrlList);
  ASSERT_TRUE(WaitFor([&] { return Catcher->Dialogs.size() == 1; }, 3000));
  SpinFor(100);
  EXPECT_FALSE(Form->ResultsSaved);
  EXPECT_TRUE(QDir(Dir.path()).entryList({"*.txt"}).isEmpty());

  // A folder that does not exist: the reason is shown, the rows stay, closing still asks.
  const QString unwritable = FilePath("no-such-folder/urls.txt");
  Catcher->FileAnswers = {unwritable};
  PickSaveEntry(Form->SaveUrlList);
  ASSERT_TRUE(WaitFor([&] { return !Catcher->Boxes.empty() && Catcher->Boxes.back().Caption == "Warning!"; }, 3000));
  EXPECT_TRUE(Catcher->Boxes.back().Text.contains("no-such-folder")) << Catcher->Boxes.back().Text.toStdString();
  EXPECT_FALSE(Form->ResultsSaved);
  EXPECT_EQ(Form->Engine().Results().size(), rowCount);

  // The next save proposes the name chosen last; an existing file is replaced after a Yes.
  QFile old(FilePath("old.txt"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  Catcher->FileAnswers = {FilePath("old.txt")};
  Catcher->BoxAnswers = {QMessageBox::Yes};
  PickSaveEntry(Form->SaveUrlList);
  // The file exists before the save, so the wait looks for changed contents and not for the file.
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(FilePath("old.txt")) != "old"; }, 5000));
  // The name proposed is the one whose save failed: a dialog keeps the name once it is chosen,
  // whether or not the file could be written.
  EXPECT_EQ(Catcher->Dialogs.back().ProposedFile, unwritable);
  EXPECT_TRUE(Form->ResultsSaved);
  EXPECT_EQ(Form->LastFileName(Form->SaveDialog1), FilePath("old.txt"));

  Catcher->FileAnswers = {QString()};
  // The XML form has a dialog of its own. "old.txt" was chosen in the one for text files and must
  // not turn up here.
  PickSaveEntry(Form->SaveasGoogleXMLsitemap1);
  ASSERT_TRUE(WaitFor([&] { return Catcher->Dialogs.back().Name == "SaveDialog3"; }, 3000));
  EXPECT_TRUE(Catcher->Dialogs.back().ProposedFile.isEmpty() ||
              !Catcher->Dialogs.back().ProposedFile.endsWith("old.txt"));
}

TEST_F(TWindowCrawlTest, AnEditedEntryTemplateShapesTheNextXmlFile) {
  MakeWindow(true);
  CrawlSite();
  // The placeholder is in capitals here and in small letters in the next test; either spelling is
  // replaced. The template has no "<priority>", so none may be left in the file.
  Form->Memo11->setPlainText("<u>@@@URL</u>");
  Catcher->FileAnswers = {FilePath("edited.xml")};
  PickSaveEntry(Form->SaveasGoogleXMLsitemap1);
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(FilePath("edited.xml")); }, 5000));
  const QByteArray xml = ReadFileBytes(FilePath("edited.xml"));
  EXPECT_TRUE(xml.contains(QByteArray::fromStdString("<u>" + Server.Url("/") + "</u>\r\n"))) << xml.toStdString();
  EXPECT_FALSE(xml.contains("<priority>"));
}

TEST_F(TWindowCrawlTest, AnEditedEntryTemplateIsWrittenInTheSchemasOrder) {
  MakeWindow(true);
  CrawlSite();
  // Typed with the priority ahead of the change frequency. The file must have them the other way
  // round, as the sitemap schema lists them, each with its own value.
  Form->Memo11->setPlainText("<url><loc>@@@url</loc><priority>0.8</priority><changefreq>weekly</changefreq></url>");
  Catcher->FileAnswers = {FilePath("ordered.xml")};
  PickSaveEntry(Form->SaveasGoogleXMLsitemap1);
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(FilePath("ordered.xml")); }, 5000));
  const QByteArray xml = ReadFileBytes(FilePath("ordered.xml"));
  EXPECT_TRUE(xml.contains(QByteArray::fromStdString("<url><loc>" + Server.Url("/") +
                                                     "</loc><changefreq>weekly</changefreq><priority>0.8</priority></url>")))
      << xml.toStdString();
}

TEST_F(TWindowCrawlTest, RecentAddressesShowTheNewestFirstThenTheFile) {
  // Three kinds of line end in one text. The lone CR after the last address closes its line
  // without adding an empty item to the field.
  MakeWindow(false, "http://one.invalid/\r\nhttp://two.invalid/\nhttp://three.invalid/\r");
  QStringList items;
  for (int k = 0; k < Form->ComboBox4->count(); ++k) items << Form->ComboBox4->itemText(k);
  EXPECT_EQ(items, QStringList({"http://one.invalid/", "http://two.invalid/", "http://three.invalid/"}));
  EXPECT_TRUE(Form->ComboBox4->currentText().isEmpty());

  CrawlSite();
  StartCrawl(Server.Url("/a.html"));
  ASSERT_TRUE(WaitForNotice(2, CrawlTimeoutMs));
  items.clear();
  for (int k = 0; k < Form->ComboBox4->count(); ++k) items << Form->ComboBox4->itemText(k);
  EXPECT_EQ(items, QStringList({QString::fromStdString(Server.Url("/a.html")), QString::fromStdString(Server.Url("/")),
                                "http://one.invalid/", "http://two.invalid/", "http://three.invalid/"}));
  EXPECT_EQ(Form->ComboBox4->currentText(), QString::fromStdString(Server.Url("/a.html")));
  // The second crawl removed the rows of the first.
  Form->ResultsModel().FlushPendingRows();
  // "/a.html" has no links, so its crawl gives a single row; a row left over from the first crawl
  // would show up here.
  EXPECT_EQ(ColumnTexts(Form->ListView1, 0), QStringList({"apple"}));
}

TEST_F(TWindowCrawlTest, StartOnTheSettingsTabCrawlsFromTheSiteMapFields) {
  MakeWindow();
  StartCrawl(Server.Url("/"));
  Form->PageControl1->setCurrentWidget(Form->TabSheet4);
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  EXPECT_TRUE(Form->BitBtn5->isEnabled());  // the end of a crawl enables "Start" on any tab

  Form->ComboBox4->setEditText("not an address");
  // "Start" is pressed while the settings tab is still in front. The refusal shows in the warning,
  // and in the stop button staying disabled: no crawl has begun.
  QTest::mouseClick(Form->BitBtn5, Qt::LeftButton);
  EXPECT_EQ(Catcher->CountText("Please enter valid URL address in \"Starting URL\" field"), 1);
  EXPECT_FALSE(Form->BitBtn6->isEnabled());

  Form->ComboBox4->setEditText(QString::fromStdString(Server.Url("/u.html")));
  QTest::mouseClick(Form->BitBtn5, Qt::LeftButton);
  ASSERT_TRUE(WaitForNotice(2, CrawlTimeoutMs));
  // Once as a link of the home page in the first crawl, and once as the starting address of this
  // one.
  EXPECT_EQ(Server.CountRequests("/u.html"), 2);
}

// With "Use proxy" ticked the proxy must be usable: a missing or bad host or port is
// refused with the warning that names it, before any request; unticked, the fields are not
// looked at and the crawl goes direct.
TEST_F(TWindowCrawlTest, AProxyThatCannotBeUsedIsRefusedAndNamed) {
  MakeWindow();
  Form->CheckBox6->setChecked(true);
  struct TCase {
    QString Host, Port, Problem;
  };
  // Blanks alone count as no host, and a scheme in front or a space inside makes the host
  // unusable. "0" is a number but below the range. "Proxy.Example" passes as a name, so its empty
  // port is what gets reported.
  const TCase cases[] = {
      {"", "80", "no proxy host is given"},
      {"   ", "80", "no proxy host is given"},
      {"http://127.0.0.1", "80", "the proxy host \"http://127.0.0.1\" is not a name or an address"},
      {"proxy host", "80", "the proxy host \"proxy host\" is not a name or an address"},
      {"127.0.0.1", "port?", "the proxy port must be a number from 1 to 65535"},
      {"127.0.0.1", "0", "the proxy port must be a number from 1 to 65535"},
      {"Proxy.Example", "", "the proxy port must be a number from 1 to 65535"},
  };
  for (const TCase& c : cases) {
    // Emptied for each case, so the one box found belongs to this start. Its number is asserted
    // because the lines after it read the first entry.
    Catcher->Boxes.clear();
    Form->Edit12->setText(c.Host);
    Form->Edit13->setText(c.Port);
    StartCrawl(Server.Url("/"));
    ASSERT_EQ(Catcher->Boxes.size(), 1u) << c.Host.toStdString();
    EXPECT_EQ(Catcher->Boxes[0].Caption, "Warning!");
    EXPECT_EQ(Catcher->Boxes[0].Text, "The proxy cannot be used: " + c.Problem + ".");
    EXPECT_FALSE(Form->Engine().Running());
    EXPECT_FALSE(Form->BitBtn6->isEnabled());
  }
  EXPECT_TRUE(Server.Requests().empty());

  // Host and port are both empty for this start, the port since the last case. With the box ticked
  // that would be refused.
  Form->CheckBox6->setChecked(false);
  Form->Edit12->clear();
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  EXPECT_EQ(Server.CountRequests("/"), 1);
}

// Some pages failed or were left out: the end message stays, the status bar counts them.
TEST_F(TWindowCrawlTest, FailedPagesAreCountedOnTheStatusBar) {
  // Takes the place of the home page from SetUp. "/gone" has no route and is counted as left out,
  // not as failed; the panel shows the failures and its tooltip both numbers.
  Server.Route("/", TestResponse::Html("<title>Home</title><a href=\"/gone\">g</a><a href=\"/a.html\">a</a>"));
  MakeWindow();
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  EXPECT_EQ(Form->StatusBar1->PanelText(2), "Pages: 2");
  EXPECT_EQ(Form->StatusBar1->PanelText(1), "Failed: 0");
  EXPECT_EQ(Form->StatusBar1->Panel(1)->toolTip(), "Failed: 0, left out: 1");
}

TEST_F(TWindowCrawlTest, SaveSpideredWritesTheThreeListsAndStopsAtAFailure) {
  MakeWindow(true);
  CrawlSite();
  Form->PageControl1->setCurrentWidget(Form->TabSheet1);
  QTest::mouseClick(Form->Button3, Qt::LeftButton);
  const QByteArray visited = ReadFileBytes(FilePath("spidered.txt"));
  EXPECT_TRUE(visited.contains(QByteArray::fromStdString(Server.Url("/b.html") + "\r\n")));
  // Each address ends with CR LF, the last one too, so the pairs are as many as the pages.
  EXPECT_EQ(visited.count("\r\n"), 5);
  EXPECT_TRUE(QFile::exists(FilePath("listalinkova.txt")));
  EXPECT_EQ(ReadFileBytes(FilePath("listalinkova.txt")), QByteArray());  // the queue is empty at the end
  EXPECT_EQ(ReadFileBytes(FilePath("indexed.txt")).count("\r\n"), 5);

  // "listalinkova.txt" cannot be written: the failure is shown and the third file is left alone.
  QFile::remove(FilePath("listalinkova.txt"));
  QFile::remove(FilePath("indexed.txt"));
  // A folder with the file's name makes it impossible to open the file for writing. "indexed.txt"
  // was removed just before, so its absence afterwards shows that the save stopped at the failure.
  ASSERT_TRUE(QDir(Dir.path()).mkdir("listalinkova.txt"));
  QTest::mouseClick(Form->Button3, Qt::LeftButton);
  ASSERT_FALSE(Catcher->Boxes.empty());
  EXPECT_TRUE(Catcher->Boxes.back().Text.contains("listalinkova.txt"));
  EXPECT_FALSE(QFile::exists(FilePath("indexed.txt")));
}

TEST_F(TWindowCrawlTest, OnlyAReleasedMouseButtonOtherThanTheRightOneOpensTheSaveMenu) {
  MakeWindow();
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) QTest::keyClick(Form->BitBtn7, key);
  QTest::mouseClick(Form->BitBtn7, Qt::RightButton);
  // A menu opened by mistake may need a moment to appear, so the check waits before it looks.
  SpinFor(100);
  EXPECT_FALSE(Form->PopupMenu2->isVisible());
  QTest::mouseClick(Form->BitBtn7, Qt::MiddleButton);
  EXPECT_TRUE(WaitFor([&] { return Form->PopupMenu2->isVisible(); }, 2000));
  Form->PopupMenu2->close();
}

TEST_F(TWindowCrawlTest, ClosingDuringACrawlEndsAtOnceAndNothingArrivesLater) {
  Server.Route("/slowhome", TestResponse::Html("<title>Slow</title><a href=\"/s1\">1</a><a href=\"/s2\">2</a>"));
  for (const char* path : {"/s1", "/s2"}) {
    TestResponse slow = TestResponse::Html("<title>Late</title>");
    slow.DelayMs = 300;
    Server.Route(path, slow);
  }
  MakeWindow();
  StartCrawl(Server.Url("/slowhome"));
  // Once both requests have come in, the window is closed while their answers are still held back
  // for 300 ms.
  ASSERT_TRUE(WaitFor([&] { return Server.CountRequests("/s1") + Server.CountRequests("/s2") == 2; }, CrawlTimeoutMs));
  // "No" turns down saving the results, and the window closes all the same.
  Catcher->BoxAnswers = {QMessageBox::No};
  EXPECT_TRUE(Form->close());
  EXPECT_EQ(Catcher->Boxes.back().Text, "Save results before quitting?");
  Form.reset();
  // Twice the delay of the slow pages, so both answers are due well before the count is taken.
  SpinFor(600);  // the replies that were on their way find no window
  EXPECT_EQ(Catcher->CountText("Indexing pages has been finished!"), 0);
}

TEST_F(TWindowCrawlTest, TitlesShowAsTheirCharactersWhateverCharsetThePageIsIn) {
  Server.ClearRoutes();
  // Windows-1252 named by the header, references in a page without any, KOI8-R named by meta.
  Server.Route("/", TestResponse::WithType(200, "text/html; charset=windows-1252",
                                           "<title>Caf\xE9 \x97 Start</title><a href=/r.html>r</a><a href=/k.html>k</a>"));
  // Character references mean the same in any charset. The last one lies above U+FFFF and takes
  // two UTF-16 units in a QString, which must stay together.
  Server.Route("/r.html", TestResponse::Html("<title>Caf&eacute; &mdash; Start &#x1F600;</title>"));
  Server.Route("/k.html", TestResponse::Html("<meta charset=koi8-r><title>\xF0\xD2\xC9\xD7\xC5\xD4</title>"));
  MakeWindow();
  CrawlSite();
  QStringList titles = ColumnTexts(Form->ListView1, 0);
  titles.sort();
  // The first title depends on the header's charset: \x97 is a long dash in Windows-1252 but a
  // control character in Latin-1. It sorts ahead of the second because it is the beginning of it,
  // and Cyrillic comes after Latin.
  EXPECT_EQ(titles, QStringList({QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x94 Start"),
                                 QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x94 Start \xF0\x9F\x98\x80"),
                                 QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")}));
}
