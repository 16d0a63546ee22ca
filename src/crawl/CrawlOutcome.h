#pragma once
// The crawl's end in words for a person, shared by the window and the command line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crawl/CrawlProgress.h"
#include "crawl/PageRenderer.h"

// Why not a single page was indexed, from how the starting URL's request ended, without a
// final full stop: "connection refused by 127.0.0.1:9", "host not found: example.invalid".
std::string NothingIndexedReason(const TCrawlProgress& progress, std::string_view startingUrl);
// What the user is told when the starting URL answered 401 (unauthorized).
std::string LoginNeededText(std::string_view startingUrl);

// The failed requests by reason, the most frequent first: "2 connection refused, 1 timed
// out"; empty when none failed.
std::string FailureReasonsText(const TCrawlCounts& counts);

// How much of the crawl's end the summary spells out.
enum class TSummaryStyle {
  EveryCount,      // every count and every not-indexable reason, also when 0 (stable for scripts)
  NonZeroDetails,  // only the counts that are not 0 after "N pages listed" (a status bar)
};

// The crawl's end in words: "12 pages listed, 2 not found (404), 3 left out by robots.txt, 4 not indexable
// (1 redirected, 2 status, 1 noindex, 0 canonical, 0 other origin), 1 failed (1 connection refused)".
std::string CrawlSummaryText(std::size_t listed, const TCrawlCounts& counts,
                             TSummaryStyle style = TSummaryStyle::EveryCount);

// The note on the limits that were hit, one sentence each; empty when none was.
// "The page limit of 100 pages was reached; 250 URLs were left out." The request limit is
// told as "The request limit of 1000 requests was reached; 3 URLs were left out."
std::string LimitNote(const TCrawlProgress& progress, std::size_t maxPages);

// What rendering did, one sentence each; empty when there is nothing to tell. Without
// rendering: "12 pages seem to need JavaScript: --render-js auto renders them"; with it:
// "5 pages rendered; 40 requests of rendered pages blocked".
std::string RenderingNote(const TCrawlCounts& counts, TRenderMode mode);
// How long a crawl has run: "0:07", "12:34", "1:02:03".
std::string FormatElapsed(std::int64_t elapsedMs);
