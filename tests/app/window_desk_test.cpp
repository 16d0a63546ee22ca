// The desk around the crawl: the live progress line, the settings kept between runs (also a
// file with bad values, and never a password), "Reset settings", the keys and mnemonics, and
// the window's first size.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "app/LiveProgress.h"
#include "app/ResultsHeader.h"
#include "app/ResultsModel.h"
#include "app/SpinEdit.h"
#include "app/WindowSettings.h"

namespace {

constexpr int CrawlTimeoutMs = 15000;

void WriteSettingsFile(const QByteArray& text) {
  QFile::remove(TWindowSettings::FilePath());
  QDir().mkpath(QFileInfo(TWindowSettings::FilePath()).absolutePath());
  QFile file(TWindowSettings::FilePath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// A value of each kept field that differs from its design value.
void ChangeEveryKeptField(Tform1& form) {
  for (const TKeptField& kept : TWindowSettings::KeptFields()) {
    QWidget* widget = form.findChild<QWidget*>(kept.ObjectName);
    ASSERT_TRUE(widget) << kept.ObjectName;
    const QString name = QString::fromLatin1(kept.ObjectName);
    switch (kept.Kind) {
      case TFieldKind::Text:
        // Where site maps are published must stay an address, or saving refuses it.
        static_cast<QLineEdit*>(widget)->setText(name == "EditSitemapUrl" ? "https://example.com/maps/" : "kept " + name);
        break;
      case TFieldKind::Check: static_cast<QCheckBox*>(widget)->toggle(); break;
      case TFieldKind::Number: {
        auto* spin = static_cast<QSpinBox*>(widget);
        spin->setValue(spin->value() == spin->maximum() ? spin->minimum() : spin->value() + 1);
        break;
      }
      case TFieldKind::Choice: {
        auto* combo = static_cast<QComboBox*>(widget);
        combo->setCurrentIndex(combo->count() - 1);
        break;
      }
      case TFieldKind::EditableChoice: static_cast<QComboBox*>(widget)->setEditText("typed " + name); break;
    }
  }
}

// Every kept field's value as text, by object name.
QStringList KeptValues(const Tform1& form) {
  QStringList values;
  for (const TKeptField& kept : TWindowSettings::KeptFields()) {
    const QWidget* widget = form.findChild<QWidget*>(kept.ObjectName);
    QString value;
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) value = edit->text();
    else if (const auto* box = qobject_cast<const QCheckBox*>(widget)) value = box->isChecked() ? "on" : "off";
    else if (const auto* spin = qobject_cast<const QSpinBox*>(widget)) value = QString::number(spin->value());
    else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
      value = kept.Kind == TFieldKind::Choice ? QString::number(combo->currentIndex()) : combo->currentText();
    values << QString::fromLatin1(kept.ObjectName) + "=" + value;
  }
  return values;
}

// The letter after a single "&" in a caption, or 0.
QChar Mnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return text[i + 1].toLower();
    ++i;
  }
  return {};
}

}  // namespace

TEST(LiveProgress, CountsRateAndTimeWithoutThePauses) {
  TCrawlProgress progress;
  progress.Rows = 12;
  progress.Queued = 40;
  progress.Counts.Refused = 1;
  progress.Counts.TimedOut = 2;
  progress.ElapsedMs = 5000;
  TLiveProgress live;
  live.Started();
  EXPECT_EQ(live.Text(progress), "12 pages listed, 40 queued, 3 failed, 2.4 pages/s, 0:05");

  // Paused at 5 s: the line says so and its time stands still.
  live.Paused(5000);
  progress.ElapsedMs = 65000;
  EXPECT_TRUE(live.IsPaused());
  EXPECT_EQ(live.Text(progress), "Paused: 12 pages listed, 40 queued, 3 failed, 2.4 pages/s, 0:05");
  // Continued at 65 s: the minute paused is not crawl time.
  live.Continued(65000);
  progress.Rows = 120;
  progress.ElapsedMs = 75000;
  EXPECT_EQ(live.Text(progress), "120 pages listed, 40 queued, 3 failed, 8.0 pages/s, 0:15");
  progress.Rows = 1500;
  EXPECT_EQ(live.Text(progress), "1500 pages listed, 40 queued, 3 failed, 100 pages/s, 0:15");

  // A fresh Start forgets the pauses; under a second there is no rate yet.
  live.Started();
  progress.Rows = 1;
  progress.Counts = {};
  progress.ElapsedMs = 400;
  EXPECT_EQ(live.Text(progress), "1 page listed, 40 queued, 0 failed, 0.0 pages/s, 0:00");

  // Pages ending in a burst redraw the line at most ten times a second.
  int redraws = 0;
  for (std::int64_t ms = 0; ms < 1000; ms += 5) redraws += live.RedrawDue(ms) ? 1 : 0;
  EXPECT_EQ(redraws, 10);
  live.Started();
  EXPECT_TRUE(live.RedrawDue(0)) << "the first page of a new crawl";
}

class TWindowDeskTest : public TWindowTest {
 protected:
  // A key as the user presses it: the window is the active one (a message box that closed
  // may have left none active), so its shortcuts apply.
  void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QApplication::setActiveWindow(Form.get());
    QTest::keyClick(Form.get(), key, modifiers);
  }
  void SetUp() override {
    TWindowTest::SetUp();
    ASSERT_TRUE(Server.Start());
  }
  // Closes the window as the user does (its settings are written) and opens a new one.
  void ReopenWindow() {
    Form->ResultsSaved = true;
    ASSERT_TRUE(Form->close());
    Form.reset();
    MakeWindow();
  }
  TestHttpServer Server;
};

TEST_F(TWindowDeskTest, TheProgressLineFollowsTheCrawlAndSaysPaused) {
  std::string home = "<title>Home</title>";
  for (int k = 0; k < 8; ++k) home += "<a href=\"/p" + std::to_string(k) + "\">p</a>";
  Server.Route("/", TestResponse::Html(QByteArray::fromStdString(home)));
  for (int k = 0; k < 8; ++k) {
    TestResponse page = TestResponse::Html("<title>P</title>");
    page.DelayMs = 150;
    Server.Route("/p" + std::to_string(k), page);
  }
  MakeWindow();
  Form->SpinEdit2->setValue(2);
  StartCrawl(Server.Url("/"));
  ASSERT_TRUE(WaitFor([&] { return Form->ProgressLabel->text().contains(" queued, "); }, CrawlTimeoutMs));
  ASSERT_TRUE(WaitFor([&] { return Server.Requests().size() >= 3; }, CrawlTimeoutMs));
  // Escape pauses a running crawl.
  PressKey(Qt::Key_Escape);
  ASSERT_EQ(Form->RunState(), TRunState::Paused);
  EXPECT_TRUE(Form->ProgressLabel->text().startsWith("Paused: ")) << Form->ProgressLabel->text().toStdString();
  EXPECT_TRUE(Form->ProgressLabel->text().contains(" pages/s, 0:0")) << Form->ProgressLabel->text().toStdString();
  // Escape does not continue; "Continue" does.
  PressKey(Qt::Key_Escape);
  EXPECT_EQ(Form->RunState(), TRunState::Paused);
  QTest::mouseClick(Form->BitBtn6, Qt::LeftButton);
  EXPECT_FALSE(Form->ProgressLabel->text().startsWith("Paused"));
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  EXPECT_TRUE(Form->ProgressLabel->text().startsWith("9 pages listed, 0 queued, 0 failed, "))
      << Form->ProgressLabel->text().toStdString();
  // The end notice gives the counts by outcome.
  EXPECT_EQ(Catcher->Boxes.back().Text, "Indexing pages has been finished!");
  EXPECT_TRUE(Catcher->Boxes.back().Details.startsWith("9 pages listed")) << Catcher->Boxes.back().Details.toStdString();
}

// F5 starts (here: the check of an empty address), Ctrl+S opens the save menu before the
// first save and then saves in its form.
TEST_F(TWindowDeskTest, TheKeysStartAndSave) {
  MakeWindow();
  PressKey(Qt::Key_F5);
  ASSERT_EQ(Catcher->Boxes.size(), 1u);
  EXPECT_EQ(Catcher->Boxes[0].Text, "Please enter valid URL address in \"Starting URL\" field");

  Server.Route("/", TestResponse::Html("<title>Home</title>"));
  Form->ComboBox4->setEditText(QString::fromStdString(Server.Url("/")));
  PressKey(Qt::Key_F5);
  ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));

  Catcher->MenuAnswers = {"SaveasGoogleXMLsitemap1"};
  Catcher->FileAnswers = {FilePath("map.xml")};
  PressKey(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(FilePath("map.xml")); }, 5000));
  ASSERT_EQ(Catcher->Menus.size(), 1u);
  EXPECT_EQ(Catcher->Menus[0].Name, "PopupMenu2");
  // The save says which line robots.txt needs.
  ASSERT_TRUE(WaitFor([&] { return Catcher->CountText("The site map was saved as map.xml.") == 1; }, 5000));
  const QString origin = QString::fromStdString(Server.Url("/")).chopped(1);
  EXPECT_EQ(Catcher->Boxes.back().Details, "Add this line to robots.txt:\nSitemap: " + origin + "/map.xml");

  QFile::remove(FilePath("map.xml"));
  Catcher->FileAnswers = {FilePath("map.xml")};
  PressKey(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(FilePath("map.xml")); }, 5000));
  EXPECT_EQ(Catcher->Menus.size(), 1u) << "the form last saved, without the menu";
}

// Every button and tab has a mnemonic, and none is used twice where one page and the
// window's own controls are shown together.
TEST_F(TWindowDeskTest, MnemonicsAreUniqueOnEveryPage) {
  MakeWindow();
  QStringList windowCaptions;
  for (int k = 0; k < Form->PageControl1->count(); ++k) windowCaptions << Form->PageControl1->tabText(k);
  // The bar's own buttons (the filter field's clear button is the field's); one with a
  // shortcut of its own ("Report…": every letter of it is taken) needs no mnemonic.
  for (QAbstractButton* button : Form->Panel2->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
    if (button->shortcut().isEmpty()) windowCaptions << button->text();
  windowCaptions << "&Continue";  // "Stop/Pause" while paused
  for (QWidget* page : {Form->TabSheet3, Form->TabSheet4}) {
    QStringList captions = windowCaptions;
    for (const QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
      EXPECT_FALSE(Mnemonic(button->text()).isNull()) << button->text().toStdString();
      captions << button->text();
    }
    for (const QLabel* label : page->findChildren<QLabel*>())
      if (label->buddy()) captions << label->text();
    QSet<QChar> seen;
    for (const QString& caption : captions) {
      const QChar letter = Mnemonic(caption);
      if (letter.isNull()) continue;
      EXPECT_FALSE(seen.contains(letter)) << page->objectName().toStdString() << ": " << caption.toStdString();
      seen.insert(letter);
    }
  }
  for (const QString& caption : windowCaptions) EXPECT_FALSE(Mnemonic(caption).isNull()) << caption.toStdString();
  // One of them at work: Alt+T shows the Settings tab, Alt+U then goes to "Use proxy".
  PressKey(Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(Form->PageControl1->currentWidget(), Form->TabSheet4);
  PressKey(Qt::Key_U, Qt::AltModifier);
  EXPECT_TRUE(Form->CheckBox6->hasFocus());
}

// A window closed with every field changed opens again with every field as it was, its size,
// its list header and its save folder; the proxy password is not among them, not even in
// the file.
TEST_F(TWindowDeskTest, SettingsOutliveTheWindowButNoPassword) {
  MakeWindow();
  ChangeEveryKeptField(*Form);
  const QStringList changed = KeptValues(*Form);
  Form->Edit15->setText("pw-Secret-4711");
  Form->resize(1100, 720);
  Form->ListView1->horizontalHeader()->moveSection(1, 0);  // the URL column first
  // A column shown at first hidden, one hidden at first shown.
  const int status = ColumnNamed("Status"), size = ColumnNamed("Size");
  ASSERT_FALSE(Form->ListView1->isColumnHidden(status));
  ASSERT_TRUE(Form->ListView1->isColumnHidden(size));
  Form->ListHeader->SetColumnShown(status, false);
  Form->ListHeader->SetColumnShown(size, true);
  ASSERT_TRUE(QDir(Dir.path()).mkpath("maps"));
  Catcher->FileAnswers = {FilePath("maps/urls.txt")};
  PickSaveEntry(Form->SaveUrlList);
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(FilePath("maps/urls.txt")); }, 5000));

  ReopenWindow();
  EXPECT_EQ(KeptValues(*Form), changed);
  EXPECT_EQ(Form->size(), QSize(1100, 720));
  EXPECT_EQ(Form->ListView1->horizontalHeader()->visualIndex(1), 0);
  EXPECT_TRUE(Form->ListView1->isColumnHidden(status));
  EXPECT_FALSE(Form->ListView1->isColumnHidden(size));
  // A list with hooks of its own gets the kept state as soon as it gives them.
  QByteArray given;
  Form->Settings().SetHeaderHooks([] { return QByteArray("own"); },
                                  [&given](const QByteArray& state) {
                                    given = state;
                                    return true;
                                  });
  // (the kept state itself: the list's own restore refits the columns to its width)
  EXPECT_EQ(given, QSettings(TWindowSettings::FilePath(), QSettings::IniFormat).value("list/header").toByteArray());
  EXPECT_FALSE(given.isEmpty());
  EXPECT_TRUE(Form->Edit15->text().isEmpty());
  // The engine took the kept numbers too.
  EXPECT_EQ(Form->Engine().TimeoutMs(), Form->SpinEdit1->value() * 1000);
  // A fresh dialog opens in the folder of the last save.
  Catcher->FileAnswers = {QString()};
  PickSaveEntry(Form->SaveasGoogleXMLsitemap1);
  ASSERT_TRUE(WaitFor([&] { return Catcher->Dialogs.size() == 2; }, 5000));
  EXPECT_EQ(QDir(Catcher->Dialogs.back().Directory).canonicalPath(), QDir(FilePath("maps")).canonicalPath());

  // A field that became a password field is left out as well.
  Form->Edit14->setText("another-Secret-0815");
  Form->Edit14->setEchoMode(QLineEdit::Password);
  Form->Settings().Save();
  const QByteArray file = ReadFileBytes(TWindowSettings::FilePath());
  ASSERT_FALSE(file.isEmpty());
  for (const char* secret : {"pw-Secret-4711", "another-Secret-0815", "Edit15", "Edit14"})
    EXPECT_FALSE(file.contains(secret)) << secret;
  EXPECT_TRUE(file.contains("Edit13"));
  EXPECT_EQ(QFileInfo(TWindowSettings::FilePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

// Wrong types, numbers out of range, unknown entries and folders that may not be listed:
// defaults or clamped values, and the window opens.
TEST_F(TWindowDeskTest, ABadSettingsFileGivesDefaultsOrClampedValues) {
  struct TCase {
    const char* Name;
    QByteArray File;
  };
  const TCase cases[] = {
      {"bad values",
       "[fields]\n"
       "SpinEdit1=banana\nSpinEdit2=999\nSpinEdit3=-7\nSpinEditDelay=9999999999\n"
       "ComboBox2=77\nCheckBox6=maybe\nCheckBox4=1\nCheckBoxObeyRobots=false\n"
       "Edit12=a, b, c\nEdit10=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x12garbage)\nEdit11=@ByteArray(xyz)\nEdit13=8080\n"
       "Edit15=should-not-be-read\n"
       "[window]\ngeometry=@ByteArray(not a geometry)\n"
       "[list]\nheader=@ByteArray(\\x1\\x2\\x3)\n"
       "[save]\nfolder=/proc/self\n"},
      {"a folder that is gone", "[save]\nfolder=/nonexistent/varnholt/maps\n[window]\ngeometry=12\n"},
      {"no settings file at all, but bytes", QByteArray("\x00\xff\xfe[[[=\n\x01", 9)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Form.reset();
    WriteSettingsFile(c.File);
    MakeWindow();
    EXPECT_EQ(Form->SpinEdit1->value(), 60);
    EXPECT_EQ(Form->ComboBox2->currentIndex(), 0);
    EXPECT_FALSE(Form->CheckBox6->isChecked());
    EXPECT_TRUE(Form->Edit12->text().isEmpty());
    EXPECT_TRUE(Form->Edit10->text().isEmpty());
    EXPECT_TRUE(Form->Edit11->text().isEmpty());
    EXPECT_TRUE(Form->Edit15->text().isEmpty());
    EXPECT_GE(Form->width(), Tform1::DesignClientWidth);
    if (&c == &cases[0]) {
      EXPECT_EQ(Form->SpinEdit2->value(), Form->SpinEdit2->maximum());
      EXPECT_EQ(Form->SpinEdit3->value(), Form->SpinEdit3->minimum());
      EXPECT_EQ(Form->DelayEdit->value(), Form->DelayEdit->maximum());
      EXPECT_TRUE(Form->CheckBox4->isChecked());
      EXPECT_FALSE(Form->ObeyRobotsBox->isChecked());
      EXPECT_EQ(Form->Edit13->text(), "8080");
    }
    // No save dialog opens in the kept folder.
    Catcher->FileAnswers = {QString()};
    PickSaveEntry(Form->SaveUrlList);
    ASSERT_TRUE(WaitFor([&] { return !Catcher->Dialogs.empty(); }, 5000));
    EXPECT_FALSE(Catcher->Dialogs.back().Directory.startsWith("/proc"));
    EXPECT_FALSE(Catcher->Dialogs.back().Directory.startsWith("/nonexistent"));
    Catcher->Dialogs.clear();
  }
}

TEST_F(TWindowDeskTest, ResetSettingsBringsBackTheDesignValuesOnceAgreed) {
  MakeWindow();
  const QStringList design = KeptValues(*Form);
  ChangeEveryKeptField(*Form);
  const QStringList changed = KeptValues(*Form);
  Form->Settings().Save();
  // No: nothing changes.
  Catcher->BoxAnswers = {QMessageBox::No};
  QTest::mouseClick(Form->ResetSettingsButton, Qt::LeftButton);
  ASSERT_EQ(Catcher->Boxes.size(), 1u);
  EXPECT_EQ(Catcher->Boxes[0].Text, "Reset every setting to its default?");
  EXPECT_EQ(KeptValues(*Form), changed);
  // Yes: the design values, in the window and in the next one.
  Catcher->BoxAnswers = {QMessageBox::Yes};
  QTest::mouseClick(Form->ResetSettingsButton, Qt::LeftButton);
  EXPECT_EQ(KeptValues(*Form), design);
  EXPECT_EQ(Form->Engine().ClientCount(), 10);
  ReopenWindow();
  EXPECT_EQ(KeptValues(*Form), design);
}

// Ten rows and both columns in full on a 1366x768 screen (its free area without a panel),
// within the free area of a small screen, and never below the design size.
TEST_F(TWindowDeskTest, TheFirstSizeShowsTenRowsWithinTheScreen) {
  MakeWindow();
  for (int k = 0; k < 30; ++k) {
    Form->Engine().Results().push_back({"Title " + std::to_string(k), "http://x.invalid/" + std::to_string(k)});
    Form->RowAdded(Form->Engine().Results().size() - 1);
  }
  Form->ResultsModel().FlushPendingRows();
  const QRect laptop(0, 0, 1366, 728);
  const QSize size = Tform1::DefaultSize(laptop);
  EXPECT_LE(size.width(), laptop.width());
  EXPECT_LE(size.height(), laptop.height() - 30);  // room for a title bar
  Form->resize(size);
  QCoreApplication::processEvents();
  const QTableView* list = Form->ListView1;
  EXPECT_GE(list->viewport()->height(), 10 * list->verticalHeader()->defaultSectionSize());
  EXPECT_LE(list->columnViewportPosition(1) + list->columnWidth(1), list->viewport()->width());
  EXPECT_GE(list->columnWidth(0), 200);
  EXPECT_GE(list->columnWidth(1), 250);

  // Never below the design size, which the Settings tab's "Login" group made taller.
  EXPECT_EQ(Tform1::DefaultSize(QRect(0, 0, 900, 640)),
            QSize(900 - 16, std::max(640 - 48, int{Tform1::DesignClientHeight})));
  EXPECT_EQ(Tform1::DefaultSize(QRect(0, 0, 640, 480)), QSize(Tform1::DesignClientWidth, Tform1::DesignClientHeight));
}
