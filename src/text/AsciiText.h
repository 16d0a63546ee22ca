#pragma once
// Small ASCII helpers shared by every layer: digits, letters, letter case and percent
// escapes. Bytes from 128 up are never letters or digits here.

#include <string>
#include <string_view>

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The value of a hexadecimal digit (either letter case), or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

constexpr char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

inline std::string LowerAscii(std::string text) {
  for (char& c : text) c = ToLowerAscii(c);
  return text;
}

// True when text, its ASCII capitals folded to small letters, is lower ("SCRIPT" and
// "script" equal "script").
constexpr bool EqualsLowerAscii(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ToLowerAscii(text[i]) != lower[i]) return false;
  }
  return true;
}

// Both texts equal when ASCII letters are folded; other bytes must match exactly.
constexpr bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

// Appends "%XY" for the byte, with capital hex digits; out is any byte string with
// push_back (std::string, QByteArray).
template <class TBytes>
void AppendPercentEscape(TBytes& out, unsigned char byte) {
  constexpr char Hex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(Hex[byte >> 4]);
  out.push_back(Hex[byte & 15]);
}
