// The window's IndexNow key and "Submit changes": a secret field that no setting keeps, a
// button that waits for a complete crawl, and the outcome in a message box; and the
// robots.txt line after a site map is saved.
#include <QCheckBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QAction>
#include <QMenu>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "app/StatusBar.h"
#include "app/WindowPublish.h"
#include "app/WindowSettings.h"

namespace {

constexpr int CrawlTimeoutMs = 15000;
constexpr const char* Key = "window-key-12345";

class TWindowPublishTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    ASSERT_TRUE(Server.Start());
    Server.ServeSite({{"/", "<title>Home</title><a href=\"/a\">a</a>"}, {"/a", "<title>A</title>"}});
    Server.Route("/" + std::string(Key) + ".txt", TestResponse::WithType(200, "text/plain", Key));
    Server.Route("/indexnow", TestResponse::WithType(202, "text/plain"));
  }
  void CrawlSite() {
    StartCrawl(Server.Url("/"));
    ASSERT_TRUE(WaitForNotice(Catcher->CountText("Indexing pages has been finished!") + 1, CrawlTimeoutMs));
  }
  // Picks "Submit changes" and gives the text of the message box it shows.
  QString Submit() {
    QString shown;
    const auto connection =
        QObject::connect(&Publish(), &TWindowPublish::OutcomeShown, [&shown](const QString& text) { shown = text; });
    Publish().SubmitAction->trigger();
    WaitFor([&] { return !shown.isEmpty(); }, CrawlTimeoutMs);
    QObject::disconnect(connection);
    // The test's catcher may have answered the box already.
    if (QMessageBox* box = Publish().OutcomeBox()) box->close();
    return shown;
  }
  TWindowPublish& Publish() { return Form->Publishing(); }

  TestHttpServer Server;
};

TEST_F(TWindowPublishTest, TheKeyIsASecretFieldOfTheSearchEnginesGroup) {
  MakeWindow();
  auto* key = Form->findChild<QLineEdit*>("EditIndexNowKeySecret");
  ASSERT_EQ(key, Publish().KeyEdit);
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
  const auto* group = Form->findChild<QGroupBox*>("GroupBoxSearchEngines");
  EXPECT_EQ(key->parentWidget(), group);
  EXPECT_EQ(key->placeholderText(), "IndexNow key");
  // Beside "Site maps are published at:", sharing its row, wide enough to type in.
  EXPECT_EQ(key->y(), Form->PublishedAtEdit->y());
  EXPECT_GT(key->x(), Form->PublishedAtEdit->geometry().right());
  EXPECT_GE(key->width(), 80);
  EXPECT_LE(key->geometry().right(), group->width() - 8);
  // "Submit changes" is an entry of the save menu, off until a crawl has ended.
  ASSERT_EQ(Form->PopupMenu2->findChild<QAction*>("SubmitChanges", Qt::FindDirectChildrenOnly), nullptr);
  EXPECT_TRUE(Form->PopupMenu2->actions().contains(Publish().SubmitAction));
  EXPECT_EQ(Publish().SubmitAction->text(), "Submit changes");
  EXPECT_FALSE(Publish().SubmitAction->isEnabled());
}

TEST_F(TWindowPublishTest, SubmitChangesAfterACrawlShowsTheOutcome) {
  MakeWindow();
  Publish().Endpoint = Server.Url("/indexnow");
  CrawlSite();
  EXPECT_FALSE(Publish().SubmitAction->isEnabled());  // no key yet
  Publish().KeyEdit->setText("bad key!");
  ASSERT_TRUE(Publish().SubmitAction->isEnabled());
  EXPECT_TRUE(Submit().startsWith("Not submitted: the IndexNow key"));

  Publish().KeyEdit->setText(Key);
  EXPECT_EQ(Submit(), "Submitted to IndexNow: 2 URLs");
  ASSERT_EQ(Server.CountRequests("/indexnow"), 1);
  const QJsonObject sent = QJsonDocument::fromJson(Server.Requests().back().Body).object();
  EXPECT_EQ(sent["urlList"].toArray().size(), 2);
  // The store recorded it: nothing changed since.
  EXPECT_EQ(Submit(), "IndexNow: nothing changed since the last submission");

  Server.Route("/indexnow", TestResponse::WithType(403, "text/plain"));
  Server.ServeSite({{"/a", "<title>A, changed</title>"}});
  CrawlSite();
  const QString refused = Submit();
  EXPECT_TRUE(refused.contains("did not accept the key (403 Forbidden)")) << refused.toStdString();
  EXPECT_FALSE(refused.contains(Key));

  // The key is kept nowhere: not in the window's settings, not in the crawl store.
  Form->Settings().Save();
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
    QDirIterator files(QString::fromLocal8Bit(qgetenv(variable)), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
      EXPECT_FALSE(file.readAll().contains(Key)) << file.fileName().toStdString();
    }
  }
}

TEST_F(TWindowPublishTest, ASavedSiteMapTellsWhetherRobotsTxtNamesIt) {
  MakeWindow();
  CrawlSite();
  Catcher->FileAnswers = {FilePath("map.xml")};
  PickSaveEntry(Form->SaveasGoogleXMLsitemap1);
  const QString line = QString::fromStdString("Add this line to robots.txt: Sitemap: " + Server.Url("/map.xml"));
  EXPECT_TRUE(WaitFor([&] { return Form->StatusBar1->PanelText(0).contains(line); }, CrawlTimeoutMs))
      << Form->StatusBar1->PanelText(0).toStdString();
}

}  // namespace
