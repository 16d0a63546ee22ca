// The window's "Search engines" settings driving real crawls of a local site, the summary in
// the status bar, the warning for an unreadable robots.txt, and a site map saved as a set.
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "app/SpinEdit.h"
#include "app/StatusBar.h"
#include "output/SitemapSet.h"

namespace {
constexpr int CrawlTimeoutMs = 15000;
}  // namespace

class TWindowSearchRulesTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    ASSERT_TRUE(Server.Start());
    Server.ServeSite({
        {"/", "<title>Home</title><a href=\"/a\">a</a> <a href=\"/b\">b</a> <a href=\"/c\">c</a> <a href=\"/d\">d</a>"},
        {"/a", "<title>A</title>"},
        {"/b", "<title>B</title>"},
        {"/c", "<meta name=\"robots\" content=\"noindex\"><title>C</title>"},
        {"/d", "<title>D</title>"},
    });
    Server.Route("/robots.txt", TestResponse::WithType(200, "text/plain", "User-agent: *\nDisallow: /d\n"));
  }

  void CrawlSite() {
    StartCrawl(Server.Url("/"));
    ASSERT_TRUE(WaitForNotice(Catcher->CountText("Indexing pages has been finished!") + 1, CrawlTimeoutMs));
  }

  QString U(const std::string& path) const { return QString::fromStdString(Server.Url(path)); }

  TestHttpServer Server;
};

TEST_F(TWindowSearchRulesTest, TheGroupStartsWithBothRulesOnAndNoDelay) {
  MakeWindow();
  const auto* group = Form->findChild<QGroupBox*>("GroupBoxSearchEngines");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), "Search engines");
  EXPECT_EQ(group->parentWidget(), Form->TabSheet4);
  EXPECT_EQ(Caption(Form->ObeyRobotsBox->text()), "Obey robots.txt");
  EXPECT_EQ(Caption(Form->ListIndexableBox->text()), "List only pages that search engines index");
  EXPECT_TRUE(Form->ObeyRobotsBox->isChecked());
  EXPECT_TRUE(Form->ListIndexableBox->isChecked());
  EXPECT_EQ(Form->DelayEdit->value(), 0);
  EXPECT_EQ(Form->DelayEdit->minimum(), 0);
  EXPECT_EQ(Form->DelayEdit->maximum(), 60000);
  EXPECT_TRUE(Form->PublishedAtEdit->text().isEmpty());
  // Inside the tab page, clear of the connection group.
  const QRect connection = Form->Edit15->parentWidget()->geometry();
  EXPECT_GT(group->geometry().top(), connection.bottom());
  Form->PageControl1->setCurrentWidget(Form->TabSheet4);
  EXPECT_LE(group->geometry().bottom(), Form->TabSheet4->height());
}

TEST_F(TWindowSearchRulesTest, TheCheckBoxesSwitchTheRulesAndTheStatusBarCountsWhatWasLeftOut) {
  MakeWindow();
  CrawlSite();
  EXPECT_EQ(ListedUrls(), QStringList({U("/"), U("/a"), U("/b")}));
  EXPECT_EQ(Form->StatusBar1->PanelText(0), "3 pages listed, 1 left out by robots.txt, 1 not indexable (1 noindex)");
  EXPECT_EQ(Server.CountRequests("/d"), 0);

  Form->ObeyRobotsBox->setChecked(false);
  Server.ClearRequests();
  CrawlSite();
  EXPECT_EQ(ListedUrls(), QStringList({U("/"), U("/a"), U("/b"), U("/d")}));
  EXPECT_EQ(Server.CountRequests("/robots.txt"), 0);

  Form->ListIndexableBox->setChecked(false);
  CrawlSite();
  EXPECT_EQ(ListedUrls(), QStringList({U("/"), U("/a"), U("/b"), U("/c"), U("/d")}));
  EXPECT_EQ(Form->StatusBar1->PanelText(0), "5 pages listed");
}

// "Treat URLs that differ only in letter case as one page" starts clear, in the group below its rules,
// and is what the next Start takes: clear, "/A" and "/a" are two pages; ticked, one.
TEST_F(TWindowSearchRulesTest, TheFoldCaseBoxDecidesWhetherLetterCaseMakesAnotherPage) {
  Server.Route("/", TestResponse::Html("<title>Home</title><a href=\"/A\">A</a> <a href=\"/a\">a</a>"));
  Server.Route("/A", TestResponse::Html("<title>Upper</title>"));
  Server.Route("/a", TestResponse::Html("<title>Lower</title>"));
  MakeWindow();
  ASSERT_EQ(Form->findChild<QCheckBox*>("CheckBoxFoldCase"), Form->FoldCaseBox);
  EXPECT_EQ(Caption(Form->FoldCaseBox->text()), "Treat URLs that differ only in letter case as one page");
  EXPECT_FALSE(Form->FoldCaseBox->isChecked());
  // In the group below its other rows, inside it.
  const QWidget* group = Form->FoldCaseBox->parentWidget();
  EXPECT_EQ(group->objectName(), "GroupBoxSearchEngines");
  EXPECT_GT(Form->FoldCaseBox->geometry().top(), Form->DelayEdit->geometry().bottom());
  EXPECT_LE(Form->FoldCaseBox->geometry().bottom(), group->height());

  Form->ObeyRobotsBox->setChecked(false);
  CrawlSite();
  EXPECT_EQ(ListedUrls(), QStringList({U("/"), U("/A"), U("/a")}));
  Form->FoldCaseBox->setChecked(true);
  Server.ClearRequests();
  CrawlSite();
  EXPECT_EQ(ListedUrls(), QStringList({U("/"), U("/A")}));
  EXPECT_EQ(Server.CountRequests("/a"), 0);
}

// "List language versions (hreflang)" and "List images" start clear, below the other rows of
// the group; ticked, the next crawl's XML site map lists them.
TEST_F(TWindowSearchRulesTest, TheHreflangAndImagesBoxesAddThemToTheXmlSiteMap) {
  Server.Route("/", TestResponse::Html("<head><link rel=alternate hreflang=en href=/><link rel=alternate hreflang=de "
                                       "href=/a></head><body><a href=/a>a</a><img src=/i.png></body>"));
  Server.Route("/a", TestResponse::Html("<link rel=alternate hreflang=en href=/><link rel=alternate hreflang=de "
                                        "href=/a>"));
  MakeWindow();
  ASSERT_EQ(Form->findChild<QCheckBox*>("CheckBoxHreflang"), Form->HreflangBox);
  ASSERT_EQ(Form->findChild<QCheckBox*>("CheckBoxImages"), Form->ImagesBox);
  EXPECT_EQ(Caption(Form->HreflangBox->text()), "List language versions (hreflang)");
  EXPECT_EQ(Caption(Form->ImagesBox->text()), "List images");
  // Each at the end of a row of the group, clear of the box before it and inside the group.
  const struct {
    const QCheckBox *Box, *Before;
  } rows[] = {{Form->ImagesBox, Form->ListIndexableBox}, {Form->HreflangBox, Form->FoldCaseBox}};
  for (const auto& row : rows) {
    EXPECT_FALSE(row.Box->isChecked());
    EXPECT_EQ(row.Box->parentWidget()->objectName(), "GroupBoxSearchEngines");
    EXPECT_EQ(row.Box->y(), row.Before->y());
    EXPECT_GT(row.Box->x(), row.Before->x() + row.Before->sizeHint().width());
    EXPECT_GE(row.Box->width(), row.Box->sizeHint().width());
    EXPECT_LE(row.Box->geometry().right(), row.Box->parentWidget()->width() - 8);
  }

  const auto saved = [&](const QString& name) {
    Catcher->FileAnswers = {FilePath(name)};
    PickSaveEntry(Form->SaveasGoogleXMLsitemap1);
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(FilePath(name)); }, 5000));
    return ReadFileBytes(FilePath(name)).toStdString();
  };
  CrawlSite();
  const std::string plain = saved("plain.xml");
  EXPECT_EQ(plain.find("xhtml"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("image"), std::string::npos) << plain;

  Form->HreflangBox->setChecked(true);
  Form->ImagesBox->setChecked(true);
  CrawlSite();
  const std::string xml = saved("extras.xml");
  EXPECT_NE(xml.find("  <xhtml:link rel=\"alternate\" hreflang=\"de\" href=\"" + Server.Url("/a") + "\"/>\r\n"
                     "  <xhtml:link rel=\"alternate\" hreflang=\"en\" href=\"" + Server.Url("/") + "\"/>\r\n"
                     "  <image:image><image:loc>" + Server.Url("/i.png") + "</image:loc></image:image>\r\n</url>"),
            std::string::npos)
      << xml;
}

TEST_F(TWindowSearchRulesTest, TheDelaySpacesTheRequests) {
  MakeWindow();
  Form->ObeyRobotsBox->setChecked(false);
  Form->DelayEdit->setValue(200);
  CrawlSite();
  const std::vector<TestRequest>& requests = Server.Requests();
  ASSERT_EQ(requests.size(), 5u);
  // Arrivals, not starts, are seen here: the first request also waits for its connection,
  // so only a clear margin is asked for (without the delay the gaps are about 0 ms). The
  // exact spacing is tested on the engine's clock with the scripted client.
  for (std::size_t k = 1; k < requests.size(); ++k)
    EXPECT_GE(requests[k].ArrivalMs - requests[k - 1].ArrivalMs, 100) << k;
}

// The starting host's robots.txt cannot be read: nothing of the host is fetched, and the
// Warning says why.
TEST_F(TWindowSearchRulesTest, AnUnreadableRobotsTxtOfTheStartingHostIsWhyNothingWasIndexed) {
  Server.Route("/robots.txt", TestResponse::Html("down", 500));
  MakeWindow();
  StartCrawl(Server.Url("/"));
  const QString warning = QString::fromStdString("Not a single page could be indexed: the robots.txt of the starting page " +
                                                 Server.Url("/") + " could not be read (HTTP status 500).");
  ASSERT_TRUE(WaitFor([&] { return Catcher->CountText(warning) == 1; }, CrawlTimeoutMs));
  EXPECT_EQ(Catcher->Boxes.back().Caption, "Warning!");
  EXPECT_TRUE(Form->Engine().Results().empty());
  EXPECT_EQ(Server.CountRequests("/"), 0);
}

// A starting host that does not answer its robots.txt request is told as such, in the
// warning and in the summary: no robots.txt rule left the page out.
TEST_F(TWindowSearchRulesTest, AHostThatDoesNotAnswerIsNoRobotsTxtRule) {
  QTcpServer probe;  // a port of 127.0.0.1 that is closed again before the crawl
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const std::string authority = "127.0.0.1:" + std::to_string(probe.serverPort());
  probe.close();
  MakeWindow();
  ASSERT_TRUE(Form->ObeyRobotsBox->isChecked());
  StartCrawl("http://" + authority + "/");
  const QString warning = QString::fromStdString("Not a single page could be indexed: connection refused by " + authority + ".");
  ASSERT_TRUE(WaitFor([&] { return Catcher->CountText(warning) == 1; }, CrawlTimeoutMs));
  EXPECT_EQ(Form->StatusBar1->PanelText(0), "0 pages listed, 1 failed (1 connection refused)");
}

// Beyond the limits the XML site map is an index of parts published where the field says;
// every file is compressed for ".gz", and the user is told the files.
TEST_F(TWindowSearchRulesTest, ASplitSaveWritesTheIndexAndItsParts) {
  MakeWindow();
  Form->ListIndexableBox->setChecked(false);
  Form->ObeyRobotsBox->setChecked(false);
  CrawlSite();
  ASSERT_EQ(Form->Engine().Results().size(), 5u);
  Form->SitemapLimits.MaxRows = 2;
  Form->PublishedAtEdit->setText("https://maps.example/sitemaps/");
  Catcher->FileAnswers = {FilePath("map.xml.gz")};
  PickSaveEntry(Form->SaveasGoogleXMLsitemap1);
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(FilePath("map.xml.gz")); }, 5000));
  EXPECT_TRUE(Form->ResultsSaved);

  auto gunzip = [](const QString& path) {
    QProcess process;
    process.start("gzip", {"-dc", path});
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
  };
  const QByteArray index = gunzip(FilePath("map.xml.gz"));
  EXPECT_TRUE(index.contains("<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">")) << index.toStdString();
  // The parts carry a tag new to this save: map-<8 hex digits>-1.xml.gz, ...
  const QStringList saved = Form->StatusBar1->PanelText(0).mid(QStringLiteral("Saved: ").size()).split(", ");
  ASSERT_EQ(saved.size(), 4) << Form->StatusBar1->PanelText(0).toStdString();
  const QString tag = saved[0].section('-', 1, 1);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}$").match(tag).hasMatch()) << tag.toStdString();
  int pages = 0;
  for (int part = 1; part <= 3; ++part) {
    const QString name = QStringLiteral("map-%1-%2.xml.gz").arg(tag).arg(part);
    EXPECT_EQ(saved[part - 1], name);
    EXPECT_TRUE(index.contains("<loc>https://maps.example/sitemaps/" + name.toUtf8() + "</loc>")) << part;
    pages += static_cast<int>(gunzip(FilePath(name)).count("<loc>"));
  }
  EXPECT_EQ(pages, 5);
  EXPECT_EQ(saved[3], "map.xml.gz");
  EXPECT_EQ(Catcher->CountText("The site map was saved as 4 files:\n" + saved.join('\n')), 1);
}

// "Site maps are published at:" takes an http or https URL, or nothing: anything else is
// refused with the warning at Start and at a save, before a request or a file dialog.
TEST_F(TWindowSearchRulesTest, APublishedAtThatIsNoUrlIsRefusedAtStartAndAtSave) {
  MakeWindow();
  const QString warning = "Please enter an http or https URL in \"Site maps are published at:\", or leave it empty: ";
  struct TCase {
    QString Typed, Problem;
  };
  const TCase cases[] = {{"not a url", "it is not an http or https URL."},
                         {"maps.example/sitemaps/", "it is not an http or https URL."},
                         {"http://", "it has no host that can be read."},
                         {"https://maps..example/", "the host \"maps..example\" is not a name or an address."}};
  for (const TCase& c : cases) {
    Catcher->Boxes.clear();
    Form->PublishedAtEdit->setText(c.Typed);
    StartCrawl(Server.Url("/"));
    ASSERT_EQ(Catcher->Boxes.size(), 1u) << c.Typed.toStdString();
    EXPECT_EQ(Catcher->Boxes[0].Caption, "Warning!");
    EXPECT_EQ(Catcher->Boxes[0].Text, warning + c.Problem);
    EXPECT_FALSE(Form->Engine().Running());
    EXPECT_TRUE(Form->BitBtn5->isEnabled());
  }
  EXPECT_EQ(Server.CountRequests("/robots.txt") + Server.CountRequests("/"), 0);

  Form->PublishedAtEdit->setText("  https://maps.example/sitemaps/ ");  // blanks are trimmed
  Form->ListIndexableBox->setChecked(false);
  Form->ObeyRobotsBox->setChecked(false);
  CrawlSite();
  Form->SitemapLimits.MaxRows = 2;
  Form->PublishedAtEdit->setText("not a url");
  Catcher->Boxes.clear();
  Catcher->FileAnswers = {FilePath("map.xml")};
  PickSaveEntry(Form->SaveasGoogleXMLsitemap1);
  ASSERT_TRUE(WaitFor([&] { return Catcher->CountText(warning + cases[0].Problem) == 1; }, 5000));
  EXPECT_TRUE(Catcher->Dialogs.empty());
  EXPECT_FALSE(QFile::exists(FilePath("map.xml")));
  EXPECT_FALSE(Form->ResultsSaved);

  Form->PublishedAtEdit->setText(" https://maps.example/sitemaps ");
  PickSaveEntry(Form->SaveasGoogleXMLsitemap1);
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(FilePath("map.xml")); }, 5000));
  const QByteArray index = ReadFileBytes(FilePath("map.xml"));
  EXPECT_TRUE(QRegularExpression("<loc>https://maps\\.example/sitemaps/map-[0-9a-f]{8}-1\\.xml</loc>")
                  .match(QString::fromUtf8(index))
                  .hasMatch())
      << index.toStdString();
}
