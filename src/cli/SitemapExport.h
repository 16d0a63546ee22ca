#pragma once
// Writes the chosen site map of the crawl's rows to the file set at -o or to standard output,
// and checks before the crawl that the output can be written.

#include <cstddef>
#include <string>

#include "cli/CliOptions.h"
#include "output/PageExtras.h"
#include "output/ResultRows.h"

// rows in arrival order, sorted for the output as the options ask; errors go to stderr.
// Says which files were written unless quiet. False when the site map could not be written.
// extras: the language versions and images an XML site map lists, or none.
bool ExportSitemap(const TCliOptions& options, const TResultRows& rows, std::size_t pageCount,
                   const std::string& startingUrl, const TSitemapExtras* extras = nullptr);

// Empty when a site map of the format can be written to path later; otherwise why not,
// naming the path. Checked before crawling, so a long crawl is not wasted on a mistyped
// folder or a link into a folder the user cannot write.
std::string OutputPathProblem(const std::string& path, TSitemapFormat format);
