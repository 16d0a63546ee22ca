#pragma once
// The narrow interface through which the crawl engine tells its front end what happened.
// The window, the command line and the tests each implement it. All calls arrive on the
// engine's thread, from inside engine events.

#include <cstddef>
#include <string>

class TCrawlObserver {
 public:
  virtual ~TCrawlObserver() = default;

  // A results row was appended at index `row` of TCrawlEngine::Results().
  virtual void RowAdded(std::size_t row) = 0;
  // All rows were removed (a fresh Start).
  virtual void RowsCleared() = 0;
  // Status bar panel 0, 1 or 2 got a new text (bytes as the crawl holds them).
  virtual void StatusTextChanged(int panel, const std::string& text) = 0;
  // Developer-tab labels: "Label3" (row count), "Label4" ("Threads:N"),
  // "Label6" (state name of the client that changed last), "Label7" (timer text).
  virtual void CounterChanged(const char* label, const std::string& text) = 0;
  // The dispatcher found nothing left to do: the front end returns to the idle state
  // (animation still, "Start" enabled, "Stop/Pause" disabled, controls enabled) and shows
  // "Indexing pages has been finished!" when showNotice is true (once per Start).
  virtual void CrawlEnded(bool showNotice) = 0;
};
