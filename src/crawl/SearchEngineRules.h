#pragma once
// The crawl's rules for a site map that search engines accept, each one switch away from
// the plain crawl: robots.txt, the listing test, the pause between requests and the retry of
// busy answers.

#include "crawl/CrawlLimits.h"

struct TSearchEngineRules {
  bool ObeyRobots = true;         // read each host's robots.txt and obey it
  bool ListIndexableOnly = true;  // list only pages that search engines index
  int DelayMs = DelayMsRange.Default;  // between the starts of two requests to one host
  int MaxRetries = DefaultRetries;     // of a URL answered with 429 or 503; 0: never retried
  bool ListAlternates = false;  // the XML site map lists each page's language versions (hreflang)
  bool ListImages = false;      // ... and its images

  // The plain crawl: no robots.txt, every page with text listed, no pause, no retry.
  static TSearchEngineRules Plain() { return {false, false, 0, 0}; }
};
