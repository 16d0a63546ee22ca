#pragma once
// The crawl's rules for a site map that search engines accept, each one switch away from
// the plain crawl: robots.txt, the listing test, the pause between requests and the retry of
// busy answers.

struct TSearchEngineRules {
  bool ObeyRobots = true;         // read each host's robots.txt and obey it
  bool ListIndexableOnly = true;  // list only pages that search engines index
  int DelayMs = 0;                // between the starts of two requests to one host (0..60000)
  int MaxRetries = 3;             // of a URL answered with 429 or 503; 0: never retried

  // The plain crawl: no robots.txt, every page with text listed, no pause, no retry.
  static TSearchEngineRules Plain() { return {false, false, 0, 0}; }
};

constexpr int MaxRequestDelayMs = 60000;
