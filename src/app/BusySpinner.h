#pragma once
// TBusySpinner: the 16 by 16 search animation beside "Start": eight spokes turning while a
// crawl runs, standing still otherwise.

#include <QTimer>
#include <QWidget>

class TBusySpinner : public QWidget {
  Q_OBJECT

 public:
  static constexpr int FrameCount = 8;

  explicit TBusySpinner(QWidget* parent = nullptr);

  void Play();
  void Stop();
  bool Active() const { return Timer.isActive(); }

  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer Timer;
  int CurrentFrame = 0;
};
