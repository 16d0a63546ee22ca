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
  void StatusTextChanged(int, const std::string&) override {}
  void CounterChanged(const char*, const std::string&) override {}
  void CrawlEnded(bool) override;

 private:
  bool CrawlHasEnded = false;
};
