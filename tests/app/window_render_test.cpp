// The Settings tab's "Render pages that need JavaScript": a crawl with auto chosen renders the
// shell the local site sends and lists the pages its script writes.
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "render/BrowserLocation.h"

// Serves a two-page site whose home page is an empty shell and crawls it through the window's
// Settings tab. The link to "/a" exists only in what the shell's script writes, so that page can
// be listed only if the shell was rendered. The test first checks the combo box, its caption and
// their place on the tab, which needs no browser, and then crawls if Chromium is found.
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
  auto* box = Form->findChild<QComboBox*>("ComboBoxRenderJs");
  ASSERT_NE(box, nullptr);
  const QLabel* caption = nullptr;
  for (const QLabel* label : Form->findChildren<QLabel*>())
    if (label->buddy() == box) caption = label;
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Render pages that need JavaScript");
  EXPECT_EQ(caption->buddy(), box);
  EXPECT_EQ(box->currentText(), "never");
  // On the Settings tab, overlapping none of its other controls.
  EXPECT_TRUE(Form->TabSheet4->isAncestorOf(box));
  // Both rectangles are mapped to the tab page, since geometries relative to different parents
  // could not be compared.
  for (const QWidget* mine : {static_cast<const QWidget*>(box), static_cast<const QWidget*>(caption)}) {
    const QRect area(mine->mapTo(Form->TabSheet4, QPoint(0, 0)), mine->size());
    for (const QWidget* other : box->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == box || other == caption || !other->isVisibleTo(Form.get())) continue;
      EXPECT_FALSE(area.intersects(QRect(other->mapTo(Form->TabSheet4, QPoint(0, 0)), other->size())))
          << other->objectName().toStdString();
    }
  }
  // Without a browser the box must be disabled and name the package to install; the skip then ends
  // the test before the crawl.
  if (FindChromium().empty()) {
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->toolTip().contains("install the package chromium"));
    GTEST_SKIP() << "Chromium is not installed (the package chromium): rendering is not tested";
  }
  ASSERT_TRUE(box->isEnabled());
  box->setCurrentText("auto");
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitForNotice(Catcher->CountText("Indexing pages has been finished!") + 1, 60000));
  EXPECT_EQ(Form->Engine().Results().size(), 2u);
  // Two pages are listed but one was rendered: "/a" already sends 300 characters of text, so
  // "auto" leaves it as it came.
  EXPECT_EQ(Form->Engine().Progress().Counts.Rendered, 1u);
}
