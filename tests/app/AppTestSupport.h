#pragma once
// Helpers for the window tests: a catcher that answers modal boxes and file dialogs as
// they open, a recorder for addresses sent to the desktop shell, and a fixture that
// builds the main window over a folder of its own.

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/HttpDmo1.h"

struct TCaughtBox {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> Buttons;
  QString Details;  // the informative text below the text
};

struct TCaughtMenu {
  QString Name;  // objectName of the menu
  QPoint Position;  // its top left corner on the screen
};

struct TCaughtDialog {
  QString Name;            // objectName of the dialog
  QString ProposedFile;    // the file it offered when it opened
  QString ProposedName;    // the text of its file name field when it opened
  QString Directory;       // the folder it opened in
  QString DefaultSuffix;
  QStringList NameFilters;
};

// Answers every modal QMessageBox and QFileDialog that becomes active, in the order the
// answers were queued. A message box without a queued answer gets "OK" when it has one,
// else "No"; a file dialog without one is cancelled. A pop-up menu is answered only while
// menu answers are queued (an entry's object name, or an empty string to dismiss it).
class TModalCatcher : public QObject {
  Q_OBJECT

 public:
  TModalCatcher();

  std::deque<QMessageBox::StandardButton> BoxAnswers;
  std::deque<QString> FileAnswers;  // an empty string cancels the dialog
  std::deque<QString> MenuAnswers;
  std::vector<TCaughtBox> Boxes;
  std::vector<TCaughtDialog> Dialogs;
  std::vector<TCaughtMenu> Menus;

  int CountText(const QString& text) const;

 private:
  void Poll();
  bool AnswerMenu();
  void DialogFinished() { Answered = nullptr; }
  void MenuHidden() { AnsweredMenu = nullptr; }
  QTimer Timer;
  QPointer<QFileDialog> Answered;
  QPointer<QMenu> AnsweredMenu;
};

// Every address the program asks the desktop shell to open, instead of a browser.
class TUrlRecorder : public QObject {
  Q_OBJECT

 public:
  static TUrlRecorder& Instance();
  std::vector<QUrl> Opened;

 public slots:
  void Open(const QUrl& url) { Opened.push_back(url); }
};

class TWindowTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the window; with developer mode a "showalltabs.txt" is put beside it first.
  void MakeWindow(bool developerMode = false, const std::string& recentDat = {});
  std::string Folder() const { return Dir.path().toStdString() + "/"; }
  QString FilePath(const QString& name) const { return Dir.filePath(name); }
  QStringList VisibleTabCaptions() const;
  // Types the address into "Starting URL:" and presses "Start".
  void StartCrawl(const std::string& url);
  // Waits until the end notice was shown count times.
  bool WaitForNotice(int count = 1, int timeoutMs = 10000);
  // Waits until the results list has applied its last sort or filter.
  bool WaitForList(int timeoutMs = 10000);
  // Opens the save menu with a left click on "Save" and picks the entry.
  void PickSaveEntry(QAction* entry);
  // The results list's column of that caption.
  int ColumnNamed(const QString& caption) const;
  // Triggers a "Show the pages that link here" entry and gives what its window lists once it
  // has read them; the window is closed again.
  QStringList LinkingPagesOf(QAction* entry, int timeoutMs = 15000);
  // The URLs of the engine's rows, sorted.
  QStringList ListedUrls() const;

  QTemporaryDir Dir;
  std::unique_ptr<Tform1> Form;
  std::unique_ptr<TModalCatcher> Catcher;
};

QByteArray ReadFileBytes(const QString& path);

// A caption as the user reads it: the mnemonic marks ("&Start") taken out, "&&" kept as "&".
QString Caption(const QString& text);

// Makes a folder unwritable for this process while it lives, also when the tests run as
// root: the folder gets mode 0555 and the calling thread gives up the capabilities that let
// root write or read any file anyway (it keeps them in its permitted set and takes them
// back at the end), so files without read permission in it are unreadable too.
class TUnwritableFolder {
 public:
  explicit TUnwritableFolder(QString folder);
  ~TUnwritableFolder();
  TUnwritableFolder(const TUnwritableFolder&) = delete;
  TUnwritableFolder& operator=(const TUnwritableFolder&) = delete;

 private:
  QString Folder;
  bool DroppedOverrides = false;
};

// Sets or unsets an environment variable while it lives.
class TEnvironmentValue {
 public:
  TEnvironmentValue(const char* name, const QByteArray* value);
  ~TEnvironmentValue();
  TEnvironmentValue(const TEnvironmentValue&) = delete;
  TEnvironmentValue& operator=(const TEnvironmentValue&) = delete;

 private:
  const char* Name;
  bool WasSet;
  QByteArray Old;
};
