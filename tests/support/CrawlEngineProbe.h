#pragma once
// TCrawlEngineProbe: what the engine tests look at and run beyond the front ends' view: the
// slots, the skip extensions, the timers and their work, the notice count.

#include "crawl/CrawlEngine.h"

class TCrawlEngineProbe {
 public:
  explicit TCrawlEngineProbe(TCrawlEngine& engine) : Engine(engine) {}

  const TClientSlot& Slot(int k) const { return Engine.Slots.at(static_cast<std::size_t>(k - 1)); }  // k = 1..30
  const TSortedStringList& SkipExtList() const { return Engine.SkipExt; }
  int FinishedNoticeCount() const { return Engine.NoticeCount; }
  bool TimerActive() const { return Engine.Timer1.isActive(); }

  // The timers' work, run now instead of when they fire.
  void Timer1Timer() { Engine.Timer1Timer(); }
  void AbortStalledRequests() { Engine.AbortStalledRequests(); }
  void ResumeWaitingRequests() { Engine.ResumeWaitingRequests(); }

 private:
  TCrawlEngine& Engine;
};
