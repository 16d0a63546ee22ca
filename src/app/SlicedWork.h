#pragma once
// Long work on the window's thread cut into slices, so the event loop keeps running between
// them: the step is called from a zero-interval timer until it reports that it is done, and
// each call should return once its deadline has passed.

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class TSlicedWork : public QObject {
 public:
  static constexpr int SliceMs = 20;

  // Takes its deadline; true when all work is done.
  using TStep = std::function<bool(const QDeadlineTimer& deadline)>;

  explicit TSlicedWork(QObject* parent = nullptr);
  // Runs the first slice now and the rest from the event loop; replaces any work running.
  // done is called once the step has reported that it is done.
  void Start(TStep step, std::function<void()> done);
  void Cancel();
  bool Running() const { return static_cast<bool>(Step); }

 private:
  void RunSlice();
  QTimer Timer;
  TStep Step;
  std::function<void()> Done;
};
