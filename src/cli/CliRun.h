#pragma once
// One headless crawl from start to the written site map. Needs a QCoreApplication.

#include <string>

#include "cli/CliOptions.h"

namespace CliExit {
constexpr int Ok = 0;
constexpr int OutputFailed = 1;
constexpr int BadArguments = 2;
constexpr int UrlRefused = 3;
constexpr int NothingIndexed = 4;  // not a single page; the output was not written
constexpr int StateUnusable = 5;   // the state file named by --state could not be used
constexpr int NotSubmitted = 6;    // the site map was written but could not be submitted (IndexNow)
constexpr int Interrupted = 130;
}  // namespace CliExit

int RunCliCrawl(const TCliOptions& options);
