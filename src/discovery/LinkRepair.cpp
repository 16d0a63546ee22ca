#include "discovery/LinkRepair.h"

#include <array>

#include "text/StringLists.h"

namespace {

bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Unreserved, gen-delims other than "#", "[" and "]", and sub-delims (RFC 3986 2.2, 2.3),
// one table entry per byte.
constexpr std::array<bool, 256> AllowedBytes = [] {
  std::array<bool, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (unsigned char c : std::string_view("-._~:/?@!$&'()*+,;=")) table[c] = true;
  return table;
}();

bool IsAllowed(unsigned char c) { return AllowedBytes[c]; }

void AppendEscape(unsigned char c, std::string& out) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  out += '%';
  out += Hex[c >> 4];
  out += Hex[c & 15];
}

// Length of the scheme before its ":" (RFC 3986 3.1); 0 when the link has none.
std::size_t SchemeLength(std::string_view s) {
  if (s.empty() || !IsAlpha(static_cast<unsigned char>(s[0]))) return 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ':') return i;
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

bool IsSlash(char c, bool http) { return c == '/' || (http && c == '\\'); }

// Tab, line feed and carriage return removed; leading and trailing codes 0 to 32 dropped.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string RepairLink(std::string_view link, bool baseIsHttp) {
  std::string buffer;
  return std::string(RepairLink(link, baseIsHttp, buffer));
}

std::string_view RepairLink(std::string_view link, bool baseIsHttp, std::string& buffer) {
  // Most links need nothing: only allowed bytes, no "%", "#", brackets or backslashes.
  const std::string_view trimmed = Trimmed(link);
  // A fragment after such a text is dropped and the rest is the reference as it is.
  std::size_t plainEnd = 0;
  while (plainEnd < trimmed.size() && IsAllowed(static_cast<unsigned char>(trimmed[plainEnd]))) ++plainEnd;
  if (plainEnd == trimmed.size() || trimmed[plainEnd] == '#') return trimmed.substr(0, plainEnd);

  // Links that need repair are rare: only they pay for copies.
  std::string& out = buffer;
  out.clear();
  std::string text;
  text.reserve(trimmed.size());
  for (char c : trimmed) {
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  }
  const std::string_view s = text;
  const std::size_t schemeLength = SchemeLength(s);
  const std::string_view scheme = s.substr(0, schemeLength);
  const bool http = schemeLength == 0 ? baseIsHttp
                                      : CompareNoCase(scheme, "http") == 0 || CompareNoCase(scheme, "https") == 0;

  out.reserve(s.size() + 16);
  std::size_t i = 0;
  if (schemeLength > 0) {
    out.append(s.substr(0, schemeLength + 1));
    i = schemeLength + 1;
  }
  // The authority runs from a leading "//" to the next "/", "?" or "#".
  bool inAuthority = false;
  if (i + 1 < s.size() && IsSlash(s[i], http) && IsSlash(s[i + 1], http)) {
    out += "//";
    i += 2;
    inAuthority = true;
  }
  bool inQuery = false;
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '#') break;
    if (c == '?') inQuery = true;
    if (inAuthority && (c == '/' || c == '?' || (http && c == '\\'))) inAuthority = false;
    if (c == '\\' && http && !inQuery) {
      out += '/';
    } else if (c == '%') {
      if (i + 2 < s.size() && IsHex(static_cast<unsigned char>(s[i + 1])) &&
          IsHex(static_cast<unsigned char>(s[i + 2]))) {
        if (s[i + 1] == '2' && (s[i + 2] == 'E' || s[i + 2] == 'e')) {
          out += '.';
        } else {
          out.append(s.substr(i, 3));
        }
        i += 2;
      } else {
        out += "%25";
      }
    } else if ((c == '[' || c == ']') && inAuthority) {
      out += static_cast<char>(c);
    } else if (IsAllowed(c)) {
      out += static_cast<char>(c);
    } else {
      AppendEscape(c, out);
    }
  }
  return out;
}

std::string_view RepairKey(std::string_view link) {
  while (!link.empty() && static_cast<unsigned char>(link.front()) <= 32) link.remove_prefix(1);
  const std::size_t hash = link.find('#');
  if (hash != std::string_view::npos) return link.substr(0, hash);
  return Trimmed(link);
}
