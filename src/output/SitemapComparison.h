#pragma once
// The site map a site publishes held against the pages a crawl listed: the pages listed
// there that the crawl did not list (orphans, or pages that are gone) and the pages the crawl
// listed that it lacks. URLs compare in their normal form (discovery/Url.h), with letter case
// ignored when the crawl ignores it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "output/ResultRows.h"
#include "text/StringLists.h"

// What the crawl knows of the URLs it met.
struct TCrawlListing {
  const TResultRows* Rows = nullptr;  // the listed pages, in the order of the lists written
  TSortedStringLookup Listed;         // their URLs
  TSortedStringLookup Visited;        // every URL requested
  std::string OriginRoot;             // "scheme://host[:port]/": the one origin listed
  TLetterCase LetterCase = TLetterCase::Exact;  // as the crawl compared its URLs
};

struct TSitemapComparison {
  struct TNotCrawled {
    std::string Url;
    bool Requested = false;  // the crawl asked for it but did not list it (gone, noindex, ...)
  };
  std::vector<TNotCrawled> NotCrawled;      // in the published map's order
  std::vector<std::size_t> NotInSitemap;    // rows of the crawl, in their order
  std::size_t NotComparable = 0;            // published URLs of another origin
  std::vector<std::string> NotComparableExamples;  // the first few of them
};

// published: the published map's URLs in normal form, each once.
TSitemapComparison CompareWithPublishedSitemap(const std::vector<std::string>& published, const TCrawlListing& crawl);

// "3 in the published site map not found by the crawl, 2 listed pages missing from it"
std::string ComparisonSummaryText(const TSitemapComparison& comparison);

// The two lists as CSV (UTF-8, a header line, CR LF).
std::string NotCrawledCsv(const TSitemapComparison& comparison);
std::string NotInSitemapCsv(const TSitemapComparison& comparison, const TResultRows& rows);

// Where the lists go: beside the file at path, named after its stem with the suffix
// ("out/map.xml.gz", "-not-crawled.csv" -> "out/map-not-crawled.csv").
std::string ComparisonListPath(std::string_view path, std::string_view suffix);
