#pragma once
// The narrow interface through which the crawl engine tells its front end what happened.
// The window, the command line and the tests each implement it. All calls arrive on the
// engine's thread, from inside engine events.

#include <cstddef>

#include "crawl/CrawlProgress.h"
#include "crawl/UrlFacts.h"

class TCrawlObserver {
 public:
  virtual ~TCrawlObserver() = default;

  // A results row was appended at index `row` of TCrawlEngine::Results().
  virtual void RowAdded(std::size_t row) = 0;
  // All rows were removed (a fresh Start).
  virtual void RowsCleared() = 0;
  // The crawl moved on; `cause` says what changed, `progress` is the state after it.
  virtual void ProgressChanged(TProgressCause cause, const TCrawlProgress& progress) = 0;
  // The dispatcher found nothing left to do: the front end returns to its idle state and
  // tells that indexing has finished when showNotice is true (once per Start).
  virtual void CrawlEnded(bool showNotice) = 0;
  // A URL the crawl met was settled: fetched and listed or not, or left out unrequested.
  // Told once a request (a URL fetched twice is told twice) and once a URL left out.
  virtual void UrlSettled(const TUrlFacts& /*facts*/) {}
};
