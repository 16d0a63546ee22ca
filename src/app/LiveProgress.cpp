/*
 * Turns the engine's elapsed times into running time, rate and a status line. Continued adds each
 * finished pause to PausedMs, RunningMs subtracts that sum, and Text builds both rate and time on
 * the result. Started resets the state, so it must come before a further crawl.
 */
#include "app/LiveProgress.h"

#include <algorithm>

#include "crawl/CrawlOutcome.h"

void TLiveProgress::Started() {
  PausedMs = 0;
  PausedAt = -1;
  // One interval back, so a redraw is due at once: 0 - (-100) is not below 100.
  LastRedrawMs = -RedrawIntervalMs;
}

bool TLiveProgress::RedrawDue(std::int64_t elapsedMs) {
  if (elapsedMs - LastRedrawMs < RedrawIntervalMs) return false;
  LastRedrawMs = elapsedMs;
  return true;
}

void TLiveProgress::Paused(std::int64_t elapsedMs) {
  // A repeated pause keeps its first start.
  if (!IsPaused()) PausedAt = elapsedMs;
}

void TLiveProgress::Continued(std::int64_t elapsedMs) {
  if (!IsPaused()) return;
  PausedMs += std::max<std::int64_t>(0, elapsedMs - PausedAt);
  PausedAt = -1;
}

std::int64_t TLiveProgress::RunningMs(std::int64_t elapsedMs) const {
  // Paused at 9000 after 2000 ms of earlier pauses, the result stays 7000.
  const std::int64_t upTo = IsPaused() ? std::min(elapsedMs, PausedAt) : elapsedMs;
  return std::max<std::int64_t>(0, upTo - PausedMs);
}

QString TLiveProgress::Text(const TCrawlProgress& progress) const {
  const std::int64_t runningMs = RunningMs(progress.ElapsedMs);
  // A rate over less than a second says nothing yet.
  const double perSecond = runningMs >= 1000 ? static_cast<double>(progress.Rows) * 1000.0 / static_cast<double>(runningMs) : 0.0;
  const QString rate = perSecond < 10 ? QString::number(perSecond, 'f', 1) : QString::number(perSecond, 'f', 0);
  const QString text = QStringLiteral("%1 %2 listed, %3 queued, %4 failed, %5 pages/s, %6")
                           .arg(progress.Rows)
                           .arg(progress.Rows == 1 ? "page" : "pages")
                           .arg(progress.Queued)
                           .arg(progress.Counts.Failed())
                           .arg(rate)
                           .arg(QString::fromStdString(FormatElapsed(runningMs)));
  return IsPaused() ? "Paused: " + text : text;
}
