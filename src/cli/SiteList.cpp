/*
 * Turns the text of a site list into entries ready to crawl, each with a cleaned URL and an output
 * path of its own. ReadSiteList takes a line through the length check, the starting URL check, the
 * test for a repeated site and the test for a repeated path, in that order. The tests run on the
 * entries of other shards too, but only the shard that owns an entry records its outcome; so the
 * shards agree on which line came first.
 */
#include "cli/SiteList.h"

#include <unordered_map>

#include "crawl/StartingUrl.h"
#include "discovery/Url.h"
#include "discovery/UrlParts.h"
#include "text/AsciiText.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A value put into a path: nothing that names another folder.
bool SafePathValue(std::string_view value) {
  return !value.empty() && value != "." && value != ".." && value.find('/') == std::string_view::npos &&
         value.find('\0') == std::string_view::npos;
}

// The search resumes behind the inserted value, so a value that contains the name is not replaced
// again and the loop ends.
void ReplaceAll(std::string& text, std::string_view name, std::string_view value) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
}

// A line as a message may show it: at most 80 bytes.
std::string Shown(std::string_view line) {
  return line.size() <= 80 ? std::string(line) : std::string(line.substr(0, 80)) + "...";
}

}  // namespace

std::string SiteOutputPath(const std::string& pattern, const std::string& url) {
  const UrlParts parts = SplitUrl(url);
  const std::string scheme = LowerAscii(parts.Protocol);
  // Without a port in the URL, https fills {port} with 443 and another scheme with 80.
  const std::string port = !parts.Port.empty() ? parts.Port : scheme == "https" ? "443" : "80";
  if (!SafePathValue(parts.Host) || !SafePathValue(scheme) || !SafePathValue(port)) return {};
  std::string path = pattern;
  ReplaceAll(path, "{host}", parts.Host);
  ReplaceAll(path, "{port}", port);
  ReplaceAll(path, "{scheme}", scheme);
  return path;
}

TSiteList ReadSiteList(std::istream& in, const std::string& outputPattern, int shardIndex, int shardCount) {
  TSiteList list;
  std::unordered_map<std::string, int> urlLines, pathLines;  // first line of each site and each file
  std::string text;
  int lineNumber = 0;
  std::size_t entry = 0;  // the URL lines so far
  while (std::getline(in, text)) {
    ++lineNumber;
    const std::string_view line = Trimmed(text);
    if (line.empty() || line.front() == '#') continue;
    // The count goes up before the tests, so a refused line still uses up its number. With
    // shardCount 3, entries 0 to 4 go to shards 0, 1, 2, 0, 1. shardCount must not be 0.
    const bool mine = static_cast<int>(entry++ % static_cast<std::size_t>(shardCount)) == shardIndex;
    auto refuse = [&](std::string message) {
      if (mine) list.Problems.push_back({lineNumber, std::move(message)});
    };
    if (line.size() > MaxSiteLineBytes) {
      refuse("longer than " + std::to_string(MaxSiteLineBytes) + " bytes; skipped");
      continue;
    }
    const TStartingUrlCheck check = CheckStartingUrl(line);
    if (!check.Usable()) {
      refuse("\"" + Shown(line) + "\" was refused: " + check.Problem + "; skipped");
      continue;
    }
    // "http://a" and "HTTP://A/" are one site.
    const std::string normal = TUrlResolver(check.Url).Base().Text();
    if (const auto [first, added] = urlLines.emplace(normal.empty() ? check.Url : normal, lineNumber); !added) {
      if (mine) ++list.Duplicates;
      continue;
    }
    std::string path = SiteOutputPath(outputPattern, check.Url);
    if (path.empty()) {
      refuse("\"" + Shown(line) + "\" has a host that cannot name a file; skipped");
      continue;
    }
    // With -o {host}.xml the http and the https site of one host share a path; the later line is
    // refused, or its map would replace the earlier one's.
    if (const auto [first, added] = pathLines.emplace(path, lineNumber); !added) {
      refuse("its site map would be written to " + path + " as that of line " + std::to_string(first->second) +
             "; skipped (give -o {scheme}, {port} too)");
      continue;
    }
    if (mine) list.Sites.push_back({lineNumber, check.Url, std::move(path)});
  }
  return list;
}
