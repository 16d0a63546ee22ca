#pragma once
// --progress json: the crawl's progress as one JSON object a line, for a scheduler or a
// dashboard following a job.

#include <string>

#include "crawl/CrawlProgress.h"

// {"site":…,"state":…,"listed":…,"queued":…,"failed":…,"failed_by_reason":{…},
//  "pages_per_s":…,"elapsed_s":…} without a line end. state: "crawling", "finished",
// "interrupted" or "nothing-indexed".
std::string ProgressJsonLine(const std::string& site, const char* state, const TCrawlProgress& progress);
