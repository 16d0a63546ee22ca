#pragma once
// Character tables of the string toolbox: ISO 8859-1 casing and classification,
// built once and read-only afterwards.

#include <array>
#include <bitset>

using TCharSet = std::bitset<256>;

struct TCharTables {
  std::array<unsigned char, 256> UpperTable{};
  std::array<unsigned char, 256> LowerTable{};
  std::array<bool, 256> CharClassTable{};  // true: an upper-case letter
};

// The tables are computed at compile time (constant initialization), so they are
// valid before any other static object and reading them costs one load.
extern const TCharTables CharTableData;
inline const TCharTables& CharTables() { return CharTableData; }

// Codes 1-47, 58-64, 91-95 and 123-126: controls, space and ASCII punctuation except '`'.
const TCharSet& WordDelimiters();

// A set from the characters of a text, e.g. MakeCharSet(" ,;").
TCharSet MakeCharSet(const char* chars);

inline unsigned char UpperOf(char c) {
  return CharTables().UpperTable[static_cast<unsigned char>(c)];
}
