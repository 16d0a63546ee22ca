#include "cli/SitemapExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "crawl/CrawlOutcome.h"
#include "output/SitemapFiles.h"
#include "output/SitemapFormat.h"

namespace {
// A million rows are hundreds of megabytes: they are copied only to be sorted.
bool NeedsSort(TSortOrder sort) { return sort == TSortOrder::Title || sort == TSortOrder::Url; }
TResultRows SortedCopy(const TResultRows& rows, TSortOrder sort) {
  TResultRows sorted = rows;
  SortRows(sorted, sort == TSortOrder::Title ? 0 : 1);
  return sorted;
}
}  // namespace

std::string BuildSitemapBytes(const TResultRows& rows, std::size_t pageCount, TSitemapFormat format, TSortOrder sort,
                              std::string_view dateText) {
  if (!NeedsSort(sort)) return BuildSitemap(format, rows, pageCount, TSitemapTemplates{}, dateText);
  return BuildSitemap(format, SortedCopy(rows, sort), pageCount, TSitemapTemplates{}, dateText);
}

TSitemapSet BuildSitemapFileSet(const TResultRows& rows, std::size_t pageCount, TSitemapFormat format, TSortOrder sort,
                                std::string_view dateText, const std::string& path, std::string_view locationPrefix) {
  if (!NeedsSort(sort))
    return BuildSitemapFiles(format, rows, pageCount, TSitemapTemplates{}, dateText, path, locationPrefix);
  return BuildSitemapFiles(format, SortedCopy(rows, sort), pageCount, TSitemapTemplates{}, dateText, path,
                           locationPrefix);
}

TSaveResult WriteSitemapBytes(const std::string& path, std::string_view bytes) {
  if (!path.empty()) return SaveFileBytes(path, bytes);
  TSaveResult result;
  if (!WriteAllBytes(STDOUT_FILENO, bytes)) {
    result.Error = std::string("cannot write the site map to standard output: ") + std::strerror(errno);
    return result;
  }
  result.Ok = true;
  return result;
}

std::string OutputPathProblem(const std::string& path) {
  if (path.empty()) return {};
  const std::string prefix = "cannot write the site map to \"" + path + "\": ";
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return prefix + std::strerror(EISDIR);
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return {};  // a device or pipe

  const std::string folder = FolderOf(path);
  if (::stat(folder.c_str(), &info) != 0) return prefix + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return prefix + std::strerror(ENOTDIR);
  // The file is written beside itself and renamed over the target, so the folder must be writable.
  if (::access(folder.c_str(), W_OK) != 0) return prefix + std::strerror(errno);
  return {};
}
