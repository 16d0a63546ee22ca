#include "cli/ProgressLine.h"

#include <sys/ioctl.h>

#include <cstdio>

#include "output/SaveFile.h"

std::string FormatElapsed(std::int64_t elapsedMs) {
  const std::int64_t total = elapsedMs < 0 ? 0 : elapsedMs / 1000;
  const std::int64_t hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  char text[48];
  if (hours > 0)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(seconds));
  return text;
}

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
