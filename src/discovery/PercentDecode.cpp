#include "discovery/PercentDecode.h"

#include "text/AsciiText.h"

namespace {

// The byte of an escape's two characters: leading spaces skipped, then the hexadecimal
// digits as long as they last; 0 when there are none.
char EscapeByte(char first, char second) {
  const char chars[2] = {first, second};
  int i = 0;
  while (i < 2 && chars[i] == ' ') ++i;
  int value = 0;
  for (; i < 2; ++i) {
    const int digit = HexDigitValue(chars[i]);
    if (digit < 0) break;
    value = value * 16 + digit;
  }
  return static_cast<char>(value);
}

}  // namespace

std::string PercentDecode(std::string_view s) {
  std::string result;
  result.reserve(s.size());
  std::string_view::size_type i = 0;
  while (i < s.size()) {
    if (s[i] == '%' && i + 2 < s.size()) {
      result += EscapeByte(s[i + 1], s[i + 2]);
      i += 3;
    } else if (s[i] == '%') {
      result.append(s.substr(i));  // too close to the end to be an escape
      break;
    } else {
      result += s[i];
      ++i;
    }
  }
  return result;
}
