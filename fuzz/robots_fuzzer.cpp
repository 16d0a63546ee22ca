// robots.txt rules, HTTP dates and robots directives on arbitrary text. The input is split at
// the first NUL: the robots.txt, then paths to check, one per line feed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "discovery/IndexingHints.h"
#include "discovery/RobotsRules.h"
#include "output/HttpDate.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view robotsTxt = input.substr(0, nul);
  std::string_view paths = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  const TRobotsRules rules = TRobotsRules::Parse(robotsTxt);
  Check(rules.IsAllowed("/robots.txt"));
  if (const auto delay = rules.CrawlDelaySeconds()) Check(*delay >= 0 && *delay <= RobotsMaxCrawlDelaySeconds);
  while (!paths.empty()) {
    const std::size_t lf = paths.find('\n');
    const std::string_view path = paths.substr(0, lf);
    const bool allowed = rules.IsAllowed(path);
    // A path and its normalised form are the same path to the rules.
    Check(rules.IsAllowed(NormaliseRobotsPath(path)) == allowed || path.find('%') != std::string_view::npos);
    rules.IsUrlAllowed(path);
    RobotsTxtUrlOf(path);
    RobotsDirectivesForbidIndexing(path);
    if (const auto seconds = ParseHttpDate(path)) Check(FormatW3cDatetime(*seconds).size() >= 25);
    if (lf == std::string_view::npos) break;
    paths.remove_prefix(lf + 1);
  }
  return 0;
}
