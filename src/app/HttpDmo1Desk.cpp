// Tform1: the desk around the crawl: the live progress line, the keys, the settings kept
// between runs and the window's first size.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

#include "app/HttpDmo1.h"
#include "app/ResultsHeader.h"
#include "app/WindowSettings.h"

namespace {

// What ten rows of the list and both its columns need, the rest of the window at its design
// height above them: 10 rows of 18 pixels, the header and the frame.
constexpr int WantedWidth = 1000;
constexpr int WantedHeight = Tform1::DesignListTop + 10 * 18 + 28 + 19 + 16;
// Room left for the window's frame and title bar, which the free area does not count.
constexpr int FrameWidth = 16, FrameHeight = 48;

}  // namespace

QSize Tform1::DefaultSize(const QRect& available) {
  const int width = std::min(WantedWidth, available.width() - FrameWidth);
  const int height = std::min(WantedHeight, available.height() - FrameHeight);
  return {std::max(width, int{DesignClientWidth}), std::max(height, int{DesignClientHeight})};
}

void Tform1::BuildDesk() {
  ProgressLabel = new QLabel(Panel2);
  ProgressLabel->setObjectName("LabelProgress");
  ProgressLabel->setTextFormat(Qt::PlainText);
  // Right of the last button of the row ("Report…" follows "Save").
  const int buttonsEnd = (ReportButton ? ReportButton : BitBtn7)->geometry().right();
  ProgressLabel->setGeometry(buttonsEnd + 14, 4, Panel2->width() - buttonsEnd - 18, 25);

  const auto addKey = [this](QAction*& action, const char* name, const QKeySequence& key, void (Tform1::*handler)()) {
    action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, handler);
    addAction(action);
  };
  addKey(SaveKey, "ActionSaveKey", QKeySequence::Save, &Tform1::SaveKeyPressed);
  addKey(StartKey, "ActionStartKey", Qt::Key_F5, &Tform1::StartKeyPressed);
  addKey(PauseKey, "ActionPauseKey", Qt::Key_Escape, &Tform1::PauseKeyPressed);

  KeptSettings = std::make_unique<TWindowSettings>(*this, SaveFolders);
  // The list's header keeps its layout through TResultsHeader, which refits the columns.
  KeptSettings->SetHeaderHooks([this] { return ListHeader->State(); },
                               [this](const QByteArray& state) { return ListHeader->Restore(state); });
  connect(ResetSettingsButton, &QPushButton::clicked, this, &Tform1::ResetSettingsClick);
  KeptSettings->Load();
}

void Tform1::ResetSettingsClick() {
  QMessageBox box(QMessageBox::Question, "Confirm", "Reset every setting to its default?",
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() == QMessageBox::Yes) KeptSettings->ResetToDefaults();
}

void Tform1::SaveKeyPressed() {
  if (LastSaveFormat) SaveSitemap(*LastSaveFormat);
  else PopupMenu2->popup(BitBtn7->mapToGlobal(QPoint(0, BitBtn7->height())));
}

void Tform1::StartKeyPressed() {
  if (State != TRunState::Running) BitBtn5Click();
}

void Tform1::PauseKeyPressed() {
  if (State == TRunState::Running) BitBtn6Click();
}

void Tform1::ShowLiveProgress(const TCrawlProgress& progress) {
  const QString text = LiveProgress.Text(progress);
  ProgressLabel->setText(text);
  ProgressLabel->setToolTip(text);
}
