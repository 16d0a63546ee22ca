/*
 * Builds a site map and sends it out in one of two ways. A device or pipe gets one unsplit stream
 * from WriteSitemapStream, which leaves closing the descriptor to its caller; other targets get a
 * set of files, saved together. For a set that may be split, the parts of the earlier map are
 * noted before the save and stale ones are cleared after it, provided it succeeded.
 */
#include "output/SitemapOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "output/Gzip.h"
#include "output/SaveTarget.h"
#include "output/SitemapFiles.h"
#include "output/SitemapReplace.h"

namespace {

std::string StreamError(const std::string& name, const char* reason) {
  if (name.empty()) return std::string("cannot write the site map to standard output: ") + reason;
  return "Cannot save \"" + name + "\": " + reason;
}

}  // namespace

TSitemapWritten SaveSitemapFiles(const TResultRows& rows, const TSitemapRequest& request, const std::string& path) {
  // A device or pipe cannot hold parts beside it: it takes one stream, as standard output.
  if (PlanSaveTarget(path).Kind == TSaveKind::Stream) {
    // No O_CREAT or O_TRUNC: the target exists already and has no old content to cut. O_NOCTTY
    // keeps a terminal from becoming the process's controlling one.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      TSitemapWritten failed;
      failed.Result.Error = StreamError(path, std::strerror(errno));
      return failed;
    }
    TSitemapWritten written = WriteSitemapStream(rows, request, fd, path);
    // close() can report a write that failed late, so its failure fails the save; an earlier error
    // is kept, being nearer the cause.
    if (close(fd) != 0 && written.Result.Ok) written.Result = {false, StreamError(path, std::strerror(errno))};
    if (written.Result.Ok) written.Paths.push_back(path);
    return written;
  }
  TSitemapWritten written;
  // Only a set that may be split has parts to clear; an HTML page's neighbours are left alone.
  const bool splittable = request.Format == TSitemapFormat::Xml || request.Format == TSitemapFormat::Text;
  const std::time_t started = std::time(nullptr);
  // Must be read before SaveSitemapSet, which may replace the index at path and with it the list
  // of old parts.
  const std::vector<std::string> listedBefore = splittable ? PartsListedAt(path) : std::vector<std::string>{};
  const std::string tag = request.Format == TSitemapFormat::Xml ? FreshPartTag(path) : std::string();
  const TSitemapSet set = BuildSitemapFiles(request.Format, rows, request.PageCount, request.Templates,
                                            request.DateText, path, request.LocationPrefix, request.Limits, tag);
  written.Result = SaveSitemapSet(set);
  // Leaving here keeps the old parts, which the old index may still name after a failed save.
  if (!written.Result.Ok) return written;
  for (const TFileBytes& file : set.Files) written.Paths.push_back(file.Path);
  if (splittable) RemoveStaleParts(path, set, listedBefore, started);
  return written;
}

TSitemapWritten WriteSitemapStream(const TResultRows& rows, const TSitemapRequest& request, int fd,
                                   const std::string& name) {
  TSitemapWritten written;
  // Built without a name, so uncompressed: the limits count the bytes before compression.
  TSitemapSet one = BuildSitemapFiles(request.Format, rows, request.PageCount, request.Templates, request.DateText,
                                      {}, request.LocationPrefix, TSitemapLimits::OneFile());
  std::string bytes = std::move(one.Files.front().Bytes);
  const bool splittable = request.Format == TSitemapFormat::Xml || request.Format == TSitemapFormat::Text;
  // Measured before compression and set even if the write then fails; the stream is written
  // whatever the answer.
  written.BeyondLimits = splittable && (rows.size() > request.Limits.MaxRows || bytes.size() > request.Limits.MaxBytes);
  if (IsGzipPath(name)) {
    std::optional<std::string> compressed = GzipBytes(bytes);
    if (!compressed) {
      written.Result.Error = StreamError(name, "compression failed");
      return written;
    }
    bytes = std::move(*compressed);
  }
  // Unlike a set of files, bytes the stream has already taken cannot be withdrawn on failure.
  if (!WriteAllBytes(fd, bytes)) {
    written.Result.Error = StreamError(name, std::strerror(errno));
    return written;
  }
  written.Result.Ok = true;
  return written;
}
