#pragma once
// An engine observer that keeps everything it was told, for the engine tests.
#include <map>
#include <string>
#include <vector>

#include "crawl/CrawlObserver.h"

class TRecordingObserver : public TCrawlObserver {
 public:
  void RowAdded(std::size_t row) override { AddedRows.push_back(row); }
  void RowsCleared() override { ++ClearedCount; }
  void ProgressChanged(TProgressCause cause, const TCrawlProgress& progress) override {
    Causes.push_back(cause);
    Last[cause] = progress;
  }
  void CrawlEnded(bool showNotice) override { Ended.push_back(showNotice); }
  void UrlSettled(const TUrlFacts& facts) override { Settled.push_back(facts); }

  std::vector<std::size_t> AddedRows;
  int ClearedCount = 0;
  std::vector<TProgressCause> Causes;
  std::map<TProgressCause, TCrawlProgress> Last;  // the last report of each cause
  std::vector<bool> Ended;
  std::vector<TUrlFacts> Settled;
};
