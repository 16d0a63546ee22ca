#include <string>

#include "output/SitemapSet.h"
#include "output/SitemapWriters.h"

// The one-file case of the set, so a list is the same bytes whether it is split or not.
std::string BuildTextSitemap(const TResultRows& rows) {
  TSitemapSet set = BuildTextSitemapSet(rows, {}, TSitemapLimits::OneFile());
  return std::move(set.Files.front().Bytes);
}
