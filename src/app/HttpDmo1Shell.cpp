// Tform1: the developer tab, the About label, keys and mouse, and closing.
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <memory>
#include <optional>
#include <vector>

#include "app/DisplayText.h"
#include "app/HttpDmo1.h"
#include "app/LoginGroup.h"
#include "app/Unit4.h"
#include "app/UserFolders.h"
#include "app/WindowSettings.h"
#include "discovery/PercentDecode.h"
#include "output/MakerInfo.h"
#include "output/SaveFile.h"
#include "text/StringLists.h"
#include "varnholt/ProductInfo.h"

bool Tform1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ComboBox4) {
    // Edit1KeyUp: Enter released in "Starting URL:" starts, but only for a press made in
    // the field itself; the release of the Enter that closed a message box does not count.
    // The combo box gets the keys of its edit line (it is the line's focus proxy).
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat())
        EnterDownInStartingUrl = true;
    } else if (event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat() &&
          EnterDownInStartingUrl) {
        EnterDownInStartingUrl = false;
        if (ComboBox4->isEnabled()) BitBtn5Click();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      EnterDownInStartingUrl = false;
    }
  } else if (watched == BitBtn7 && event->type() == QEvent::MouseButtonRelease) {
    // BitBtn7MouseUp: any button but the right one, released over the button.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::RightButton && BitBtn7->rect().contains(mouse->position().toPoint()))
      QMetaObject::invokeMethod(this, &Tform1::BitBtn7MouseUp, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

void Tform1::closeEvent(QCloseEvent* event) {
  if (!Crawl->Results().empty() && !ResultsSaved && !MayDiscardResults("Save results before quitting?")) {
    event->ignore();
    return;
  }
  // A crawl under way or paused stays resumable: what it did is committed first.
  if (State != TRunState::Idle) CrawlStore->CrawlInterrupted();
  KeptSettings->Save();
  LoginGroup->ForgetPassword();
  event->accept();
}

bool Tform1::MayDiscardResults(const QString& question) {
  if (Crawl->Results().empty() || ResultsSaved) return true;
  QMessageBox box(QMessageBox::Question, "Confirm", question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                  this);
  box.setEscapeButton(QMessageBox::Cancel);  // also what the dialog's close button gives
  const int answer = box.exec();
  if (answer == QMessageBox::Yes) return SaveBeforeGoingOn();
  return answer == QMessageBox::No;
}

bool Tform1::SaveBeforeGoingOn() {
  std::optional<TSitemapFormat> format = LastSaveFormat;
  if (!format) {
    // The entries' own handlers save later, from the event loop; here the save is made at
    // once, so they stay silent while the menu is open.
    std::vector<std::unique_ptr<QSignalBlocker>> silent;
    for (QAction* entry : PopupMenu2->actions()) silent.push_back(std::make_unique<QSignalBlocker>(entry));
    const QAction* chosen = PopupMenu2->exec(BitBtn7->mapToGlobal(QPoint(0, BitBtn7->height())));
    if (!chosen) return false;
    format = static_cast<TSitemapFormat>(chosen->data().toInt());
  }
  const QScopedValueRollback goingOn(SavingToGoOn, true);
  return SaveSitemap(*format);
}

void Tform1::Button2Click() {
  const bool enable = !ComboBox4->isEnabled();
  for (QWidget* page : TabPages()) SetPageControlsEnabled(page, enable);
  // The switch itself stays usable, or a second press could never switch back.
  Button2->setEnabled(true);
}

namespace {

TStringList LinesOf(const TSortedStringList& list) { return TStringList(list.begin(), list.end()); }

// The queue in the order of hand-out, each entry written as its depth, "!" and its URL.
TStringList LinesOf(const TCrawlQueue& queue) {
  TStringList lines;
  lines.reserve(queue.Count());
  for (const TQueueEntry& entry : queue) lines.push_back(std::to_string(entry.Depth) + "!" + entry.Url);
  return lines;
}

}  // namespace

bool Tform1::WriteDeveloperFile(const QString& folder, const char* name, const TStringList& lines) {
  const TSaveResult result = SaveFileBytes(QFile::encodeName(folder + name).toStdString(), JoinLines(lines));
  if (result.Ok) return true;
  ShowMessage("Warning!", DisplayText(result.Error));
  return false;
}

void Tform1::Button3Click() {
  // An installed program cannot write beside itself; the user's data folder stands in.
  const TDeveloperFilesFolder target = DeveloperFilesFolder(QString::fromStdString(Folder));
  if (target.Path.isEmpty()) {
    ShowMessage("Warning!", target.Problem);
    return;
  }
  // Files written before a failure stay. "listalinkova.txt" ("list of links", an
  // untranslated name kept as the system writes it) holds the queue.
  const bool written = WriteDeveloperFile(target.Path, "spidered.txt", LinesOf(Crawl->VisitedList())) &&
                       WriteDeveloperFile(target.Path, "listalinkova.txt", LinesOf(Crawl->QueueList())) &&
                       WriteDeveloperFile(target.Path, "indexed.txt", LinesOf(Crawl->IndexedList()));
  if (written && target.UserData)
    ShowMessage(QString::fromUtf8(ProductName),
                "The program's folder cannot be written; the lists were saved in " + target.Path);
}

void Tform1::Button4Click() { Edit7->setText(DisplayText(PercentDecode(UserBytes(Edit6->text())))); }

void Tform1::Label33Click() {
  if (!Form4) Form4 = new TForm4(this);
  Form4->exec();
}
