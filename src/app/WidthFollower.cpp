/*
 * Recomputes the followed widgets' widths each time the container is resized.
 */
#include "app/WidthFollower.h"

#include <QEvent>
#include <algorithm>

TWidthFollower::TWidthFollower(QWidget* container, int designWidth)
    : QObject(container), Container(container), DesignWidth(designWidth) {
  container->installEventFilter(this);
}

void TWidthFollower::Follow(QWidget* widget) { Followed.push_back({widget, widget->geometry()}); }

void TWidthFollower::Apply() {
  const int extra = std::max(0, Container->width() - DesignWidth);
  for (const TFollowed& followed : Followed) {
    // The QPointer turns null once its widget is deleted.
    if (!followed.Widget) continue;
    // Starting from the design geometry keeps repeated resizes from adding up: 80 pixels extra
    // always make a 200 pixel field 280.
    QRect geometry = followed.Design;
    geometry.setWidth(followed.Design.width() + extra);
    followed.Widget->setGeometry(geometry);
  }
}

bool TWidthFollower::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == Container) Apply();
  return QObject::eventFilter(watched, event);
}
