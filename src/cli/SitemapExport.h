#pragma once
// Builds the chosen site map from the crawl's rows and writes it to a file or to
// standard output.

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/CliOptions.h"
#include "output/ResultRows.h"
#include "output/SaveFile.h"
#include "output/SitemapSet.h"
#include "crawl/CrawlProgress.h"

// rows are taken in arrival order and sorted here when asked for.
std::string BuildSitemapBytes(const TResultRows& rows, std::size_t pageCount, TSitemapFormat format, TSortOrder sort,
                              std::string_view dateText);

// The files of the site map at path (never empty), split and compressed as its name and
// size ask; locationPrefix is where split parts are published.
TSitemapSet BuildSitemapFileSet(const TResultRows& rows, std::size_t pageCount, TSitemapFormat format, TSortOrder sort,
                                std::string_view dateText, const std::string& path, std::string_view locationPrefix);

// An empty path means standard output.
TSaveResult WriteSitemapBytes(const std::string& path, std::string_view bytes);

// Empty when a site map can be written to path later; otherwise why not, naming the path.
// Checked before crawling, so a long crawl is not wasted on a mistyped folder.
std::string OutputPathProblem(const std::string& path);
