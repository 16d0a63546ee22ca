/*
 * Reads the content of a refresh element by consuming a view from the front: delay, separator,
 * optional "url=", then the URL. RefreshUrl returns a part of the caller's text without copying
 * it, so that text must outlive the result. RefreshIsInstant looks at the delay alone.
 */
#include "discovery/RefreshLink.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

void SkipSpaces(std::string_view& s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
}

bool StartsWithUrlWord(std::string_view s) {
  return s.size() >= 3 && (s[0] | 0x20) == 'u' && (s[1] | 0x20) == 'r' && (s[2] | 0x20) == 'l';
}

}  // namespace

std::string_view RefreshUrl(std::string_view content) {
  std::string_view s = content;
  SkipSpaces(s);
  std::size_t delay = 0;
  while (delay < s.size() && ((s[delay] >= '0' && s[delay] <= '9') || s[delay] == '.')) ++delay;
  if (delay == 0) return {};
  s.remove_prefix(delay);
  if (s.empty()) return {};
  // A blank alone also separates, so "5 /next" gives "/next", while "5x" gives nothing.
  if (s.front() != ';' && s.front() != ',' && !IsSpace(s.front())) return {};
  SkipSpaces(s);
  if (!s.empty() && (s.front() == ';' || s.front() == ',')) s.remove_prefix(1);
  SkipSpaces(s);
  if (StartsWithUrlWord(s)) {
    // Works on a copy, so that without a "=" the word stays part of the URL: "0;urls.html" gives
    // "urls.html".
    std::string_view afterWord = s.substr(3);
    SkipSpaces(afterWord);
    if (!afterWord.empty() && afterWord.front() == '=') {
      afterWord.remove_prefix(1);
      SkipSpaces(afterWord);
      s = afterWord;
    }
  }
  if (!s.empty() && (s.front() == '\'' || s.front() == '"')) {
    const char quote = s.front();
    s.remove_prefix(1);
    const std::size_t close = s.find(quote);
    // With no closing quote the rest of the text is the URL.
    if (close != std::string_view::npos) s = s.substr(0, close);
  }
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool RefreshIsInstant(std::string_view content) {
  std::string_view s = content;
  SkipSpaces(s);
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  if (digits == 0) return !s.empty() && s.front() == '.';
  // "00" counts as instant, "10" does not.
  return s.substr(0, digits).find_first_not_of('0') == std::string_view::npos;
}
