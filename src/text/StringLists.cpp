#include "text/StringLists.h"

#include <cstdint>
#include <cstring>

#include "text/CharTables.h"

int CompareNoCase(std::string_view a, std::string_view b) noexcept {
  const unsigned char* upper = CharTables().UpperTable.data();
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  // Entries of the crawl lists share long prefixes ("http://host/..."): skip equal
  // 8-byte blocks before comparing byte by byte.
  while (i + 8 <= n) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
    i += 8;
  }
  for (; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    const unsigned char ux = upper[x];
    const unsigned char uy = upper[y];
    if (ux != uy) return ux < uy ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool TCaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const noexcept {
  return CompareNoCase(a, b) < 0;
}

namespace {

constexpr std::uint64_t HighBits = 0x8080808080808080ull;
constexpr std::uint64_t EachByte = 0x0101010101010101ull;

// The upper-case form of eight bytes at once, as the upper-case table gives it: ASCII
// letters in one step, a word with any byte from 0x80 on byte by byte.
std::uint64_t UpperWord(std::uint64_t word, const unsigned char* upper) noexcept {
  if ((word & HighBits) == 0) {
    // High bit of each byte: set where the byte is at least 'a', and where it is above 'z'.
    const std::uint64_t fromA = word + EachByte * (0x80 - 'a');
    const std::uint64_t aboveZ = word + EachByte * (0x80 - 'z' - 1);
    const std::uint64_t lower = (fromA ^ aboveZ) & HighBits;
    return word ^ (lower >> 2);  // 'a' - 'A' is 0x20
  }
  unsigned char bytes[8];
  std::memcpy(bytes, &word, 8);
  for (unsigned char& b : bytes) b = upper[b];
  std::memcpy(&word, bytes, 8);
  return word;
}

// The last 1 to 7 bytes of a text of size bytes that ends at end, packed into one word
// with loads that never leave the text (a byte-wise copy would stall on the stack).
std::uint64_t TailWord(const char* end, std::size_t left, std::size_t size) noexcept {
  std::uint64_t word;
  if (size >= 8) {
    std::memcpy(&word, end - 8, 8);
    return word >> (8 * (8 - left));  // the bytes already hashed drop out
  }
  const auto byte = [end, left](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(end[i - left])}; };
  if (left >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, end - left, 4);
    std::memcpy(&high, end - 4, 4);
    return low | std::uint64_t{high} << (8 * (left - 4));
  }
  return byte(0) | byte(left / 2) << (8 * (left / 2)) | byte(left - 1) << (8 * (left - 1));
}

std::uint64_t MixWord(std::uint64_t hash, std::uint64_t word) noexcept {
  return ((hash << 5 | hash >> 59) ^ word) * 0x9E3779B97F4A7C15ull;
}

}  // namespace

std::size_t TCaseInsensitiveHash::operator()(std::string_view text) const noexcept {
  // Eight bytes at a time over the upper-case forms, so that case variants hash alike;
  // the length starts the hash, so a text and the text with NUL bytes added differ.
  const unsigned char* upper = CharTables().UpperTable.data();
  const char* p = text.data();
  std::size_t left = text.size();
  std::uint64_t hash = text.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    hash = MixWord(hash, UpperWord(word, upper));
  }
  if (left != 0) hash = MixWord(hash, UpperWord(TailWord(p + left, left, text.size()), upper));
  // The final mix of MurmurHash3: every input bit reaches the low bits the index uses.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB93FE53D4A63ull;
  hash ^= hash >> 33;
  return static_cast<std::size_t>(hash);
}

bool TCaseInsensitiveEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

TStringList SplitLines(std::string_view text) {
  TStringList lines;
  std::size_t begin = 0;
  const std::size_t n = text.size();
  while (begin < n) {
    std::size_t end = begin;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    lines.emplace_back(text.substr(begin, end - begin));
    if (end == n) break;
    // CR LF is one break; a lone CR or LF is one too.
    begin = (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ? end + 2 : end + 1;
  }
  return lines;
}

std::string JoinLines(const TStringList& lines) {
  std::size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 2;
  std::string text;
  text.reserve(total);
  for (const std::string& line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

std::string ConvertLineBreaks(std::string_view text, std::string_view lineBreak) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out.append(lineBreak);
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}
