/*
 * Plays the user for the window tests: it builds the main window, presses its buttons and answers
 * the boxes, menus and file dialogs that open. While a modal window blocks the code that opened
 * it, a timer running in that window's event loop finds it, records what it shows and takes the
 * next answer from a queue, so a test queues its answers before the step that needs them. Other
 * helpers change folder rights or environment variables for as long as they live.
 */
#include "AppTestSupport.h"

#include "app/ResultsModel.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "TestHttpServer.h"

TModalCatcher::TModalCatcher() {
  Timer.setInterval(10);
  connect(&Timer, &QTimer::timeout, this, &TModalCatcher::Poll);
  Timer.start();
}

int TModalCatcher::CountText(const QString& text) const {
  int count = 0;
  for (const TCaughtBox& box : Boxes) count += box.Text == text ? 1 : 0;
  return count;
}

// True means a menu is open and this poll must leave everything else alone, even when nothing was
// done; false means no menu is the active pop-up. An answer that names no entry is used up and the
// menu is dismissed with Escape.
bool TModalCatcher::AnswerMenu() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu || !menu->isVisible() || menu == AnsweredMenu) return menu != nullptr;
  Menus.push_back({menu->objectName(), menu->pos()});
  const QString answer = MenuAnswers.front();
  MenuAnswers.pop_front();
  // Noted before the key press, so a poll that runs while the menu still stands cannot spend a
  // second answer on it. aboutToHide clears it, so the same menu object is answered again when
  // reopened.
  AnsweredMenu = menu;
  connect(menu, &QMenu::aboutToHide, this, &TModalCatcher::MenuHidden, Qt::UniqueConnection);
  for (QAction* action : menu->actions()) {
    if (!answer.isEmpty() && action->objectName() == answer) {
      // Chosen with the keyboard, as a user may, so that the menu reports the entry.
      menu->setActiveAction(action);
      QTest::keyClick(menu, Qt::Key_Return);
      return true;
    }
  }
  QTest::keyClick(menu, Qt::Key_Escape);
  return true;
}

void TModalCatcher::Poll() {
  if (!MenuAnswers.empty() && AnswerMenu()) return;
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    TCaughtBox caught{box->windowTitle(), box->text(), box->icon(), {}, box->informativeText()};
    for (QAbstractButton* button : box->buttons()) caught.Buttons.push_back(box->standardButton(button));
    Boxes.push_back(caught);
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    if (!BoxAnswers.empty()) {
      answer = BoxAnswers.front();
      BoxAnswers.pop_front();
    } else {
      answer = box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
    }
    // A box without the chosen button is rejected, so a queued answer that does not fit, or a box
    // with neither OK nor No, does not leave the test waiting.
    if (QAbstractButton* button = box->button(answer)) button->click();
    else box->reject();
    return;
  }
  if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
    // Without this the next tick would record the dialog twice and take the answer meant for a
    // later one.
    if (dialog == Answered) return;  // its answer is on the way
    const QStringList selected = dialog->selectedFiles();
    const auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
    Dialogs.push_back({dialog->objectName(), selected.isEmpty() ? QString() : selected.first(),
                       nameEdit ? nameEdit->text() : QString(), dialog->directory().absolutePath(),
                       dialog->defaultSuffix(), dialog->nameFilters()});
    QString answer;
    if (!FileAnswers.empty()) {
      answer = FileAnswers.front();
      FileAnswers.pop_front();
    }
    if (answer.isEmpty()) {
      dialog->reject();
      return;
    }
    // Typed into the dialog's own name field and confirmed like a user does. A user's typing
    // (with the field focused) drops the file the dialog had selected, the name proposed
    // from the last save; without focus the dialog keeps it, so the selection is cleared first.
    dialog->selectFile(answer);
    if (auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit")) nameField->setText(answer);
    // Confirmed from the event loop, so the overwrite question it may ask is caught by a
    // later poll.
    Answered = dialog;
    connect(dialog, &QDialog::finished, this, &TModalCatcher::DialogFinished, Qt::UniqueConnection);
    // Called by name because accept is protected in QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  }
}

TUrlRecorder& TUrlRecorder::Instance() {
  static TUrlRecorder recorder;
  return recorder;
}

void TWindowTest::SetUp() {
  ASSERT_TRUE(Dir.isValid());
  Catcher = std::make_unique<TModalCatcher>();
  TUrlRecorder::Instance().Opened.clear();
}

// The window goes first, while the catcher can still answer a box its closing opens. The last step
// leaves the test's folder, should it be the current one, before Dir removes it.
void TWindowTest::TearDown() {
  if (Form) {
    Form->ResultsSaved = true;  // no close question when the test ends
    Form->close();
    Form.reset();
  }
  Catcher.reset();
  QDir::setCurrent(QDir::tempPath());
}

// The files must be complete before the window is constructed; each QFile closes at the end of its
// block, which writes out its buffer. An empty recentDat makes no file at all.
void TWindowTest::MakeWindow(bool developerMode, const std::string& recentDat) {
  if (developerMode) {
    QFile flag(FilePath("showalltabs.txt"));
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
  }
  if (!recentDat.empty()) {
    QFile recent(FilePath("recent.dat"));
    ASSERT_TRUE(recent.open(QIODevice::WriteOnly));
    recent.write(recentDat.data(), static_cast<qint64>(recentDat.size()));
  }
  Form = std::make_unique<Tform1>(Folder());
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
}

QString Caption(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // "&Save && Exit" gives "Save & Exit": the mark is skipped and the character after it is
    // copied unexamined, so the second "&" of a pair stays. A lone "&" at the very end stays too.
    if (text[i] == '&' && i + 1 < text.size()) ++i;  // the mark, or the first of "&&"
    shown += text[i];
  }
  return shown;
}

QStringList TWindowTest::VisibleTabCaptions() const {
  QStringList captions;
  for (int k = 0; k < Form->PageControl1->count(); ++k)
    if (Form->PageControl1->isTabVisible(k)) captions << Caption(Form->PageControl1->tabText(k));
  return captions;
}

void TWindowTest::StartCrawl(const std::string& url) {
  Form->ComboBox4->setEditText(QString::fromStdString(url));
  QTest::mouseClick(Form->BitBtn5, Qt::LeftButton);
}

// Counts every notice still in Boxes, so a second crawl in one test needs count 2 unless the test
// cleared them.
bool TWindowTest::WaitForNotice(int count, int timeoutMs) {
  return WaitFor([&] { return Catcher->CountText("Indexing pages has been finished!") >= count; }, timeoutMs);
}

int TWindowTest::ColumnNamed(const QString& caption) const {
  const QAbstractItemModel* model = Form->ListView1->model();
  for (int column = 0; column < model->columnCount(); ++column)
    if (model->headerData(column, Qt::Horizontal).toString() == caption) return column;
  ADD_FAILURE() << "no column " << caption.toStdString();
  return 0;
}

QStringList TWindowTest::LinkingPagesOf(QAction* entry, int timeoutMs) {
  entry->trigger();
  QListWidget* list = nullptr;
  QLabel* status = nullptr;
  const bool read = WaitFor(
      [&] {
        auto* dialog = Form->findChild<QDialog*>("LinkingPagesDialog");
        if (!dialog) return false;
        list = dialog->findChild<QListWidget*>("LinkingPagesList");
        status = dialog->findChild<QLabel*>("LinkingPagesStatus");
        return status && !status->text().startsWith("Reading");
      },
      timeoutMs);
  EXPECT_TRUE(read);
  QStringList pages;
  if (!read) return pages;
  for (int i = 0; i < list->count(); ++i) pages << list->item(i)->text();
  delete list->window();  // gone before the next is looked for
  return pages;
}

bool TWindowTest::WaitForList(int timeoutMs) {
  return WaitFor([&] { return !Form->ResultsModel().Busy(); }, timeoutMs);
}

void TWindowTest::PickSaveEntry(QAction* entry) {
  QTest::mouseClick(Form->BitBtn7, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Form->PopupMenu2->isVisible(); }, 2000));
  // Triggering the action does not hide the menu, so it is closed by hand afterwards.
  entry->trigger();
  Form->PopupMenu2->close();
}

QByteArray ReadFileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

namespace {

// Switches root's two file-permission overrides in the calling thread's effective set;
// false when that failed.
bool SetFileOverrides(bool on) {
  // Pid 0 is the calling thread. Version 3 splits each set into two 32-bit words, hence data[2]:
  // CAP_DAC_OVERRIDE is 1, so word 0, mask 2. Only effective bits change; the permitted set must
  // keep them, or they could not be raised again.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    const unsigned bit = 1u << (capability % 32);
    if (on) data[capability / 32].effective |= bit;
    else data[capability / 32].effective &= ~bit;
  }
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

TUnwritableFolder::TUnwritableFolder(QString folder) : Folder(std::move(folder)) {
  QFile::setPermissions(Folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::ExeOther);
  // Root passes the mode bits until the overrides are gone. The flag is true only after success,
  // so the destructor raises nothing that was not dropped here.
  if (geteuid() == 0) DroppedOverrides = SetFileOverrides(false);
}

TUnwritableFolder::~TUnwritableFolder() {
  if (DroppedOverrides) SetFileOverrides(true);
  QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// qgetenv gives an empty array for an unset variable and for an empty one, so WasSet keeps them
// apart. Only the pointer to the name is kept, so its text must outlive the object.
TEnvironmentValue::TEnvironmentValue(const char* name, const QByteArray* value)
    : Name(name), WasSet(qEnvironmentVariableIsSet(name)), Old(qgetenv(name)) {
  if (value) qputenv(Name, *value);
  else qunsetenv(Name);
}

TEnvironmentValue::~TEnvironmentValue() {
  if (WasSet) qputenv(Name, Old);
  else qunsetenv(Name);
}

QStringList TWindowTest::ListedUrls() const {
  QStringList urls;
  for (const TResultRow& row : Form->Engine().Results()) urls << QString::fromStdString(row.Url);
  // Sorted so that tests need not depend on the order in which the rows came in; duplicates stay.
  urls.sort();
  return urls;
}
