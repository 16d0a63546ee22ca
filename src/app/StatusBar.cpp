/*
 * Keeps three labels side by side and shows in each as much of its text as fits. The whole texts
 * and the wanted widths are stored apart from the labels, so each layout can cut the text afresh
 * from the original. A new text redraws its own panel only; a new width or a resize goes through
 * PlacePanels, which redraws them all.
 */
#include "app/StatusBar.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

TStatusBar::TStatusBar(QWidget* parent) : QFrame(parent) {
  for (int k = 0; k < PanelCount; ++k) {
    auto* panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("Panel%1").arg(k));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setContentsMargins(2, 0, 2, 0);
    panel->setTextFormat(Qt::PlainText);
    Panels[static_cast<std::size_t>(k)] = panel;
  }
}

void TStatusBar::SetPanelText(int panel, const QString& text) {
  if (panel < 0 || panel >= PanelCount) return;
  Texts[static_cast<std::size_t>(panel)] = text;
  Panels[static_cast<std::size_t>(panel)]->setToolTip(text);
  ShowPanelText(panel);
}

// A text cut at the panel's edge mid-word reads as if it were complete ("1 n"); an
// ellipsis says that more follows.
void TStatusBar::ShowPanelText(int panel) {
  QLabel* label = Panels[static_cast<std::size_t>(panel)];
  const QString& text = Texts[static_cast<std::size_t>(panel)];
  // A panel narrower than its margins has a negative content width, hence the lower bound of 0.
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, label->contentsRect().width())));
}

QString TStatusBar::PanelText(int panel) const {
  if (panel < 0 || panel >= PanelCount) return {};
  return Texts[static_cast<std::size_t>(panel)];
}

int TStatusBar::PanelWidth(int panel) const {
  if (panel < 0 || panel >= PanelCount) return 0;
  return Widths[static_cast<std::size_t>(panel)];
}

void TStatusBar::SetPanelWidth(int panel, int width) {
  if (panel < 0 || panel >= PanelCount) return;
  Widths[static_cast<std::size_t>(panel)] = std::max(0, width);
  PlacePanels();
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  PlacePanels();
}

void TStatusBar::PlacePanels() {
  int x = 0;
  for (int k = 0; k < PanelCount; ++k) {
    // In a bar 600 wide with widths 465, 100 and 150, the last panel starts at 565 and gets the
    // remaining 35.
    const int w = Widths[static_cast<std::size_t>(k)];
    // A long URL is shortened to the panel instead of widening the window.
    Panels[static_cast<std::size_t>(k)]->setGeometry(x, 1, std::max(0, std::min(w, width() - x)), height() - 1);
    ShowPanelText(k);
    x += w;
  }
}
