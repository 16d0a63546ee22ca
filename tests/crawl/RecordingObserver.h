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
  void StatusTextChanged(int panel, const std::string& text) override { Panels[panel] = text; }
  void CounterChanged(const char* label, const std::string& text) override { Counters[label] = text; }
  void CrawlEnded(bool showNotice) override { Ended.push_back(showNotice); }

  std::vector<std::size_t> AddedRows;
  int ClearedCount = 0;
  std::map<int, std::string> Panels;
  std::map<std::string, std::string> Counters;
  std::vector<bool> Ended;
};
