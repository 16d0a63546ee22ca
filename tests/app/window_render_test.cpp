// The Settings tab's "Render pages that need JavaScript": a crawl with it on renders the
// shell the local site sends and lists the pages its script writes.
#include <QCheckBox>
#include <QTest>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "render/BrowserLocation.h"

class TWindowRenderTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    ASSERT_TRUE(Server.Start());
    Server.ServeSite({
        {"/", "<title>Shell</title><div id=\"app\"></div>"
              "<script>document.write('<a href=\"/a\">a</a>')</script>"},
        {"/a", "<title>A</title><p>" + std::string(300, 'x') + "</p>"},
    });
  }
  TestHttpServer Server;
};

TEST_F(TWindowRenderTest, TheBoxRendersShellsOrSaysWhatToInstall) {
  MakeWindow();
  auto* box = Form->findChild<QCheckBox*>("CheckBoxRenderJs");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Render pages that need JavaScript");
  EXPECT_EQ(box->window(), Form.get());
  EXPECT_FALSE(box->isChecked());
  if (FindChromium().empty()) {
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->toolTip().contains("install the package chromium"));
    GTEST_SKIP() << "Chromium is not installed (the package chromium): rendering is not tested";
  }
  ASSERT_TRUE(box->isEnabled());
  box->setChecked(true);
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(Catcher->CountText("Indexing pages has been finished!") + 1, 60000));
  EXPECT_EQ(Form->Engine().Results().size(), 2u);
  EXPECT_EQ(Form->Engine().Progress().Counts.Rendered, 1u);
}
