#pragma once
// Widens widgets by as much as a container has grown beyond its design width, so that text
// fields use an enlarged window; at the design width (or below) every widget has its design
// geometry. Watches the container's resize events itself.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

class TWidthFollower : public QObject {
 public:
  TWidthFollower(QWidget* container, int designWidth);
  // Takes the widget's present geometry as its design geometry.
  void Follow(QWidget* widget);
  void Apply();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TFollowed {
    QPointer<QWidget> Widget;
    QRect Design;
  };
  QWidget* Container;
  int DesignWidth;
  std::vector<TFollowed> Followed;
};
