#include "app/RenderChoice.h"

#include <QCheckBox>

QCheckBox* AddRenderChoice(QWidget* page, int left, int top, bool engineInstalled) {
  auto* box = new QCheckBox("Render pages that need JavaScript", page);
  box->setObjectName("CheckBoxRenderJs");
  box->move(left, top);
  box->resize(box->sizeHint().width(), 20);
  if (engineInstalled) {
    box->setToolTip("Pages built by scripts are rendered in Chromium to find their links");
  } else {
    box->setEnabled(false);
    box->setToolTip("To render pages that need JavaScript, install the package chromium");
  }
  return box;
}

TRenderMode RenderModeOf(const QCheckBox* box) {
  return box->isEnabled() && box->isChecked() ? TRenderMode::Auto : TRenderMode::Never;
}
