#include "app/SlicedWork.h"

#include <utility>

TSlicedWork::TSlicedWork(QObject* parent) : QObject(parent) {
  Timer.setSingleShot(true);
  Timer.setInterval(0);
  connect(&Timer, &QTimer::timeout, this, &TSlicedWork::RunSlice);
}

void TSlicedWork::Start(TStep step, std::function<void()> done) {
  Cancel();
  Step = std::move(step);
  Done = std::move(done);
  RunSlice();
}

void TSlicedWork::Cancel() {
  Timer.stop();
  Step = nullptr;
  Done = nullptr;
}

void TSlicedWork::RunSlice() {
  if (!Step) return;
  if (!Step(QDeadlineTimer(SliceMs))) {
    Timer.start();
    return;
  }
  // The done handler may start new work, so the finished work is let go first.
  std::function<void()> done = std::move(Done);
  Step = nullptr;
  Done = nullptr;
  if (done) done();
}
