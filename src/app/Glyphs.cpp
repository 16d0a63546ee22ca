/*
 * Paints the window's icons in code, so no image files are loaded. Each public function hands its
 * drawing steps to Paint, which supplies the pixmap and the painter and returns the finished icon.
 * QPixmap needs a running QGuiApplication, so call these after it is created.
 */
#include "app/Glyphs.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

// Calls draw once, before returning, which is why BadgeGlyph's callback may capture its arguments
// by reference.
QIcon Paint(const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  // The painter must let go of the pixmap before the icon takes it.
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

QIcon StartGlyph() {
  return Paint([](QPainter& p) {
    QPainterPath arrow;
    arrow.moveTo(4, 2);
    arrow.lineTo(13, 8);
    arrow.lineTo(4, 14);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(20, 110, 30), 1));
    p.setBrush(QColor(60, 180, 70));
    p.drawPath(arrow);
  });
}

QIcon StopGlyph() {
  return Paint([](QPainter& p) {
    p.setPen(QPen(QColor(140, 20, 20), 1));
    p.setBrush(QColor(215, 50, 45));
    // Half coordinates centre the 1 pixel pen on whole pixels: the edges at 3.5 and 12.5 fill
    // pixels 3 and 12.
    p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
  });
}

QIcon SaveGlyph() {
  return Paint([](QPainter& p) {
    p.setPen(QPen(QColor(20, 50, 120), 1));
    p.setBrush(QColor(60, 110, 200));
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
    p.setBrush(QColor(235, 240, 250));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(5, 3, 6, 4));
    p.setBrush(QColor(30, 60, 130));
    p.drawRect(QRectF(5, 9, 6, 4));
  });
}

QIcon CopyGlyph() {
  return Paint([](QPainter& p) {
    p.setPen(QPen(QColor(80, 90, 110), 1));
    p.setBrush(QColor(225, 230, 240));
    p.drawRect(QRectF(2.5, 2.5, 8, 9));
    p.setBrush(QColor(250, 252, 255));
    p.drawRect(QRectF(5.5, 4.5, 8, 9));
  });
}

QIcon OpenGlyph() {
  return Paint([](QPainter& p) {
    p.setPen(QPen(QColor(20, 80, 150), 1));
    p.setBrush(QColor(120, 180, 240));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5.5, 2.5, 5, 11));
    p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
  });
}

QIcon BadgeGlyph(const QString& letters, QColor colour) {
  return Paint([&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(0.5, 1.5, 15, 13), 3, 3);
    QFont font;
    // Two letters at 10 pixels would crowd the 15 pixel badge, so they drop to 7.
    font.setPixelSize(letters.size() > 1 ? 7 : 10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 1, 16, 14), Qt::AlignCenter, letters);
  });
}
