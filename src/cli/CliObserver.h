#pragma once
// What the headless front end needs to hear from the crawl engine: only its end.

#include <functional>

#include "crawl/CrawlObserver.h"

class TCliObserver : public TCrawlObserver {
 public:
  std::function<void()> OnCrawlEnded;
  bool Ended() const { return CrawlHasEnded; }

  void RowAdded(std::size_t) override {}
  void RowsCleared() override {}
  // The progress line is drawn from the engine's own report on a timer of its own.
  void ProgressChanged(TProgressCause, const TCrawlProgress&) override {}
  void CrawlEnded(bool) override;

 private:
  bool CrawlHasEnded = false;
};
