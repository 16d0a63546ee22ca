#include "cli/SitemapExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "crawl/DateText.h"
#include "output/SaveFile.h"
#include "output/SitemapOutput.h"

namespace {
void PrintError(const std::string& message) { std::fprintf(stderr, "varnholt-sitemap: %s\n", message.c_str()); }
}  // namespace

bool ExportSitemap(const TCliOptions& options, const TResultRows& rows, std::size_t pageCount,
                   const std::string& startingUrl) {
  // The crawl's rows stay as they arrived: the output's order is a view of them.
  TResultRows ordered;
  ordered.BorrowRows(rows);
  SortRows(ordered, options.Sort);
  const std::string dateText = TodayDateText();
  const std::string prefix = SitemapLocationPrefix(startingUrl, options.SitemapUrl);
  TSitemapRequest request;
  request.Format = options.Format;
  request.DateText = dateText;
  request.PageCount = pageCount;
  request.LocationPrefix = prefix;
  if (options.OutputPath.empty()) {
    const TSitemapWritten written = WriteSitemapStream(ordered, request, STDOUT_FILENO, {});
    if (!written.Result.Ok) {
      PrintError(written.Result.Error);
      return false;
    }
    // Standard output is one stream: it cannot be split, but the user learns why a search
    // engine may refuse it.
    if (written.BeyondLimits)
      PrintError("the site map exceeds 50,000 pages or 52,428,800 bytes; give -o FILE to split it into parts");
    return true;
  }
  const TSitemapWritten written = SaveSitemapFiles(ordered, request, options.OutputPath);
  if (!written.Result.Ok) {
    PrintError(written.Result.Error);
    return false;
  }
  if (!options.Quiet) {
    for (const std::string& path : written.Paths) std::fprintf(stderr, "Written: %s\n", path.c_str());
  }
  return true;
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
