// The main window without a crawl: tabs, design values, the address check, the tab rule,
// number fields, the developer tab, About, the exception hook and the close question.
#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "app/BusySpinner.h"
#include "app/LinkLabel.h"
#include "app/ResultsModel.h"
#include "app/SpinEdit.h"
#include "app/StatusBar.h"
#include "app/Unit4.h"
#include "crawl/HttpException.h"
#include "output/MakerInfo.h"

namespace {

// Compared verbatim with the box text in the refusal test below, so a change of wording in the
// window has to be made here as well.
const QString InvalidUrlText = "Please enter valid URL address in \"Starting URL\" field";

// Raises the exception it was given from inside its event handler.
class TThrowingObject : public QObject {
 public:
  // Must be set before a User event is sent: event() calls it unchecked, and an empty
  // std::function would throw std::bad_function_call instead of the exception under test.
  std::function<void()> Raise;
  // For a User event the exception skips the base call and leaves through sendEvent's dispatch,
  // which is where the exception hook test needs it to be caught.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) Raise();
    return QObject::event(e);
  }
};

// Replaces the field's content the way a user would: Ctrl+A and Delete first, or the text would be
// added to the old one. The keys arrive one by one, so the field also passes through the states
// between; typing "50" gives an empty field, then "5", then "50".
void TypeInto(QWidget* field, const QString& text) {
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, text);
}

}  // namespace

// The pages a user may not see are not in the tab control at all: Ctrl+Tab, Ctrl+Shift+Tab
// and the mouse wheel over the tab bar walk the shown pages only.
TEST_F(TWindowTest, OnlyTheShownPagesCanBeReachedWithKeysOrTheWheel) {
  // Captions are compared in tab order. Pages holds the object names of the same tabs and is
  // compared as a set, so its order does not matter.
  struct TCase {
    bool DeveloperMode;
    QStringList Captions, Pages;
  };
  const TCase cases[] = {
      {false, {"Site Map ", "Settings", "Site breakdown", "Problems"},
       {"TabSheet3", "TabSheet4", "SiteTreeTab", "ProblemsTab"}},
      {true, {"Site Map ", "Settings", "Site breakdown", "Problems", "Search on site", "TabSheet2"},
       {"TabSheet3", "TabSheet4", "SiteTreeTab", "ProblemsTab", "TabSheet1", "TabSheet2"}}};
  for (const TCase& c : cases) {
    // The mode is handed to MakeWindow, so each case needs a window of its own; the previous one
    // is destroyed before the next is built.
    Form.reset();
    MakeWindow(c.DeveloperMode);
    EXPECT_EQ(Form->DeveloperMode(), c.DeveloperMode);
    QStringList all;
    for (int k = 0; k < Form->PageControl1->count(); ++k) all << Caption(Form->PageControl1->tabText(k));
    EXPECT_EQ(all.join('|').toStdString(), c.Captions.join('|').toStdString());
    EXPECT_EQ(Form->PageControl1->currentWidget(), Form->TabSheet3);

    QStringList reached;
    // Records the current page once, however often it is visited, and checks at each step that
    // pages outside the case's list stay invisible. TabSheet5, TabSheet6 and TabSheet7 are in
    // neither list, so they have to stay hidden in developer mode too.
    auto note = [&] {
      const QString page = Form->PageControl1->currentWidget()->objectName();
      if (!reached.contains(page)) reached << page;
      for (QWidget* hidden : {Form->TabSheet1, Form->TabSheet2, Form->TabSheet5, Form->TabSheet6, Form->TabSheet7}) {
        if (!c.Pages.contains(hidden->objectName())) {
          EXPECT_FALSE(hidden->isVisible()) << page.toStdString();
        }
      }
    };
    // Eight steps are more than the six tabs of the larger case, so the walk goes past the last
    // tab, where a page that is merely hidden would turn up.
    for (int step = 0; step < 8; ++step) {
      QTest::keyClick(Form->PageControl1, Qt::Key_Tab, Qt::ControlModifier);
      note();
    }
    for (int step = 0; step < 8; ++step) {
      QTest::keyClick(Form->PageControl1, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
      note();
    }
    // The wheel event is sent straight to the tab bar, so its position has to be in the bar's own
    // coordinates; the centre of the first tab is certain to lie inside.
    QTabBar* bar = Form->PageControl1->tabBar();
    const QPointF inside(bar->tabRect(0).center());
    // Qt counts wheel angles in eighths of a degree, so 120 is one usual notch of 15 degrees. Four
    // notches one way and six back try both directions and push against an end of the bar.
    for (int delta : {-120, -120, -120, -120, 120, 120, 120, 120, 120, 120}) {
      QWheelEvent wheel(inside, bar->mapToGlobal(inside), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(bar, &wheel);
      note();
    }
    // The order of the visits depends on the walk, so both lists are sorted first. The comparison
    // then fails for a page that was missed as well as for one too many.
    reached.sort();
    QStringList pages = c.Pages;
    pages.sort();
    EXPECT_EQ(reached.join('|').toStdString(), pages.join('|').toStdString());
  }
}

// The engine's report, in the window's words: each cause touches only its own places.
TEST_F(TWindowTest, ProgressReportsShowInTheWindowsWords) {
  MakeWindow(true);
  TCrawlProgress progress;
  // The three counters differ on purpose of the checks below: 7 belongs in Label3, 6 in the
  // "Pages:" panel and 3 in the thread texts, so a mixed-up counter shows at once. The address
  // carries a space and a tab because the status bar has to show both as plain spaces.
  progress.Rows = 7;
  progress.Indexed = 6;
  progress.BusyClients = 3;
  progress.LastUrl = "http://site/a b\tc";
  progress.LastClientState = "httpWaitingBody";

  // A ClientState report may write Label6 only. Label3 still showing its design text "Label3" is
  // the sign that the row counter was left alone.
  Form->ProgressChanged(TProgressCause::ClientState, progress);
  EXPECT_EQ(Form->Label6->text(), "httpWaitingBody");
  EXPECT_EQ(Form->Label3->text(), "Label3");
  EXPECT_EQ(Form->StatusBar1->PanelText(2), "");

  Form->ProgressChanged(TProgressCause::PageDone, progress);
  EXPECT_EQ(Form->StatusBar1->PanelText(0), "http://site/a b c");
  EXPECT_EQ(Form->StatusBar1->PanelText(2), "Pages: 6");
  EXPECT_EQ(Form->Label3->text(), "7");
  EXPECT_EQ(Form->Label4->text(), "Threads:3");
  EXPECT_EQ(Form->Label7->text(), "Label7");

  // Label7 kept its design text through PageDone and changes only now; the busy count 3 is set
  // between the two words without spaces.
  Form->ProgressChanged(TProgressCause::Tick, progress);
  EXPECT_EQ(Form->Label7->text(), "aktivno3tredova");

  // PageDone filled panels 0 and 2 but not panel 1. Without a text here, the check that Started
  // empties all three would prove nothing for panel 1.
  Form->StatusBar1->SetPanelText(1, "one");
  Form->ProgressChanged(TProgressCause::Started, progress);
  for (int panel = 0; panel < 3; ++panel) EXPECT_EQ(Form->StatusBar1->PanelText(panel), "") << panel;
  EXPECT_EQ(Form->Label3->text(), "7");  // the counters keep their last texts
}

// A summary wider than its panel ends in an ellipsis instead of a word cut in two; the
// whole text stays the panel's text and hint, and a wider window shows it all.
TEST_F(TWindowTest, ALongStatusTextEndsInAnEllipsis) {
  MakeWindow(true);
  const QString summary = QStringLiteral(
      "15 pages listed, 1 left out by robots.txt, 5 not indexable (2 redirected, 1 status, 1 noindex, "
      "1 canonical), 1 failed (1 too many redirects)");
  // At this width the first panel gets 715 - 250 = 465 pixels, because the two panels to its right
  // keep their fixed widths.
  Form->resize(715, Form->height());
  Form->StatusBar1->SetPanelText(0, summary);
  QLabel* panel = Form->StatusBar1->Panel(0);
  EXPECT_EQ(Form->StatusBar1->PanelText(0), summary);
  EXPECT_EQ(panel->toolTip(), summary);
  EXPECT_TRUE(panel->text().endsWith(QChar(0x2026))) << panel->text().toStdString();
  // Measured with the panel's own font against its own content area, so the check holds whatever
  // font the platform supplies.
  EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width());

  // The text is not set a second time: the panel has to work out the shown text anew from the full
  // one when its width changes, here to 2000 - 250 = 1750 pixels.
  Form->resize(2000, Form->height());
  EXPECT_EQ(panel->text(), summary);
}

TEST_F(TWindowTest, AnEmptyDeveloperFileShowsTheDeveloperTabs) {
  MakeWindow(true);
  EXPECT_EQ(VisibleTabCaptions(),
            QStringList({"Site Map ", "Settings", "Site breakdown", "Problems", "Search on site", "TabSheet2"}));
  // These are the texts before any progress report; ProgressChanged later writes the row count and
  // "Threads:" with a number over them.
  EXPECT_EQ(Form->Label3->text(), "Label3");
  EXPECT_EQ(Form->Label4->text(), "Threads:");
  EXPECT_EQ(Form->Edit6->text(), "Edit6");
  EXPECT_EQ(Form->Edit7->text(), "Edit6");
  EXPECT_EQ(Form->Button3->text(), "save spidered");
  EXPECT_EQ(Form->Button2->text(), "Disable/enable");
}

TEST_F(TWindowTest, OpensWithTheDesignValues) {
  MakeWindow();
  EXPECT_EQ(Form->windowTitle(), "Varnholt Sitemap Generator");
  // Taller than the first design (557) by the Settings tab's "Login" group.
  EXPECT_EQ(Form->minimumSize(), QSize(715, 602));
  EXPECT_EQ(Caption(Form->BitBtn5->text()), "Start");
  EXPECT_TRUE(Form->BitBtn5->isEnabled());
  EXPECT_EQ(Caption(Form->BitBtn6->text()), "Stop/Pause");
  EXPECT_FALSE(Form->BitBtn6->isEnabled());
  EXPECT_EQ(Caption(Form->BitBtn7->text()), "Save");
  // From index 2 on, the depth is the index minus one: index 2 is depth 1 and index 11 is depth
  // 10, which makes 12 entries. An entry inserted further up would shift this relation.
  EXPECT_EQ(Form->ComboBox2->count(), 12);
  EXPECT_EQ(Form->ComboBox2->currentText(), "All pages (no depth limit)");
  EXPECT_EQ(Form->ComboBox2->itemText(2), "First page and sublinks (depth 1)");
  EXPECT_EQ(Form->ComboBox2->itemText(11), "Depth 10");
  EXPECT_EQ(Caption(Form->CheckBox4->text()), "All words (checked)    Any (unchecked)");
  EXPECT_EQ(Form->SpinEdit1->value(), 60);
  EXPECT_EQ(Form->SpinEdit1->minimum(), 5);
  EXPECT_EQ(Form->SpinEdit1->maximum(), 300);
  EXPECT_EQ(Form->SpinEdit2->value(), 10);
  // The engine already has to agree with the fields before anyone edits them. The field counts
  // seconds and the engine milliseconds, so 60 becomes 60000.
  EXPECT_EQ(Form->Engine().TimeoutMs(), 60000);
  EXPECT_EQ(Form->Engine().ClientCount(), 10);
  EXPECT_EQ(Form->ComboBox1->count(), 5);
  EXPECT_EQ(Form->ComboBox1->currentText(), "Mozilla/3.0 (compatible)");
  EXPECT_TRUE(Form->ComboBox1->isEditable());
  EXPECT_EQ(Form->SpinEdit2->toolTip(),
            "How many pages are processed simultaneously.Too many threads can slowdown computer.Optimal is 10 threads");
  EXPECT_EQ(Form->Edit13->text(), "80");
  EXPECT_EQ(Form->Edit15->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Form->Label33->text(), "About");
  EXPECT_EQ(Form->Animate1->size(), QSize(16, 16));
  EXPECT_FALSE(Form->Animate1->Active());
  const auto* model = Form->ListView1->model();
  // The minimum height is 602, so Qt limits the requested 557 to that and only the width of 715 is
  // taken as asked.
  Form->resize(715, 557);  // the columns' design widths belong to the design size
  QCoreApplication::processEvents();
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Page Title");
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Page URL");
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Last modified");
  QStringList entries;
  // The texts are collected in menu order, so a moved entry fails the comparison just as a renamed
  // one does.
  for (QAction* action : Form->PopupMenu2->actions()) entries << action->text();
  EXPECT_EQ(entries, QStringList({"Save as HTML file (Page URL as link)", "Save as HTML file (Page Title as link)",
                                  "Save as  Google XML sitemap", "Save as text file (URLs only)", "",
                                  "Report\u2026", "Submit changes"}));
}

TEST_F(TWindowTest, StatusPanelsKeepTheirWidthsAtTheRightEdge) {
  MakeWindow();
  Form->resize(715, 557);
  QCoreApplication::processEvents();
  // Panels 1 and 2 take 100 + 150 = 250 pixels and panel 0 gets the rest: 465 at a width of 715,
  // 750 at 1000.
  EXPECT_EQ(Form->StatusBar1->PanelWidth(0), 715 - 250);
  Form->resize(1000, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->StatusBar1->width(), 1000);
  EXPECT_EQ(Form->StatusBar1->PanelWidth(0), 750);
  EXPECT_EQ(Form->StatusBar1->PanelWidth(1), 100);
  EXPECT_EQ(Form->StatusBar1->PanelWidth(2), 150);
  EXPECT_EQ(Form->ListView1->width(), 1000);
  // QRect::right() is left + width - 1, the last column inside the rectangle. 997 therefore leaves
  // columns 998 and 999 free at the window's edge.
  EXPECT_EQ(Form->Label33->geometry().right(), 1000 - 3);
}

// The results list is one tab stop: Tab and Shift+Tab leave it, the arrow keys move in it.
TEST_F(TWindowTest, TheResultsListIsOneTabStop) {
  MakeWindow();
  for (const char* url : {"http://127.0.0.1/", "http://127.0.0.1/a", "http://127.0.0.1/b"}) {
    Form->Engine().Results().push_back({"Page", url});
    // RowAdded takes the index of a result that is already in the engine's list, so the push comes
    // first; after the first push size() - 1 is 0.
    Form->RowAdded(Form->Engine().Results().size() - 1);
  }
  // The announced rows have to be in the model before index(0, 0) is taken from it, so they are
  // flushed here instead of being waited for.
  Form->ResultsModel().FlushPendingRows();
  Form->ListView1->setCurrentIndex(Form->ListView1->model()->index(0, 0));
  // Each round sets the focus anew, since the key of the round before moved it away. Down from row
  // 0 to row 1 proves that the arrow keys stay inside the list.
  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    Form->activateWindow();
    Form->ListView1->setFocus();
    ASSERT_TRUE(Form->ListView1->hasFocus());
    QTest::keyClick(Form->ListView1, Qt::Key_Down);
    EXPECT_EQ(Form->ListView1->currentIndex().row(), 1);
    QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_FALSE(Form->ListView1->hasFocus()) << key;
    // Back to row 0, so that Down ends on row 1 in the next round as well.
    Form->ListView1->setCurrentIndex(Form->ListView1->model()->index(0, 0));
  }
  // Unsaved rows make a closing window ask its question; marking them as saved keeps that box from
  // appearing once the test is over.
  Form->ResultsSaved = true;
}

// Without a browser to hand the address to, "Open URL" says so instead of doing nothing.
TEST_F(TWindowTest, OpenUrlWithoutABrowserSaysSo) {
  MakeWindow();
  Form->Engine().Results().push_back({"Home", "http://127.0.0.1/home"});
  Form->RowAdded(0);
  Form->ResultsModel().FlushPendingRows();
  // Not selectRow: in a list of several selected rows it follows the modifier keys an
  // earlier test's key clicks left behind.
  Form->ListView1->selectionModel()->select(Form->ListView1->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTemporaryDir emptyFolder;  // the only folder searched for a browser
  const QByteArray path = emptyFolder.path().toLocal8Bit();
  // On Unix desktops Qt looks for a browser through these two variables and the programs in PATH,
  // so all three have to lead nowhere for the duration of the trigger() call.
  const TEnvironmentValue noPath("PATH", &path), noBrowser("BROWSER", nullptr), noDefault("DEFAULT_BROWSER", nullptr);
  // While a handler is registered for a scheme, QDesktopServices passes the address to it and
  // never looks for a browser, so the recorder has to be taken out first.
  for (const char* scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
  Form->OpenURL1->trigger();
  // The recorder goes back in before the ASSERT below: a failing ASSERT leaves the test at once,
  // and later tests would then run without it.
  for (const char* scheme : {"http", "https"})
    QDesktopServices::setUrlHandler(scheme, &TUrlRecorder::Instance(), "Open");
  ASSERT_EQ(Catcher->Boxes.size(), 1u);
  EXPECT_EQ(Catcher->Boxes[0].Caption, "Warning!");
  EXPECT_EQ(Catcher->Boxes[0].Text, "No web browser was found to open http://127.0.0.1/home");
  Form->ResultsSaved = true;
}

TEST_F(TWindowTest, AnUnusableAddressIsRefusedWithTheWarningAndNothingElseChanges) {
  MakeWindow();
  struct TCase {
    QString Typed, Cleaned;
  };
  const TCase cases[] = {
      {"example.com", "example.com"},
      {"WWW.example.com", "WWW.example.com"},
      {"HTTP://example.com", "HTTP://example.com"},
      {"  ftp://host/a b  ", "ftp://host/a%20b"},
      {"", ""},
  };
  for (const TCase& c : cases) {
    // Cleared for each case, so the count of one box below speaks for this address alone.
    Catcher->Boxes.clear();
    StartCrawl(c.Typed.toStdString());
    ASSERT_EQ(Catcher->Boxes.size(), 1u) << c.Typed.toStdString();
    const TCaughtBox& box = Catcher->Boxes[0];
    EXPECT_EQ(box.Caption, "Warning!");
    EXPECT_EQ(box.Text, InvalidUrlText);
    EXPECT_EQ(box.Icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.Buttons, QList<QMessageBox::StandardButton>({QMessageBox::Ok}));
    EXPECT_EQ(Form->ComboBox4->currentText(), c.Cleaned);
    EXPECT_TRUE(Form->BitBtn5->isEnabled());
    EXPECT_FALSE(Form->BitBtn6->isEnabled());
    EXPECT_TRUE(Form->ComboBox4->isEnabled());
    EXPECT_FALSE(Form->Animate1->Active());
    EXPECT_FALSE(Form->Engine().Running());
    // A refused address must not be left in the queue, where a later crawl could pick it up.
    EXPECT_TRUE(Form->Engine().QueueList().Empty());
  }
}

TEST_F(TWindowTest, StartIsDisabledOnSettingsAndEnabledAgainOnSiteMap) {
  MakeWindow();
  // The page is changed from code, not by a click on the tab, so the rule has to hang on the page
  // change itself.
  Form->PageControl1->setCurrentWidget(Form->TabSheet4);
  EXPECT_FALSE(Form->BitBtn5->isEnabled());
  Form->PageControl1->setCurrentWidget(Form->TabSheet3);
  EXPECT_TRUE(Form->BitBtn5->isEnabled());
}

TEST_F(TWindowTest, LettersInNumberFieldsNeverBreakTheSettings) {
  MakeWindow();
  // The number fields are on this page, and a field on a hidden page would not take the focus that
  // TypeInto gives it.
  Form->PageControl1->setCurrentWidget(Form->TabSheet4);
  struct TCase {
    TSpinEdit* Field;
    QString Typed;
    int Value;
  };
  // Values outside the range go to the nearest limit: 50 becomes 30, 1000 becomes 300. Text
  // without a usable number gives the minimum, not the previous value: "abc" follows a field at 30
  // and yields 1. "x1" yields 5, the lowest timeout.
  const TCase cases[] = {
      {Form->SpinEdit2, "50", 30}, {Form->SpinEdit2, "abc", 1},   {Form->SpinEdit2, "7", 7},
      {Form->SpinEdit1, "1000", 300}, {Form->SpinEdit1, "x1", 5}, {Form->SpinEdit1, "20", 20},
  };
  for (const TCase& c : cases) {
    TypeInto(c.Field, c.Typed);
    EXPECT_EQ(c.Field->value(), c.Value) << c.Typed.toStdString();
    // The engine is checked while the field still has the focus, so a new value has to reach it
    // during typing. The timeout is converted on the way: 20 seconds arrive as 20000.
    if (c.Field == Form->SpinEdit2) EXPECT_EQ(Form->Engine().ClientCount(), c.Value);
    else EXPECT_EQ(Form->Engine().TimeoutMs(), c.Value * 1000);
  }
  // Leaving the field shows the value it took.
  TypeInto(Form->SpinEdit2, "99");
  Form->Edit12->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->SpinEdit2->text(), "30");
}

TEST_F(TWindowTest, DisableEnablePressedTwiceLeavesEveryPageControlEnabled) {
  MakeWindow(true);
  // Button2 is on this page, which has to be the current one for the mouse clicks to reach a
  // visible button.
  Form->PageControl1->setCurrentWidget(Form->TabSheet1);
  QTest::mouseClick(Form->Button2, Qt::LeftButton);
  EXPECT_FALSE(Form->ComboBox4->isEnabled());
  EXPECT_FALSE(Form->Edit10->isEnabled());    // inside a group box
  EXPECT_FALSE(Form->SpinEdit1->isEnabled());
  EXPECT_FALSE(Form->Memo4->isEnabled());
  // A disabled widget takes no mouse clicks. Were Button2 switched off with the other controls,
  // the second press could not bring them back.
  EXPECT_TRUE(Form->Button2->isEnabled());
  EXPECT_TRUE(Form->BitBtn7->isEnabled());     // the button row is not touched
  EXPECT_TRUE(Form->Label33->isEnabled());
  QTest::mouseClick(Form->Button2, Qt::LeftButton);
  for (QWidget* control : std::initializer_list<QWidget*>{Form->ComboBox4, Form->Edit10, Form->CheckBox5,
                                                          Form->SpinEdit1, Form->Edit15, Form->Memo4, Form->Button4})
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
}

TEST_F(TWindowTest, TheTestStripPercentDecodes) {
  MakeWindow(true);
  // %20 decodes to a space and %E9 to a single byte, while "zz" is no hexadecimal number. The
  // check compares only the start of the result and so leaves open what becomes of "%zz".
  Form->Edit6->setText("a%20b%E9%zz");
  QTest::mouseClick(Form->Button4, Qt::LeftButton);
  // A lone byte 0xE9 is not UTF-8, so it shows as U+FFFD.
  EXPECT_TRUE(Form->Edit7->text().startsWith(QString::fromUtf8("a b\xEF\xBF\xBD"))) << Form->Edit7->text().toStdString();
}

TEST_F(TWindowTest, TheAboutLabelChangesColourAndOpensTheAboutWindow) {
  MakeWindow();
  // Enter and Leave are sent by hand, so the colour change is tested without depending on where
  // the real mouse pointer is.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(Form->Label33, &enter);
  EXPECT_EQ(Form->Label33->TextColor(), QColor(Qt::red));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(Form->Label33, &leave);
  EXPECT_EQ(Form->Label33->TextColor(), QColor(0, 0, 128));
  EXPECT_EQ(Form->Label33->cursor().shape(), Qt::PointingHandCursor);

  // First visit: look at it and close it with "Close"; second visit: follow the link.
  bool checked = false;
  // The timer has to be set before the click on Label33: that click returns only when the modal
  // About window has closed, so the checks run from the window's own event loop in the meantime.
  QTimer::singleShot(50, [&] {
    auto* about = qobject_cast<TForm4*>(QApplication::activeModalWidget());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->size(), QSize(333, 333));
    EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(about->Label1->text(), "Varnholt  Sitemap Generator");
    EXPECT_EQ(about->Label1->pos(), QPoint(174, 14));
    EXPECT_EQ(about->Label2->text(), "(Version 1.8        Aug,2007)");
    EXPECT_EQ(about->Label2->pos(), QPoint(174, 29));
    EXPECT_EQ(about->Label3->text(), QUrl(QString::fromUtf8(MakerWebSite)).host());
    // The window is 333 pixels wide, so its last column is 332; a line reaching beyond that would
    // be cut off.
    for (QWidget* line : std::initializer_list<QWidget*>{about->Label1, about->Label2, about->Label3})
      EXPECT_LE(line->geometry().right(), 332) << line->objectName().toStdString();
    EXPECT_EQ(about->Label3->pos(), QPoint(174, 44));
    EXPECT_EQ(about->Label3->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(about->Button1->text(), "Close");
    EXPECT_EQ(about->Button1->geometry(), QRect(254, 302, 75, 25));
    // Set after the checks because a failing ASSERT leaves only this function, not the test; the
    // flag tells the test below that the end was reached.
    checked = true;
    QTest::mouseClick(about->Button1, Qt::LeftButton);
  });
  QTest::mouseClick(Form->Label33, Qt::LeftButton);
  EXPECT_TRUE(checked);
  // Looking and closing must not open the link. It also means that the single address counted
  // below comes from the second visit.
  EXPECT_TRUE(TUrlRecorder::Instance().Opened.empty());

  QTimer::singleShot(50, [&] {
    auto* about = qobject_cast<TForm4*>(QApplication::activeModalWidget());
    ASSERT_NE(about, nullptr);
    // Nothing else closes the window on this visit, so following the link has to close it too;
    // otherwise the click on Label33 would not return.
    QTest::mouseClick(about->Label3, Qt::LeftButton);
  });
  QTest::mouseClick(Form->Label33, Qt::LeftButton);
  ASSERT_EQ(TUrlRecorder::Instance().Opened.size(), 1u);
  EXPECT_EQ(TUrlRecorder::Instance().Opened[0], QUrl(QString::fromUtf8(MakerWebSite)));
  EXPECT_FALSE(Form->Form4->isVisible());
}

// Needs no main window, so it uses a plain TEST with a catcher of its own. Boxes add up over the
// three throws: none for the HTTP error, one after the runtime_error, two after the int.
TEST(ExceptionHook, HttpErrorsAreDroppedAndOthersShownWhileTheProgramGoesOn) {
  TModalCatcher catcher;
  TThrowingObject target;
  target.Raise = [] { throw EHttpException("connection reset"); };
  QEvent first(QEvent::User);
  QCoreApplication::sendEvent(&target, &first);
  EXPECT_TRUE(catcher.Boxes.empty());

  target.Raise = [] { throw std::runtime_error("disk on fire"); };
  QEvent second(QEvent::User);
  QCoreApplication::sendEvent(&target, &second);
  ASSERT_EQ(catcher.Boxes.size(), 1u);
  EXPECT_EQ(catcher.Boxes[0].Text, "disk on fire");

  // An int has no what() to show, so only the appearance of a further box is checked, not its
  // text.
  target.Raise = [] { throw 42; };
  QEvent third(QEvent::User);
  QCoreApplication::sendEvent(&target, &third);
  EXPECT_EQ(catcher.Boxes.size(), 2u);
}

// Provides unsaved rows and a way to compare a question's buttons. Its tests queue their answers
// in Catcher before they act, because close() or a click on Start runs through the box, the menu
// and the file dialog before it returns.
class TCloseQuestionTest : public TWindowTest {
 protected:
  // The buttons of a box in the order of their values (the platform decides their places).
  static QList<QMessageBox::StandardButton> SortedButtons(QList<QMessageBox::StandardButton> buttons) {
    // The list is passed by value, so sorting changes a copy and the recorded box stays as it was
    // caught.
    std::sort(buttons.begin(), buttons.end());
    return buttons;
  }
  // Has to be written in ascending order to match SortedButtons: Yes is 0x4000, No 0x10000 and
  // Cancel 0x400000.
  const QList<QMessageBox::StandardButton> YesNoCancel = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};

  // Rows as a crawl leaves them, without the network.
  void AddRows() {
    Form->Engine().Results().push_back({"Home", "http://127.0.0.1/"});
    // The index is fixed at 0, so this may be called only while the engine's list is empty; with
    // rows present it would announce the first one again instead of the new one.
    Form->RowAdded(0);
    Form->ResultsSaved = false;
  }
};

TEST_F(TCloseQuestionTest, NoRowsOrSavedRowsCloseWithoutAQuestion) {
  MakeWindow();
  EXPECT_TRUE(Form->close());
  EXPECT_TRUE(Catcher->Boxes.empty());
  // The successful close hid the window, so it is shown again for the second half, where a row
  // exists but counts as saved.
  Form->show();
  AddRows();
  Form->ResultsSaved = true;
  EXPECT_TRUE(Form->close());
  EXPECT_TRUE(Catcher->Boxes.empty());
}

TEST_F(TCloseQuestionTest, AnsweringNoCloses) {
  MakeWindow();
  AddRows();
  Catcher->BoxAnswers = {QMessageBox::No};
  EXPECT_TRUE(Form->close());
  ASSERT_EQ(Catcher->Boxes.size(), 1u);
  EXPECT_EQ(Catcher->Boxes[0].Text, "Save results before quitting?");
  EXPECT_EQ(SortedButtons(Catcher->Boxes[0].Buttons), YesNoCancel);
}

// Cancel, Escape and the dialog's close button keep the window and its rows; nothing opens.
TEST_F(TCloseQuestionTest, CancelEscapeAndTheCloseButtonKeepTheWindow) {
  MakeWindow();
  AddRows();
  // NoButton: the box is dismissed as Escape and its close button do.
  for (QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::NoButton}) {
    Catcher->BoxAnswers = {answer};
    EXPECT_FALSE(Form->close()) << answer;
    EXPECT_TRUE(Form->isVisible()) << answer;
    // The save menu would be the next step after Yes; it must not appear when the question was
    // turned down.
    EXPECT_FALSE(Form->PopupMenu2->isVisible()) << answer;
    EXPECT_EQ(Form->Engine().Results().size(), 1u) << answer;
  }
  // One question per round: a close that was refused does not use up the question, and the next
  // attempt asks again.
  EXPECT_EQ(Catcher->CountText("Save results before quitting?"), 2);
}

// Yes saves and goes on: without a save made yet the save menu below "Save" asks for the
// form, then its dialog for the file; once written, the window closes.
TEST_F(TCloseQuestionTest, AnsweringYesSavesThenCloses) {
  MakeWindow();
  AddRows();
  Catcher->BoxAnswers = {QMessageBox::Yes};
  // Menu answers name an entry by its object name. Despite that name, this entry writes the page
  // addresses as text, each ended by CR LF, as the file check below shows.
  Catcher->MenuAnswers = {"SaveintextfileEmailscomaseparated1"};
  Catcher->FileAnswers = {FilePath("urls.txt")};
  // The file is read directly after this call, so the save has to be complete by the time close()
  // returns true.
  EXPECT_TRUE(Form->close());
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(ReadFileBytes(FilePath("urls.txt")), QByteArray("http://127.0.0.1/\r\n"));
  ASSERT_EQ(Catcher->Menus.size(), 1u);
  EXPECT_EQ(Catcher->Menus[0].Name, "PopupMenu2");
  // The point (0, height) of BitBtn7 is its lower left corner, so the menu opens directly below
  // the button.
  EXPECT_EQ(Catcher->Menus[0].Position, Form->BitBtn7->mapToGlobal(QPoint(0, Form->BitBtn7->height())));
  ASSERT_EQ(Catcher->Dialogs.size(), 1u);
  EXPECT_EQ(Catcher->Dialogs[0].Name, "SaveDialog1");
  EXPECT_EQ(Catcher->Boxes.size(), 1u);
  SpinFor(100);  // the entry's own handler, had it run, would open a second dialog now
  EXPECT_EQ(Catcher->Dialogs.size(), 1u);
}

// After a save, Yes saves in that form again without the menu; a new row makes closing ask.
TEST_F(TCloseQuestionTest, AnsweringYesSavesInTheFormLastSaved) {
  MakeWindow();
  AddRows();
  Catcher->FileAnswers = {FilePath("map.xml")};
  PickSaveEntry(Form->SaveasGoogleXMLsitemap1);
  // The save may finish only after PickSaveEntry has returned, so the test waits up to three
  // seconds for the flag before it adds a row.
  ASSERT_TRUE(WaitFor([&] { return Form->ResultsSaved; }, 3000));
  Form->Engine().Results().push_back({"Two", "http://127.0.0.1/two"});
  // ResultsSaved is not reset by hand here, unlike in AddRows: RowAdded itself has to mark the
  // results as unsaved, or close() would not ask at all.
  Form->RowAdded(1);
  Catcher->BoxAnswers = {QMessageBox::Yes};
  Catcher->FileAnswers = {FilePath("again.xml")};
  EXPECT_TRUE(Form->close());
  EXPECT_TRUE(Catcher->Menus.empty());
  EXPECT_EQ(Catcher->Dialogs.back().Name, "SaveDialog3");
  EXPECT_TRUE(ReadFileBytes(FilePath("again.xml")).contains("<loc>http://127.0.0.1/two</loc>"));
}

// A dismissed menu, a cancelled dialog or a failed save keep the window and its rows unsaved.
TEST_F(TCloseQuestionTest, AYesWhoseSaveDoesNotHappenKeepsTheWindow) {
  MakeWindow();
  AddRows();
  struct TCase {
    const char* Name;
    QString Menu, File;
  };
  // The three cases stop the save one step later each time: at the menu, at the file dialog, and
  // at writing into a folder that does not exist.
  const TCase cases[] = {{"menu dismissed", "", ""},
                         {"dialog cancelled", "SaveintextfileEmailscomaseparated1", ""},
                         {"save failed", "SaveintextfileEmailscomaseparated1", FilePath("no-such-folder/urls.txt")}};
  for (const TCase& c : cases) {
    Catcher->BoxAnswers = {QMessageBox::Yes};
    Catcher->MenuAnswers = {c.Menu};
    // With the menu dismissed no file dialog opens, so no file answer is queued; it would stay
    // behind and fail the check for empty queues below.
    if (!c.File.isEmpty() || !c.Menu.isEmpty()) Catcher->FileAnswers = {c.File};
    EXPECT_FALSE(Form->close()) << c.Name;
    EXPECT_TRUE(Form->isVisible()) << c.Name;
    EXPECT_FALSE(Form->ResultsSaved) << c.Name;
    EXPECT_EQ(Form->Engine().Results().size(), 1u) << c.Name;
    // Empty queues show that each prepared answer was used, so the save really got as far as the
    // case intends.
    EXPECT_TRUE(Catcher->MenuAnswers.empty() && Catcher->FileAnswers.empty()) << c.Name;
  }
  EXPECT_EQ(Catcher->Boxes.back().Caption, "Warning!");  // why the save failed
  EXPECT_TRUE(Catcher->Boxes.back().Text.contains("no-such-folder"));
}

// Start asks the same question first: Yes saves and then starts, Cancel or a Yes whose
// save does not happen starts nothing, No starts at once.
TEST_F(TCloseQuestionTest, StartWithUnsavedResultsAsksFirst) {
  MakeWindow();
  QTcpServer probe;  // a port of 127.0.0.1 that is closed again before the crawl
  // Port 0 lets the system choose a free port. Once the listener is closed, a connection to that
  // port is refused, which gives the crawl a quick and predictable failure.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
  probe.close();
  Form->ComboBox4->setEditText(address);
  AddRows();
  for (QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::Cancel, QMessageBox::NoButton}) {
    Catcher->BoxAnswers = {answer};
    // Only Yes leads to the menu, and here the menu is dismissed. A menu answer queued for the
    // other rounds would be left over for a later step.
    if (answer == QMessageBox::Yes) Catcher->MenuAnswers = {""};
    QTest::mouseClick(Form->BitBtn5, Qt::LeftButton);
    EXPECT_EQ(Catcher->Boxes.back().Text, "Save results before starting a new crawl?") << answer;
    EXPECT_EQ(SortedButtons(Catcher->Boxes.back().Buttons), YesNoCancel);
    EXPECT_EQ(Form->Engine().Results().size(), 1u) << answer;
    EXPECT_TRUE(Form->BitBtn5->isEnabled()) << answer;
  }
  // Nothing answers there: the crawl ends with the reason instead of the end message.
  const QString warning = "Not a single page could be indexed: connection refused by " + address.mid(7).chopped(1) + ".";
  Catcher->BoxAnswers = {QMessageBox::Yes};
  Catcher->MenuAnswers = {"SaveintextfileEmailscomaseparated1"};
  Catcher->FileAnswers = {FilePath("urls.txt")};
  QTest::mouseClick(Form->BitBtn5, Qt::LeftButton);
  EXPECT_EQ(ReadFileBytes(FilePath("urls.txt")), QByteArray("http://127.0.0.1/\r\n"));
  // The saved row is dropped as soon as the new crawl starts. The file check above shows that it
  // was written before that.
  EXPECT_TRUE(Form->Engine().Results().empty());
  // The crawl reports its failure later, through the event loop, hence the wait. Boxes are not
  // cleared in this test, so the expected count rises from 1 to 3 over the three crawls.
  ASSERT_TRUE(WaitFor([&] { return Catcher->CountText(warning) == 1; }, 10000));

  AddRows();
  Catcher->BoxAnswers = {QMessageBox::No};
  QTest::mouseClick(Form->BitBtn5, Qt::LeftButton);
  EXPECT_TRUE(Form->Engine().Results().empty());
  ASSERT_TRUE(WaitFor([&] { return Catcher->CountText(warning) == 2; }, 10000));
  EXPECT_EQ(Catcher->Boxes.back().Caption, "Warning!");
  EXPECT_EQ(Catcher->CountText("Indexing pages has been finished!"), 0);
  // Without rows nothing is asked before the next Start.
  const std::size_t asked = Catcher->Boxes.size();
  // The failed crawl left no rows, so this Start adds a single box, its own warning; a question
  // would make the final count asked + 2.
  QTest::mouseClick(Form->BitBtn5, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Catcher->CountText(warning) == 3; }, 10000));
  EXPECT_EQ(Catcher->Boxes.size(), asked + 1);
}
