#pragma once
// After the site map is written: whether the site's robots.txt names it, and the IndexNow
// submission of what changed. Told on stderr; the key appears in no message.

#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "output/ResultRows.h"

class TCrawlStore;

// The URL the site map is published at: where --sitemap-url (or the site's origin) says,
// followed by the output file's name; empty for standard output.
std::string PublishedSitemapUrl(const TCliOptions& options, const std::string& startingUrl);

// Says whether robots.txt names the written site map, else the line to add.
void TellSitemapLine(const TCliOptions& options, const std::string& startingUrl);

// Submits to IndexNow what changed since the last submission recorded in store (every row's
// URL without a store) and records what was taken. CliExit::Ok, or CliExit::NotSubmitted.
int SubmitChanges(const TCliOptions& options, const std::string& startingUrl, TCrawlStore* store,
                  const TResultRows& rows);
