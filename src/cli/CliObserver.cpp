/*
 * Records the crawl's end, then calls the optional callback.
 */
#include "cli/CliObserver.h"

void TCliObserver::CrawlEnded(bool) {
  CrawlHasEnded = true;
  if (OnCrawlEnded) OnCrawlEnded();
}
