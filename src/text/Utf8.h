#pragma once
// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.

#include <cstddef>
#include <string>
#include <string_view>

// Length of the well-formed multi-byte UTF-8 sequence at the start of text (2 to 4),
// 0 when text does not start with one (an ASCII byte included).
std::size_t Utf8SequenceLength(std::string_view text);
// True when every byte of text belongs to a well-formed UTF-8 character.
bool IsValidUtf8(std::string_view text);

// The UTF-8 form of a code point (U+FFFD for a surrogate or anything beyond U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);
// Appends text with each ill-formed part (the longest start of a sequence that cannot be
// completed, or a single stray byte) replaced by U+FFFD, as the WHATWG UTF-8 decoder does.
void AppendRepairedUtf8(std::string& out, std::string_view text);

struct TUtf8Check {
  bool Ascii;  // no byte above 0x7F
  bool Valid;  // well-formed UTF-8 (ASCII included)
};
TUtf8Check CheckUtf8(std::string_view text);
// True when no byte of text is above 0x7F.
bool IsAscii(std::string_view text);
