/*
 * Scans robots.txt text line by line and collects the value of each sitemap field, paying no
 * attention to the user-agent groups around it.
 */
#include "discovery/RobotsSitemaps.h"

#include "discovery/RobotsRules.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<std::string> RobotsSitemapLines(std::string_view robotsText) {
  constexpr std::string_view Field = "sitemap:";
  std::vector<std::string> sitemaps;
  const std::string_view text = robotsText.substr(0, RobotsMaxBytes);
  for (std::size_t at = 0; at < text.size();) {
    // A CRLF pair ends two lines, the second one empty and dropped by the length check below; npos
    // on the last line becomes the text's size.
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    // Besides skipping fields without a value, this keeps line[i] within the line in the
    // comparison below.
    if (line.size() <= Field.size()) continue;
    bool isField = true;
    for (std::size_t i = 0; i < Field.size() && isField; ++i)
      isField = (line[i] | (line[i] >= 'A' && line[i] <= 'Z' ? 0x20 : 0)) == Field[i];
    if (!isField) continue;
    line.remove_prefix(Field.size());
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (!line.empty()) sitemaps.emplace_back(line);
  }
  return sitemaps;
}
