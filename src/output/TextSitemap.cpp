#include <string>

#include "output/SitemapWriters.h"
#include "output/UrlForFile.h"

std::string BuildTextSitemap(const TResultRows& rows) {
  std::size_t size = 0;
  for (const TResultRow& row : rows) size += row.Url.size() + 2;
  std::string out;
  out.reserve(size);
  for (const TResultRow& row : rows) {
    AppendFileUrl(out, row.Url);
    out += "\r\n";
  }
  return out;
}
