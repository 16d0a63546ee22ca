/*
 * Carries SIGINT and SIGTERM from a signal handler to the event loop through a pipe. A handler
 * receives no object, so the pipe and the previous handlers are shared by the whole file, which
 * limits it to one active instance.
 */
#include "cli/InterruptPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

int PipeFds[2] = {-1, -1};
struct sigaction PreviousInt {}, PreviousTerm {};

void OnSignal(int) {
  // The write can change errno while the interrupted code is still about to read it.
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(PipeFds[1], &byte, 1);  // full pipe: a byte is already waiting
  errno = savedErrno;
}

volatile sig_atomic_t EndStatus = 0;

void OnSignalEnd(int) { ::_exit(EndStatus); }

}  // namespace

void TInterruptPipe::EndProcessOnInterrupt(int status) {
  // Set before the handlers are installed, or an early signal would exit with the old status.
  EndStatus = status;
  struct sigaction action {};
  action.sa_handler = OnSignalEnd;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

TInterruptPipe::TInterruptPipe(std::function<void()> onInterrupt) : OnInterrupt(std::move(onInterrupt)) {
  // A second instance stays without a notifier, so its destructor leaves the first one's pipe and
  // handlers alone.
  if (PipeFds[0] >= 0) return;  // one instance at a time
  if (::pipe2(PipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    PipeFds[0] = PipeFds[1] = -1;
    return;
  }
  Notifier = std::make_unique<QSocketNotifier>(PipeFds[0], QSocketNotifier::Read);
  QObject::connect(Notifier.get(), &QSocketNotifier::activated, Notifier.get(), [this] { Drain(); });

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &PreviousInt);
  sigaction(SIGTERM, &action, &PreviousTerm);
}

TInterruptPipe::~TInterruptPipe() {
  if (!Notifier) return;
  // The handlers go back before the pipe closes, so that no signal writes to a closed descriptor.
  sigaction(SIGINT, &PreviousInt, nullptr);
  sigaction(SIGTERM, &PreviousTerm, nullptr);
  Notifier.reset();
  ::close(PipeFds[0]);
  ::close(PipeFds[1]);
  PipeFds[0] = PipeFds[1] = -1;
}

void TInterruptPipe::Drain() {
  char buffer[64];
  bool any = false;
  while (::read(PipeFds[0], buffer, sizeof buffer) > 0) any = true;
  // Several waiting bytes lead to one call.
  if (any && OnInterrupt) OnInterrupt();
}
