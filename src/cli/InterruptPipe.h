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

  // From now on SIGINT and SIGTERM end the process at once with the given status. For the
  // output, once the loop has ended: a write into a pipe that nobody reads, or the opening
  // of a named pipe without a reader, would otherwise hold the process for ever. What is
  // saved stays saved; a save under way leaves the old file, and temporary files that the
  // next save of that name removes.
  static void EndProcessOnInterrupt(int status);

 private:
  void Drain();
  std::function<void()> OnInterrupt;
  std::unique_ptr<QSocketNotifier> Notifier;
};
