#include "app/StatusBar.h"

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
  QLabel* label = Panels[static_cast<std::size_t>(panel)];
  label->setText(text);
  label->setToolTip(text);
}

QString TStatusBar::PanelText(int panel) const {
  if (panel < 0 || panel >= PanelCount) return {};
  return Panels[static_cast<std::size_t>(panel)]->text();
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
    const int w = Widths[static_cast<std::size_t>(k)];
    // A long URL is cut at the panel's edge instead of widening the window.
    Panels[static_cast<std::size_t>(k)]->setGeometry(x, 1, std::max(0, std::min(w, width() - x)), height() - 1);
    x += w;
  }
}
