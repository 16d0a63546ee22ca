// The window's "Login" group and "URL patterns" fields driving crawls of local sites: a site
// behind Basic authentication, a pattern that does not compile, a bad header, and the
// password forgotten when the window closes.
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "app/LoginGroup.h"
#include "app/ScopeGroup.h"
#include "app/WindowSettings.h"

namespace {

constexpr int CrawlTimeoutMs = 15000;

// SetUp starts the server but makes no window, so each test calls MakeWindow() itself. The
// fallback handler answers whatever path is requested, so what a crawl fetches depends on the
// login, the scope fields and the links.
class TWindowLoginTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    ASSERT_TRUE(Server.Start());
    // Basic authentication sends user and password joined by a colon in Base64. The lambda copies
    // the value because it runs long after SetUp has returned.
    const QByteArray credentials = "Basic " + QByteArray("ann:pw-77x").toBase64();
    Server.SetFallback([credentials](const TestRequest& request) {
      // Both headers must match: the right login without X-Site still gets 401, so reaching the
      // "In" page proves that the login fields and the extra header were both sent.
      if (request.Header("authorization") != credentials || request.Header("x-site") != "1")
        return TestResponse::Html("<title>Login</title>", 401).AddHeader("WWW-Authenticate", "Basic realm=\"r\"");
      // Each link tries one rule: the two /a addresses differ only in utm_id and become one once
      // utm_* is stripped, /skip/x meets the exclude pattern, and /n carries nofollow.
      return TestResponse::Html("<title>In</title><a href=/a?utm_id=1>a</a><a href=/a?utm_id=2>a</a>"
                                "<a href=/logout>out</a><a href=/skip/x>x</a><a href=/n rel=nofollow>n</a>");
    });
  }
  QString U(const std::string& path) const { return QString::fromStdString(Server.Url(path)); }

  TestHttpServer Server;
};

TEST_F(TWindowLoginTest, TheGroupsStandOnTheirTabsAndThePasswordIsHidden) {
  MakeWindow();
  ASSERT_NE(Form->LoginGroup, nullptr);
  EXPECT_EQ(Form->LoginGroup->title(), "Login");
  EXPECT_EQ(Form->LoginGroup->parentWidget(), Form->TabSheet4);
  // The page is brought to the front first, as a tab page gets its real height only when laid out
  // for showing.
  Form->PageControl1->setCurrentWidget(Form->TabSheet4);
  EXPECT_LT(Form->LoginGroup->geometry().bottom(), Form->TabSheet4->height()) << "the group is not cut off";
  const auto* password = Form->findChild<QLineEdit*>("EditLoginPassword");
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  ASSERT_NE(Form->ScopeGroup, nullptr);
  EXPECT_EQ(Form->ScopeGroup->parentWidget(), Form->TabSheet3);
  // geometry() is relative to the parent, so these checks mean something only while the boxes
  // share one.
  EXPECT_FALSE(Form->ScopeGroup->geometry().intersects(Form->findChild<QGroupBox*>("GroupBox2")->geometry()));
  EXPECT_FALSE(Form->ScopeGroup->geometry().intersects(Form->findChild<QGroupBox*>("GroupBox1")->geometry()));
}

TEST_F(TWindowLoginTest, ALoggedInCrawlKeepsToItsScopeAndThePasswordIsForgottenOnClose) {
  MakeWindow();
  Form->LoginGroup->UserEdit->setText("ann");
  Form->LoginGroup->PasswordEdit->setText("pw-77x");
  Form->LoginGroup->HeadersEdit->setPlainText("X-Site: 1\n");
  Form->ScopeGroup->ExcludeEdit->setText("/skip/");
  Form->ScopeGroup->StripQueryEdit->setText("utm_*");
  Form->ScopeGroup->RespectNofollowBox->setChecked(true);
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(Catcher->CountText("Indexing pages has been finished!") + 1, CrawlTimeoutMs));
  // The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ(ListedUrls(), (QStringList{U("/"), U("/a")}));
  // No field filled in above names /logout.
  EXPECT_EQ(Server.CountRequests("/logout"), 0);
  EXPECT_EQ(Server.CountRequests("/n"), 0);
  Form->close();
  EXPECT_TRUE(Form->LoginGroup->PasswordEdit->text().isEmpty());
}

TEST_F(TWindowLoginTest, ABadPatternOrHeaderIsRefusedBeforeTheCrawl) {
  MakeWindow();
  Form->ScopeGroup->IncludeEdit->setText("a(b");
  StartCrawl(Server.Url("/"));
  EXPECT_EQ(Catcher->CountText("\"Include:\": the pattern \"a(b\" does not compile: missing ): a(b."), 1);
  // Cleared so that the second start gets past the pattern and reaches the header check.
  Form->ScopeGroup->IncludeEdit->clear();
  Form->LoginGroup->HeadersEdit->setPlainText("Host: elsewhere");
  StartCrawl(Server.Url("/"));
  EXPECT_EQ(Catcher->CountText("The extra header cannot be used: Host cannot be set."), 1);
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(TWindowLoginTest, TheKeptSettingsHoldTheScopeAndUserButNeitherPasswordNorHeaders) {
  MakeWindow();
  Form->LoginGroup->UserEdit->setText("ann-user");
  Form->LoginGroup->PasswordEdit->setText("login-Secret-2207");
  Form->LoginGroup->HeadersEdit->setPlainText("Authorization: Bearer hdr-Secret-1");
  Form->ScopeGroup->IncludeEdit->setText("/docs/");
  // Saved while the window is open and the password still filled in, so its absence cannot come
  // from the clearing on close.
  Form->Settings().Save();
  QFile file(TWindowSettings::FilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray kept = file.readAll();
  EXPECT_TRUE(kept.contains("ann-user"));
  EXPECT_TRUE(kept.contains("/docs/"));
  // The field's object name is searched too, so even an entry with an empty value would fail.
  for (const char* secret : {"login-Secret-2207", "EditLoginPassword", "hdr-Secret-1"})
    EXPECT_FALSE(kept.contains(secret)) << secret;
}

}  // namespace
