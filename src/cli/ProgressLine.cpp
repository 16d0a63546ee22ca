#include "cli/ProgressLine.h"

#include <sys/ioctl.h>

#include "output/SaveFile.h"

std::string FormatProgress(const TCrawlProgress& progress) {
  return std::to_string(progress.Indexed) + (progress.Indexed == 1 ? " page" : " pages") + " indexed, " +
         std::to_string(progress.Queued) + " queued, " + std::to_string(progress.BusyClients) + " in flight, " +
         FormatElapsed(progress.ElapsedMs);
}

void TProgressLine::Draw(const std::string& text) {
  std::string line = text;
  winsize size{};
  if (ioctl(Fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && line.size() >= size.ws_col)
    line.resize(size.ws_col - 1u);  // never wrap: "\r" only returns within one line
  if (Visible && line == Shown) return;
  Put("\r" + line + "\033[K");
  Shown = line;
  Visible = true;
}

void TProgressLine::Clear() {
  if (!Visible) return;
  Put("\r\033[K");
  Shown.clear();
  Visible = false;
}

void TProgressLine::Put(const std::string& bytes) {
  // A progress line that cannot be shown is no reason to stop.
  [[maybe_unused]] const bool shown = WriteAllBytes(Fd, bytes);
}
