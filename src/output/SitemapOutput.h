#pragma once
// The one way a site map leaves the program, for every form and both front ends: the rows,
// in the order they are to appear, become either the set of files at a path (split and
// compressed as its name and size ask, saved all or nothing) or one stream written into an
// open file such as standard output, which cannot be split. Both are built by
// BuildSitemapFiles, so the same rows give the same bytes everywhere.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "output/ResultRows.h"
#include "output/SaveFile.h"
#include "output/SitemapFormat.h"
#include "output/SitemapSet.h"

struct TSitemapRequest {
  TSitemapFormat Format = TSitemapFormat::Xml;
  TSitemapTemplates Templates;
  std::string_view DateText;        // HTML forms
  std::size_t PageCount = 0;        // HTML forms
  std::string_view LocationPrefix;  // where split parts are published (SitemapLocationPrefix)
  TSitemapLimits Limits;
};

struct TSitemapWritten {
  TSaveResult Result;
  std::vector<std::string> Paths;  // the files saved, parts first and the index last
  bool BeyondLimits = false;       // a stream (standard output, a device or pipe) larger than one site-map file may be
};

// A device or pipe at path (also behind a link) is written one stream, as standard output.
TSitemapWritten SaveSitemapFiles(const TResultRows& rows, const TSitemapRequest& request, const std::string& path);

// name: the stream's file name, or empty for standard output; a name ending in ".gz"
// compresses the stream.
TSitemapWritten WriteSitemapStream(const TResultRows& rows, const TSitemapRequest& request, int fd,
                                   const std::string& name);
