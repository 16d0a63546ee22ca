#pragma once
// The named character references of HTML5: each name as written after "&" (with its ";"
// where the name has one; the legacy names also appear without it) and the text it stands
// for in UTF-8. Sorted by name in byte order, for binary search.

#include <array>
#include <string_view>

struct TNamedReference {
  std::string_view Name;
  std::string_view Utf8;
};

extern const std::array<TNamedReference, 2231> NamedReferences;
