// The entity table, character reference decoding and whitespace normalisation.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "discovery/xplic.h"
#include "discovery/xplicConvert.h"
#include "discovery/xplicScan.h"
#include "text/AsciiText.h"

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

using TNameCode = std::pair<std::string_view, unsigned char>;

// The named slots sorted by name, for an exact (case significant) lookup.
struct TEntityIndex {
  std::array<TNameCode, 100> Entries{};
  TEntityIndex() {
    const auto& names = EntityNames();
    std::size_t k = 0;
    for (std::size_t code = 0; code < names.size(); ++code) {
      if (!names[code].empty()) Entries[k++] = {names[code], static_cast<unsigned char>(code)};
    }
    std::sort(Entries.begin(), Entries.end());
  }
};

bool LookupEntity(std::string_view name, unsigned char& code) {
  static const TEntityIndex index;
  const auto it = std::lower_bound(index.Entries.begin(), index.Entries.end(), name,
                                   [](const TNameCode& e, std::string_view n) { return e.first < n; });
  if (it == index.Entries.end() || it->first != name) return false;
  code = it->second;
  return true;
}

// A valid integer is a non-empty run of digits of the base that fits in 32 bits
// (decimal up to 2147483647, hexadecimal up to FFFFFFFF).
bool ParseNumber(std::string_view digits, bool hex, std::uint32_t& value) {
  if (digits.empty()) return false;
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : 0x7FFFFFFFull;
  std::uint64_t v = 0;
  for (const char c : digits) {
    const int d = hex ? HexDigitValue(c) : (IsAsciiDigit(c) ? c - '0' : -1);
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    if (v > limit) return false;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

// Appends the character a reference name stands for; false when it stands for none.
bool AppendReference(std::string_view name, std::string& out) {
  if (!name.empty() && name[0] == '#') {
    const bool hex = name.size() >= 2 && (name[1] == 'x' || name[1] == 'X');
    std::uint32_t value = 0;
    if (!ParseNumber(name.substr(hex ? 2 : 1), hex, value)) return false;
    out.push_back(static_cast<char>(value & 0xFF));
    return true;
  }
  unsigned char code = 0;
  if (name.empty() || !LookupEntity(name, code)) return false;
  out.push_back(static_cast<char>(code));
  return true;
}

}  // namespace

const std::array<std::string_view, 256>& EntityNames() {
  static const std::array<std::string_view, 256> names = BuildEntityNames();
  return names;
}

namespace xplic {

void DecodeAppend(std::string_view s, std::string& out) {
  const std::size_t n = s.size();
  std::size_t a = s.find('&');
  if (a == std::string_view::npos) {
    out.append(s);
    return;
  }
  out.append(s.substr(0, a));
  // The first ';' after a; kept while a stays before it, so runs of '&' stay linear.
  std::size_t c = std::string_view::npos;
  for (;;) {
    if (c == std::string_view::npos || c <= a) {
      c = s.find(';', a + 1);
      if (c == std::string_view::npos) {
        out.append(s.substr(a));
        return;
      }
    }
    const void* amp = std::memchr(s.data() + a + 1, '&', c - a - 1);
    if (amp != nullptr) {
      const std::size_t next = static_cast<std::size_t>(static_cast<const char*>(amp) - s.data());
      out.append(s.substr(a, next - a));
      a = next;
      continue;
    }
    const std::string_view name = s.substr(a + 1, c - a - 1);
    if (!AppendReference(name, out)) out.append(s.substr(a, c - a + 1));
    if (c + 1 >= n) return;
    const std::size_t next = s.find('&', c + 1);
    if (next == std::string_view::npos) {
      out.append(s.substr(c + 1));
      return;
    }
    out.append(s.substr(c + 1, next - c - 1));
    a = next;
  }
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

std::string DecodeEntities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  xplic::DecodeAppend(s, out);
  return out;
}

std::string NormalizeSpaces(std::string_view s) {
  std::string out(s);
  xplic::NormalizeInPlace(out, 0);
  return out;
}
