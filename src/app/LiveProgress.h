#pragma once
// TLiveProgress: the running crawl in one line for the window: "12 pages listed, 40 queued,
// 1 failed, 3.4 pages/s, 0:07", led by "Paused: " while paused. Time and rate count only
// the time the crawl ran: the engine's clock runs on through a pause, so the pauses are
// taken off it here.

#include <QString>
#include <cstdint>

#include "crawl/CrawlProgress.h"

class TLiveProgress {
 public:
  // A fresh Start: nothing paused yet.
  void Started();
  // Stop/Pause and Continue, at the engine's elapsed time of that moment.
  void Paused(std::int64_t elapsedMs);
  void Continued(std::int64_t elapsedMs);
  bool IsPaused() const { return PausedAt >= 0; }

  // Whether a page's end is worth a redraw: at most ten a second, as the command line's
  // progress line, so a fast crawl spends no time on texts nobody can read.
  bool RedrawDue(std::int64_t elapsedMs);
  static constexpr std::int64_t RedrawIntervalMs = 100;

  // The crawl's time without its pauses.
  std::int64_t RunningMs(std::int64_t elapsedMs) const;
  QString Text(const TCrawlProgress& progress) const;

 private:
  std::int64_t PausedMs = 0;   // the pauses that ended
  std::int64_t PausedAt = -1;  // the start of the pause under way, or -1
  std::int64_t LastRedrawMs = -RedrawIntervalMs;
};
