#include "text/Utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The length of the sequence a lead byte opens (0 for a byte that opens none) and the
// range its second byte must lie in: no overlong forms, no surrogates, nothing beyond
// U+10FFFF.
struct TLeadRule {
  std::size_t Length;
  unsigned char Low, High;
};

TLeadRule LeadRule(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  using U = unsigned char;
  if (lead >= 0xE0 && lead <= 0xEF) return {3, U(lead == 0xE0 ? 0xA0 : 0x80), U(lead == 0xED ? 0x9F : 0xBF)};
  if (lead >= 0xF0 && lead <= 0xF4) return {4, U(lead == 0xF0 ? 0x90 : 0x80), U(lead == 0xF4 ? 0x8F : 0xBF)};
  return {0, 0, 0};
}

// How many bytes from the start of text fit the sequence its lead byte opens.
std::size_t FittingBytes(std::string_view text, const TLeadRule& rule) {
  if (rule.Length == 0) return 0;
  std::size_t i = 1;
  for (; i < rule.Length && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < (i == 1 ? rule.Low : 0x80) || c > (i == 1 ? rule.High : 0xBF)) break;
  }
  return i;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const TLeadRule rule = LeadRule(static_cast<unsigned char>(text[0]));
  return rule.Length != 0 && FittingBytes(text, rule) == rule.Length ? rule.Length : 0;
}

namespace {

// Index of the first byte above 0x7F at or after from; text.size() when none. Sixteen
// bytes at a time where SSE2 is there, else eight, since pages are mostly ASCII.
std::size_t SkipAscii(std::string_view text, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(block));
    if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(high));
  }
#endif
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t block;
    std::memcpy(&block, text.data() + i, 8);
    if ((block & 0x8080808080808080ull) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

// Bytes of the ill-formed part at the start of text: the lead and the continuation bytes
// that still fit it (at least 1).
std::size_t IllFormedLength(std::string_view text) {
  const std::size_t fitting = FittingBytes(text, LeadRule(static_cast<unsigned char>(text[0])));
  return fitting == 0 ? 1 : fitting;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t codePoint) {
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) codePoint = 0xFFFD;
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

void AppendRepairedUtf8(std::string& out, std::string_view text) {
  std::size_t copied = 0;
  std::size_t i = 0;
  for (;;) {
    i = SkipAscii(text, i);
    if (i >= text.size()) break;
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    if (length > 0) {
      i += length;
      continue;
    }
    out.append(text.substr(copied, i - copied));
    out.append("\xEF\xBF\xBD");
    i += IllFormedLength(text.substr(i));
    copied = i;
  }
  out.append(text.substr(copied));
}

TUtf8Check CheckUtf8(std::string_view text) {
  std::size_t i = SkipAscii(text, 0);
  if (i >= text.size()) return {true, true};
  while (i < text.size()) {
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    if (length == 0) return {false, false};
    i = SkipAscii(text, i + length);
  }
  return {false, true};
}

bool IsValidUtf8(std::string_view text) { return CheckUtf8(text).Valid; }

bool IsAscii(std::string_view text) { return SkipAscii(text, 0) == text.size(); }
