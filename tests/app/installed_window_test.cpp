// The window as an installed program meets it: a program folder it cannot write, save
// dialogs that start in the user's folders, data files that are missing or unreadable, and
// a window enlarged or maximised on a large screen.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <tuple>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "app/ResultsModel.h"
#include "app/SaveDialogFolder.h"
#include "app/UserFolders.h"

namespace {

constexpr int CrawlTimeoutMs = 15000;

}  // namespace

// The program's folder is read-only; the user's home and data folders are folders of the test.
class TInstalledWindowTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    ASSERT_TRUE(Home.isValid() && Elsewhere.isValid());
    HomeValue = Home.path().toUtf8();
    HomeVariable = std::make_unique<TEnvironmentValue>("HOME", &HomeValue);
    DataHome = std::make_unique<TEnvironmentValue>("XDG_DATA_HOME", nullptr);
  }
  void TearDown() override {
    TWindowTest::TearDown();
    ReadOnly.reset();
    DataHome.reset();
    HomeVariable.reset();
  }
  // Builds the window over its folder, then takes away the right to write there.
  void MakeInstalledWindow(bool developerMode = false) {
    MakeWindow(developerMode);
    ReadOnly = std::make_unique<TUnwritableFolder>(Dir.path());
    ASSERT_FALSE(FolderIsWritable(Dir.path()));
  }
  void CrawlSite() {
    ASSERT_TRUE(Server.Start());
    Server.ServeSite({{"/", "<title>Home</title><a href=\"/a.html\">a</a>"}, {"/a.html", "<title>A</title>"}});
    StartCrawl(Server.Url("/"));
    ASSERT_TRUE(WaitForNotice(1, CrawlTimeoutMs));
  }

  QTemporaryDir Home, Elsewhere;
  QByteArray HomeValue;
  std::unique_ptr<TEnvironmentValue> HomeVariable, DataHome;
  std::unique_ptr<TUnwritableFolder> ReadOnly;
  TestHttpServer Server;
};

TEST_F(TInstalledWindowTest, TheFirstSaveDialogOpensInTheHomeFolderAndLaterOnesWhereTheLastSaveWent) {
  MakeInstalledWindow();
  const QString home = QDir(Home.path()).absolutePath();
  const QString elsewhere = QDir(Elsewhere.path()).absolutePath();

  Catcher->FileAnswers = {elsewhere + "/urls.txt"};
  PickSaveEntry(Form->SaveUrlList);
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(elsewhere + "/urls.txt"); }, 5000));
  ASSERT_EQ(Catcher->Dialogs.size(), 1u);
  EXPECT_EQ(Catcher->Dialogs[0].Directory, home);
  EXPECT_TRUE(Catcher->Dialogs[0].ProposedName.isEmpty());

  // Another dialog, first use: the folder of that save, no name of its own yet.
  Catcher->FileAnswers = {QString()};
  PickSaveEntry(Form->SaveasGoogleXMLsitemap1);
  ASSERT_TRUE(WaitFor([&] { return Catcher->Dialogs.size() == 2; }, 3000));
  EXPECT_EQ(Catcher->Dialogs[1].Directory, elsewhere);
  EXPECT_TRUE(Catcher->Dialogs[1].ProposedName.isEmpty());

  // The same dialog again: its last name, in its folder.
  Catcher->FileAnswers = {QString()};
  PickSaveEntry(Form->SaveUrlList);
  ASSERT_TRUE(WaitFor([&] { return Catcher->Dialogs.size() == 3; }, 3000));
  EXPECT_EQ(Catcher->Dialogs[2].Directory, elsewhere);
  EXPECT_EQ(Catcher->Dialogs[2].ProposedFile, elsewhere + "/urls.txt");
  EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files).isEmpty());  // nothing went beside the program
}

// The save dialogs are made when first opened, in a folder the program chose: not in the
// folder Qt remembered from an earlier run, here /proc, whose files can block the window.
TEST_F(TInstalledWindowTest, TheSaveDialogsAreMadeWhenOpenedAndNotWhereQtLastWent) {
  {
    QSettings qt(QSettings::UserScope, "QtProject");
    qt.beginGroup("FileDialog");
    qt.setValue("lastVisited", QUrl::fromLocalFile("/proc"));
  }
  MakeInstalledWindow();
  EXPECT_TRUE(Form->findChildren<QFileDialog*>().isEmpty());
  Catcher->FileAnswers = {QString()};
  PickSaveEntry(Form->SaveUrlList);
  ASSERT_TRUE(WaitFor([&] { return Catcher->Dialogs.size() == 1; }, 3000));
  EXPECT_EQ(Catcher->Dialogs[0].Directory, QDir(Home.path()).absolutePath());
  EXPECT_EQ(Form->findChildren<QFileDialog*>().size(), 1);
}

// A last save that went to a folder a dialog must not open in (the kernel's file systems,
// one that cannot be listed) proposes its name in the home folder instead.
TEST_F(TInstalledWindowTest, ADialogNeverStartsInAKernelOrUnreadableFolder) {
  const QString home = QDir(Home.path()).absolutePath();
  const QString locked = Elsewhere.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(locked));
  ASSERT_TRUE(QFile::link("/proc", Elsewhere.filePath("kernel")));
  TUnwritableFolder unreadable(locked);
  QFile::setPermissions(locked, QFileDevice::Permissions());
  for (const QString& last : {QString("/proc/urls.txt"), QString("/proc/self/urls.txt"), QString("/sys/urls.txt"),
                              QString("/dev/urls.txt"), Elsewhere.filePath("kernel/urls.txt"), locked + "/urls.txt"}) {
    TSaveDialogFolder folders;
    folders.Remember(last);
    EXPECT_EQ(folders.StartFolder(), home) << last.toStdString();
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    folders.Prepare(&dialog, last);
    EXPECT_EQ(dialog.directory().absolutePath(), home) << last.toStdString();
    EXPECT_EQ(dialog.selectedFiles().value(0), home + "/urls.txt") << last.toStdString();
  }
  // A folder that can be listed is used as before.
  TSaveDialogFolder folders;
  folders.Remember(Elsewhere.filePath("urls.txt"));
  EXPECT_EQ(folders.StartFolder(), QDir(Elsewhere.path()).absolutePath());
}

TEST_F(TInstalledWindowTest, SaveSpideredWritesIntoTheUserDataFolderAndSaysWhere) {
  MakeInstalledWindow(true);
  CrawlSite();
  Form->ResultsModel().FlushPendingRows();
  struct TCase {
    QByteArray DataHome;  // empty: unset
    QString Expected;
  };
  const TCase cases[] = {
      {Elsewhere.filePath("data").toUtf8(), Elsewhere.filePath("data") + "/varnholt-sitemap/"},
      {{}, Home.path() + "/.local/share/varnholt-sitemap/"},
      {"relative/data", Home.path() + "/.local/share/varnholt-sitemap/"},  // not absolute: ignored
  };
  Form->PageControl1->setCurrentWidget(Form->TabSheet1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.DataHome.toStdString());
    TEnvironmentValue dataHome("XDG_DATA_HOME", c.DataHome.isEmpty() ? nullptr : &c.DataHome);
    EXPECT_EQ(UserDataFolder(), c.Expected);
    Catcher->Boxes.clear();
    QTest::mouseClick(Form->Button3, Qt::LeftButton);
    EXPECT_EQ(ReadFileBytes(c.Expected + "spidered.txt").count("\r\n"), 2);
    EXPECT_TRUE(QFile::exists(c.Expected + "listalinkova.txt"));
    EXPECT_EQ(ReadFileBytes(c.Expected + "indexed.txt").count("\r\n"), 2);
    ASSERT_EQ(Catcher->Boxes.size(), 1u);
    EXPECT_TRUE(Catcher->Boxes[0].Text.contains(c.Expected)) << Catcher->Boxes[0].Text.toStdString();
  }
  EXPECT_FALSE(QFile::exists(FilePath("spidered.txt")));
}

TEST_F(TWindowTest, AMissingOrUnreadableRecentFileIsNoRecentList) {
  struct TCase {
    const char* Name;
    std::function<void(const QString&)> Make;
  };
  const TCase cases[] = {
      {"missing", [](const QString&) {}},
      {"a folder", [](const QString& path) { QDir().mkpath(path); }},
      {"unreadable",
       [](const QString& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("http://one.invalid/\r\n");
         file.close();
         file.setPermissions({});
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QTemporaryDir folder;
    const QString recent = folder.filePath("recent.dat");
    c.Make(recent);
    // Root reads any file; without its overrides the unreadable one is unreadable for it too.
    TUnwritableFolder readOnly(folder.path());
    if (c.Name == std::string("unreadable")) {
      QFile probe(recent);
      ASSERT_FALSE(probe.open(QIODevice::ReadOnly));
    }
    Tform1 form((folder.path() + "/").toStdString());
    EXPECT_EQ(form.ComboBox4->count(), 0);
    EXPECT_TRUE(form.ComboBox4->currentText().isEmpty());
  }
}

TEST_F(TWindowTest, AnEnlargedWindowGivesItsWidthToTheColumnsAndTheFields) {
  MakeWindow();
  struct TWidths {
    int Title, Url, Lastmod, AllShown, Address, MustContain, MustNotContain;
  };
  auto widths = [&] {
    QCoreApplication::processEvents();
    QTableView* list = Form->ListView1;
    int allShown = 0;
    for (int column = 0; column < list->model()->columnCount(); ++column)
      if (!list->isColumnHidden(column)) allShown += list->columnWidth(column);
    return TWidths{list->columnWidth(0), list->columnWidth(1), list->columnWidth(2), allShown,
                   Form->ComboBox4->width(), Form->Edit10->width(), Form->Edit11->width()};
  };
  Form->resize(715, 557);  // the design size; the window opens larger where the screen allows
  for (int k = 0; k < 200; ++k) {
    Form->Engine().Results().push_back({"Title " + std::to_string(k), "http://x.invalid/" + std::to_string(k)});
    Form->ResultsModel().RowAdded(Form->Engine().Results().size() - 1);
  }
  Form->ResultsModel().FlushPendingRows();
  const TWidths design = widths();
  EXPECT_EQ(design.Address, 520);
  EXPECT_EQ(design.MustContain, 330);

  // At every size the columns end at the list's right edge; the title and URL keep their
  // proportion, the date (and the other columns shown) its width; the fields widen with the window.
  for (const QSize size : {QSize(815, 600), QSize(1024, 700), QSize(1900, 1000), QSize(715, 557)}) {
    Form->resize(size);
    const TWidths now = widths();
    EXPECT_EQ(now.AllShown, Form->ListView1->viewport()->width()) << size.width();
    EXPECT_FALSE(Form->ListView1->horizontalScrollBar()->isVisible()) << size.width();
    EXPECT_NEAR(double(now.Title) / now.Url, 200.0 / 250.0, 0.02) << size.width();
    EXPECT_EQ(now.Lastmod, design.Lastmod) << size.width();
    EXPECT_EQ(now.Address, 520 + size.width() - 715);
    EXPECT_EQ(now.MustContain, 330 + size.width() - 715);
    EXPECT_EQ(now.MustNotContain, now.MustContain);
    EXPECT_LE(Form->Edit10->parentWidget()->geometry().right(), Form->TabSheet3->width());
  }
}
