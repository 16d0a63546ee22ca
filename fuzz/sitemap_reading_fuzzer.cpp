// The reader of published site maps (XML, text, gzip) and robots.txt Sitemap: lines on
// arbitrary bytes: no crash, and nothing read grows beyond the bounds it promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "discovery/RobotsSitemaps.h"
#include "output/SitemapReading.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const TSitemapFile file = ReadSitemapFile(input);
  Check(file.Locations.size() <= MaxSitemapFileUrls);
  if (file.Kind == TSitemapFileKind::Refused) Check(file.Locations.empty() && !file.Problems.empty());
  for (const std::string& location : file.Locations) {
    Check(!location.empty() && location.size() <= MaxSitemapUrlBytes);
    // Without gzip, no reference expands: what is read is never longer than the file.
    if (!(size >= 2 && data[0] == 0x1f && data[1] == 0x8b)) Check(location.size() <= size);
  }
  for (const std::string& line : RobotsSitemapLines(input)) Check(!line.empty() && line.size() <= size);
  return 0;
}
