#pragma once
// ASCII-only letter case, for protocol words (header fields, robots.txt keys, month names)
// that are compared without regard to case whatever the page's character set.

#include <cstddef>
#include <string_view>

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}
