#pragma once
// What changed in the crawl that just completed, against the last complete crawl of the
// store before it: each page either lists is new, changed, unchanged or gone (with why).

#include <cstdint>
#include <string>
#include <vector>

#include "output/PageChanges.h"
#include "output/ResultRows.h"
#include "store/CrawlStore.h"
#include "text/StringLists.h"

// What the crawl itself knows of its pages.
struct TCrawlFindings {
  const TResultRows& Rows;               // the rows listed
  const TSortedStringList& Listed;       // their URLs
  const TSortedStringList& Changed;      // listed pages whose fingerprint changed
  const TSortedStringList& RobotsLeftOut;
  std::int64_t Started = 0;              // when the crawl started (seconds since 1970)
};

struct TRunChanges {
  bool HasPrevious = false;  // there was a complete crawl to compare with (else every page is new)
  TChangeCounts Counts;
  std::vector<TPageChange> Pages;  // with keepPages only: the rows, then the gone pages
};

// store's current run must have ended complete. keepPages: also each page's row (for
// --changes), which asks the store for every listed page's status.
TRunChanges CompareWithPreviousRun(TCrawlStore& store, const TCrawlFindings& crawl, bool keepPages);

// "since the last crawl: 2 new, 1 changed, ..." or, without a crawl before it, "first crawl
// of this site: ..."; each front end sets it into its own sentence.
std::string RunChangesText(const TRunChanges& changes);
