/*
 * Recolours a label through its palette as the pointer enters and leaves, and turns a left press
 * and a left release inside the label into clicked(). The two mouse handlers share the flag
 * Pressed.
 */
#include "app/LinkLabel.h"

#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString& text, QColor normal, QColor hover, QWidget* parent)
    : QLabel(text, parent), Normal(normal), Hover(hover) {
  setCursor(Qt::PointingHandCursor);
  setAutoFillBackground(false);
  SetTextColor(Normal);
}

void TLinkLabel::SetTextColor(QColor color) {
  Current = color;
  QPalette pal = palette();
  // A disabled label keeps the style's grey.
  pal.setColor(QPalette::Active, QPalette::WindowText, color);
  pal.setColor(QPalette::Inactive, QPalette::WindowText, color);
  setPalette(pal);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
  SetTextColor(Hover);
  QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
  SetTextColor(Normal);
  QLabel::leaveEvent(event);
}

void TLinkLabel::mousePressEvent(QMouseEvent* event) {
  // A press of another button clears the flag, so a left release after it gives no click.
  Pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  Pressed = false;
  event->accept();
  if (click) emit clicked();
}
