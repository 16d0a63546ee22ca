#pragma once
// Turns SIGINT and SIGTERM into an event of the event loop: the signal handler only writes
// one byte into a pipe (async-signal-safe); a socket notifier on the pipe's other end
// calls OnInterrupt on the loop's thread.

#include <functional>
#include <memory>

class QSocketNotifier;

class TInterruptPipe {
 public:
  explicit TInterruptPipe(std::function<void()> onInterrupt);
  ~TInterruptPipe();
  TInterruptPipe(const TInterruptPipe&) = delete;
  TInterruptPipe& operator=(const TInterruptPipe&) = delete;

  bool Installed() const { return Notifier != nullptr; }

 private:
  void Drain();
  std::function<void()> OnInterrupt;
  std::unique_ptr<QSocketNotifier> Notifier;
};
