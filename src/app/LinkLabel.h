#pragma once
// TLinkLabel: a text label that acts as a link: hand cursor, its own colour and a hover
// colour, clicked() on a left click released over it.

#include <QColor>
#include <QLabel>

class TLinkLabel : public QLabel {
  Q_OBJECT

 public:
  TLinkLabel(const QString& text, QColor normal, QColor hover, QWidget* parent = nullptr);

  QColor TextColor() const { return Current; }

 signals:
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetTextColor(QColor color);

  QColor Normal, Hover, Current;
  bool Pressed = false;
};
