// The entity table, character reference decoding and whitespace normalisation.
// References are read as the HTML standard reads them: numeric ones with or without ";",
// named ones from the full HTML5 table, the result always in UTF-8.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "discovery/EntityTable.h"
#include "discovery/xplic.h"
#include "discovery/xplicConvert.h"
#include "discovery/xplicScan.h"
#include "text/AsciiText.h"
#include "text/Utf8.h"

namespace {

// The 96 HTML 4.01 names of the ISO 8859-1 characters 160 to 255, in code order.
constexpr std::array<std::string_view, 96> Latin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

std::array<std::string_view, 256> BuildEntityNames() {
  std::array<std::string_view, 256> names{};
  names[34] = "quot";
  names[38] = "amp";
  names[60] = "lt";
  names[62] = "gt";
  for (std::size_t i = 0; i < Latin1Names.size(); ++i) names[160 + i] = Latin1Names[i];
  return names;
}

// The HTML standard's code points for numeric references 0x80 to 0x9F, which pages mean
// as Windows-1252; 0 where that code keeps its own value.
constexpr std::array<char16_t, 32> Windows1252Controls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

bool IsAsciiAlphanumeric(char c) { return IsAsciiDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Where the names of each first letter begin in the sorted table; the entry after the last
// letter ends the table. A lookup searches only the names of its first letter.
struct TFirstLetterIndex {
  std::array<std::uint16_t, 129> Begin{};
  TFirstLetterIndex() {
    std::size_t k = 0;
    for (std::size_t c = 0; c < 128; ++c) {
      Begin[c] = static_cast<std::uint16_t>(k);
      while (k < NamedReferences.size() && static_cast<unsigned char>(NamedReferences[k].Name[0]) == c) ++k;
    }
    Begin[128] = static_cast<std::uint16_t>(k);
  }
};

// The UTF-8 text of a named reference, exactly as written (case significant); null when
// the table has no such name. name is not empty and starts with an ASCII letter or digit.
const TNamedReference* FindNamedReference(std::string_view name) {
  static const TFirstLetterIndex index;
  const unsigned char first = static_cast<unsigned char>(name[0]);
  const auto begin = NamedReferences.begin() + index.Begin[first];
  const auto end = NamedReferences.begin() + index.Begin[first + 1];
  const auto it = std::lower_bound(begin, end, name,
                                   [](const TNamedReference& e, std::string_view n) { return e.Name < n; });
  return it != end && it->Name == name ? &*it : nullptr;
}

// A numeric reference from s[i], the "#": its digits (hexadecimal after "x" or "X"), then
// an optional ";". Returns the bytes read after the "&", 0 when no digit follows.
std::size_t ReadNumericReference(std::string_view s, std::size_t i, std::string& out) {
  std::size_t j = i + 1;
  const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
  if (hex) ++j;
  const std::size_t digits = j;
  char32_t value = 0;
  for (; j < s.size(); ++j) {
    const int d = hex ? HexDigitValue(s[j]) : (IsAsciiDigit(s[j]) ? s[j] - '0' : -1);
    if (d < 0) break;
    // Saturates past U+10FFFF, so any longer number stays out of range.
    value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(d), 0x110000);
  }
  if (j == digits) return 0;
  if (j < s.size() && s[j] == ';') ++j;
  if (value == 0) value = 0xFFFD;
  if (value >= 0x80 && value <= 0x9F && Windows1252Controls[value - 0x80] != 0)
    value = Windows1252Controls[value - 0x80];
  AppendUtf8(out, value);  // surrogates and values beyond U+10FFFF give U+FFFD
  return j - i;
}

// A named reference from s[i]: the longest name of the table written there. A name with
// its ";" is matched whole; the legacy names (up to six letters, the Latin-1 ones and a
// few more) also without it, except inside an attribute value when a letter, digit or "="
// follows, as in a query string "?a=1&copy=2". Returns the bytes read, 0 for none.
std::size_t ReadNamedReference(std::string_view s, std::size_t i, bool inAttribute, std::string& out) {
  constexpr std::size_t LongestName = 31;  // "CounterClockwiseContourIntegral"
  constexpr std::size_t LongestLegacyName = 6;
  std::size_t run = 0;
  while (i + run < s.size() && run <= LongestName && IsAsciiAlphanumeric(s[i + run])) ++run;
  if (run == 0) return 0;
  if (run <= LongestName && i + run < s.size() && s[i + run] == ';') {
    if (const TNamedReference* ref = FindNamedReference(s.substr(i, run + 1))) {
      out.append(ref->Utf8);
      return run + 1;
    }
  }
  for (std::size_t length = std::min(run, LongestLegacyName); length >= 2; --length) {
    const TNamedReference* ref = FindNamedReference(s.substr(i, length));
    if (ref == nullptr) continue;
    const char next = i + length < s.size() ? s[i + length] : '\0';
    if (inAttribute && (next == '=' || IsAsciiAlphanumeric(next))) return 0;
    out.append(ref->Utf8);
    return length;
  }
  return 0;
}

}  // namespace

const std::array<std::string_view, 256>& EntityNames() {
  static const std::array<std::string_view, 256> names = BuildEntityNames();
  return names;
}

namespace xplic {

void DecodeAppend(std::string_view s, std::string& out, bool inAttribute) {
  std::size_t copied = 0;
  for (std::size_t a = s.find('&'); a != std::string_view::npos; a = s.find('&', a)) {
    // The readers append only when they read a reference.
    out.append(s.substr(copied, a - copied));
    copied = a;
    const std::size_t i = a + 1;
    const std::size_t read = i < s.size() && s[i] == '#' ? ReadNumericReference(s, i, out)
                                                         : ReadNamedReference(s, i, inAttribute, out);
    a = i + read;
    if (read != 0) copied = a;
  }
  out.append(s.substr(copied));
}

namespace {

// Writes NormalizeSpaces of [in, in + n) to out, which may be in itself; returns the
// length written. Stretches without work are copied whole; each run of blanks with work
// becomes one space.
std::size_t NormalizeInto(const char* in, std::size_t n, char* out) {
  std::size_t r = 0;
  std::size_t w = 0;
  while (r < n && IsBlank(static_cast<unsigned char>(in[r]))) ++r;
  while (r < n) {
    const std::size_t q = FindIrregularBlank(in, r, n);
    if (q > r) {
      std::memmove(out + w, in + r, q - r);
      w += q - r;
    }
    if (q >= n) break;
    out[w++] = ' ';
    r = q;
    while (r < n && IsBlank(static_cast<unsigned char>(in[r]))) ++r;
  }
  return w;
}

}  // namespace

void NormalizeInPlace(std::string& text, std::size_t from) {
  if (from >= text.size()) return;
  const std::size_t written = NormalizeInto(text.data() + from, text.size() - from, text.data() + from);
  text.resize(from + written);
}

void NormalizeAppend(std::string_view s, std::string& out) {
  const std::size_t from = out.size();
  out.resize(from + s.size());
  const std::size_t written = NormalizeInto(s.data(), s.size(), out.data() + from);
  out.resize(from + written);
}

}  // namespace xplic

std::string DecodeEntities(std::string_view s, bool inAttribute) {
  std::string out;
  out.reserve(s.size());
  xplic::DecodeAppend(s, out, inAttribute);
  return out;
}

std::string NormalizeSpaces(std::string_view s) {
  std::string out(s);
  xplic::NormalizeInPlace(out, 0);
  return out;
}
