#pragma once
// Building blocks of the tokenizer's token conversion, appending into caller buffers so
// the scan can reuse them without allocating per token.

#include <string>
#include <string_view>

namespace xplic {

// TAB, LF, CR and space.
inline bool IsBlank(unsigned char c) { return c == 32 || c == 9 || c == 10 || c == 13; }

// Appends DecodeEntities(s) to out.
void DecodeAppend(std::string_view s, std::string& out);

// True when NormalizeSpaces would change s: a leading blank, a blank other than space,
// or two blanks in a row.
bool NeedsNormalize(std::string_view s);

// Applies NormalizeSpaces to the characters of text from index from on, in place.
void NormalizeInPlace(std::string& text, std::size_t from);

}  // namespace xplic
