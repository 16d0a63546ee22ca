#pragma once
// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.

#include <cstddef>
#include <string_view>

// Length of the well-formed multi-byte UTF-8 sequence at the start of text (2 to 4),
// 0 when text does not start with one (an ASCII byte included).
std::size_t Utf8SequenceLength(std::string_view text);
// True when every byte of text belongs to a well-formed UTF-8 character.
bool IsValidUtf8(std::string_view text);
