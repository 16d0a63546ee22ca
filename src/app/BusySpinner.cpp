/*
 * Animates a ring of spokes from a timer that serves as the running flag too. Each 100 ms tick
 * advances the frame and requests a repaint, and paintEvent derives the shades from the frame and
 * the timer's state.
 */
#include "app/BusySpinner.h"

#include <QPainter>
#include <cmath>
#include <numbers>

TBusySpinner::TBusySpinner(QWidget* parent) : QWidget(parent) {
  setFixedSize(16, 16);
  Timer.setInterval(100);
  connect(&Timer, &QTimer::timeout, this, [this] {
    CurrentFrame = (CurrentFrame + 1) % FrameCount;
    update();
  });
}

void TBusySpinner::Play() {
  // Starting an active timer again would restart its interval and delay the next tick.
  if (!Timer.isActive()) Timer.start();
  update();
}

void TBusySpinner::Stop() {
  Timer.stop();
  CurrentFrame = 0;
  update();
}

void TBusySpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(8.0, 8.0);
  for (int spoke = 0; spoke < FrameCount; ++spoke) {
    // The spoke of the current frame is darkest, the ones behind it fade out.
    const int age = (CurrentFrame - spoke + FrameCount) % FrameCount;
    // Ages 0 to 7 give shades 40 to 222; 222 + 60 would pass 255, hence the cap.
    const int shade = Timer.isActive() ? 40 + age * 26 : 150;
    QPen pen(QColor(shade / 3, shade / 2 + 30, std::min(255, shade + 60)));
    pen.setWidthF(2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const double angle = spoke * 2.0 * std::numbers::pi / FrameCount;
    painter.drawLine(QPointF(std::cos(angle) * 3.0, std::sin(angle) * 3.0),
                     QPointF(std::cos(angle) * 6.5, std::sin(angle) * 6.5));
  }
}
