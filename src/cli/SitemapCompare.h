#pragma once
// --compare-sitemap: reads the site's own site map after the crawl, holds the crawl's listing
// against it, and saves the two lists beside the report or the site map. A site map that
// cannot be read is a warning, never a failure of the crawl.

#include <functional>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "crawl/CrawlEngine.h"
#include "output/SitemapComparison.h"

struct TCliComparison {
  TSitemapComparison Comparison;
  std::vector<std::string> Problems;  // what of the published site map could not be read
  bool Compared = false;              // false: not a single page of it could be read
  bool Incomplete = false;            // some of its files could not be read
};

// Runs its own event loop until the site map is read. onReading is given a way to end the
// reading (for Ctrl+C) while it runs, and an empty function when it has ended.
TCliComparison CompareWithPublishedSitemap(const TCliOptions& options, const TCrawlEngine& engine,
                                           const std::function<void(std::function<void()> abort)>& onReading);

// The warnings of the comparison: what could not be read, what could not be compared.
std::vector<std::string> ComparisonWarnings(const TCliComparison& comparison);

// The words the summary line ends with ("; 3 in the published site map ..."), or empty.
std::string ComparisonSummary(const TCliComparison& comparison);

// The two CSV files beside the report (--report) or else the site map (-o); errors go to
// stderr. Says which files were written unless quiet. False when one could not be written.
bool SaveComparisonLists(const TCliOptions& options, const TCliComparison& comparison, const TResultRows& rows);
