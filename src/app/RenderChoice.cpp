/*
 * Creates the caption and combo box for the render mode and reads the mode back from the box. The
 * two functions are tied by the order of the entries: index 1 is auto and 2 is always.
 */
#include "app/RenderChoice.h"

#include <QComboBox>
#include <QLabel>

QComboBox* AddRenderChoice(QWidget* parent, int left, int top, bool engineInstalled) {
  auto* caption = new QLabel("Render pages that need JavaScript", parent);
  caption->move(left, top + 3);
  // Sized by hand, because the choice's position is reckoned from this width.
  caption->resize(caption->sizeHint());
  auto* choice = new QComboBox(parent);
  choice->setObjectName("ComboBoxRenderJs");
  choice->addItems({"never", "auto", "always"});  // in TRenderMode's order
  choice->setGeometry(left + caption->width() + 8, top, 80, 22);
  caption->setBuddy(choice);
  if (engineInstalled) {
    choice->setToolTip("auto: pages built by scripts are rendered in Chromium to find their links; always: every page");
  } else {
    choice->setEnabled(false);
    caption->setEnabled(false);
    choice->setToolTip("To render pages that need JavaScript, install the package chromium");
  }
  return choice;
}

TRenderMode RenderModeOf(const QComboBox* choice) {
  // A disabled box means no engine, so its index does not count.
  if (!choice->isEnabled()) return TRenderMode::Never;
  switch (choice->currentIndex()) {
    case 1: return TRenderMode::Auto;
    case 2: return TRenderMode::Always;
    default: return TRenderMode::Never;
  }
}
