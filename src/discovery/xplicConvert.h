#pragma once
// Building blocks of the tokenizer's token conversion, appending into caller buffers so
// the scan can reuse them without allocating per token.

#include <cstdint>
#include <string>
#include <string_view>

#include "discovery/xplicScan.h"

namespace xplic {

// TAB, LF, CR and space: one bit test, no table.
inline bool IsBlank(unsigned char c) {
  constexpr std::uint64_t Blanks = (1ull << 9) | (1ull << 10) | (1ull << 13) | (1ull << 32);
  return c <= 32 && ((Blanks >> c) & 1) != 0;
}

// Appends DecodeEntities(s, inAttribute) to out.
void DecodeAppend(std::string_view s, std::string& out, bool inAttribute = false);

// Which conversion steps s needs of those asked for: decode when it holds a "&";
// normalize when NormalizeSpaces would change it. readable bytes from s.data() on may be
// read (at least s.size()).
inline void ConvertNeeds(std::string_view s, std::size_t readable, bool askDecode, bool askNormalize, bool& decode,
                         bool& normalize) {
  decode = false;
  normalize = false;
  if (!askDecode && !askNormalize) return;
  ConvertNeedsScan(s.data(), s.size(), readable, decode, normalize);
  decode = decode && askDecode;
  normalize = normalize && askNormalize;
}

// Applies NormalizeSpaces to the characters of text from index from on, in place.
void NormalizeInPlace(std::string& text, std::size_t from);

// Appends NormalizeSpaces(s) to out.
void NormalizeAppend(std::string_view s, std::string& out);

}  // namespace xplic
