/*
 * Removes the configured parameters from a URL's query. The constructor cuts the comma-separated
 * list into patterns, and Apply walks the query from "&" to "&", asking StripsName about each
 * parameter's name. A URL comes back unchanged when there are no patterns or it has no "?".
 */
#include "discovery/QueryStrip.h"

namespace {

bool SameLetter(char a, char b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return lower(a) == lower(b);
}

// Whether text matches pattern, "*" standing for any run of characters. Greedy with one
// point to go back to: linear in practice, and quadratic at worst on short names.
bool MatchesWildcard(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t starAt = std::string_view::npos, textAtStar = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      textAtStar = t;
    } else if (p < pattern.size() && SameLetter(pattern[p], text[t])) {
      ++p;
      // On a mismatch the last "*" takes one more character and matching resumes behind it.
      // Pattern "*ab" on "aab": "a" matches, "b" fails against the second "a", the "*" then takes
      // the first "a" and "ab" fits.
      ++t;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      t = ++textAtStar;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

TQueryStrip::TQueryStrip(std::string_view names) {
  while (!names.empty()) {
    const std::size_t comma = names.find(',');
    const std::string_view name = Trimmed(names.substr(0, comma));
    if (!name.empty()) Names.emplace_back(name);
    // Without this stop, npos + 1 would wrap to 0 and the last name would be read forever.
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 1);
  }
}

bool TQueryStrip::StripsName(std::string_view name) const {
  for (const std::string& pattern : Names) {
    if (MatchesWildcard(pattern, name)) return true;
  }
  return false;
}

std::string TQueryStrip::Apply(std::string_view url) const {
  const std::size_t question = url.find('?');
  if (Names.empty() || question == std::string_view::npos) return std::string(url);
  std::string kept(url.substr(0, question));
  std::string_view query = url.substr(question + 1);
  bool first = true;
  for (;;) {
    const std::size_t amp = query.find('&');
    const std::string_view parameter = query.substr(0, amp);
    // A parameter without "=" is all name, as find then gives npos.
    const std::string_view name = parameter.substr(0, parameter.find('='));
    if (!StripsName(name)) {
      // The first parameter kept gets the "?", whichever place it had: with "utm_*",
      // "/p?utm_a=1&b=2" becomes "/p?b=2".
      kept += first ? '?' : '&';
      kept += parameter;
      first = false;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return kept;
}
