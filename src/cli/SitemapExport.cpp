#include "cli/SitemapExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "crawl/DateText.h"
#include "output/SaveTarget.h"
#include "output/SitemapOutput.h"

namespace {
void PrintError(const std::string& message) { std::fprintf(stderr, "varnholt-sitemap: %s\n", message.c_str()); }
}  // namespace

bool ExportSitemap(const TCliOptions& options, const TResultRows& rows, std::size_t pageCount,
                   const std::string& startingUrl, const TSitemapExtras* extras) {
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
  request.Templates.Extras = extras;
  const TSitemapWritten written = options.OutputPath.empty()
                                      ? WriteSitemapStream(ordered, request, STDOUT_FILENO, {})
                                      : SaveSitemapFiles(ordered, request, options.OutputPath);
  if (!written.Result.Ok) {
    PrintError(written.Result.Error);
    return false;
  }
  // A stream cannot be split, but the user learns why a search engine may refuse it.
  if (written.BeyondLimits)
    PrintError("the site map exceeds 50,000 pages or 52,428,800 bytes; give -o FILE to split it into parts");
  if (!options.Quiet && !options.OutputPath.empty()) {
    for (const std::string& path : written.Paths) std::fprintf(stderr, "Written: %s\n", path.c_str());
  }
  return true;
}

std::string OutputPathProblem(const std::string& path, TSitemapFormat format) {
  if (path.empty()) return {};
  // The same decision as the save's: the file a link leads to is the one whose folder counts.
  const TSaveTarget target = PlanSaveTarget(path);
  int error = 0;
  switch (target.Kind) {
    case TSaveKind::Refused:
      error = target.Error;
      break;
    case TSaveKind::Stream:
      break;
    case TSaveKind::WriteInto:
      if (::access(target.RealPath.c_str(), F_OK) == 0)
        error = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
      else
        error = FolderProblem(target.RealPath);
      break;
    case TSaveKind::Create:
    case TSaveKind::Replace:
      error = FolderProblem(target.RealPath);
      break;
  }
  // The parts of a split set go beside the path as given.
  const bool splittable = format == TSitemapFormat::Xml || format == TSitemapFormat::Text;
  if (error == 0 && splittable && target.Kind != TSaveKind::Stream) error = FolderProblem(path);
  if (error == 0) return {};
  return "cannot write the site map to \"" + path + "\": " + std::strerror(error);
}
