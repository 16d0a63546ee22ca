#pragma once
// Character tables of the string toolbox: ISO 8859-1 casing and classification,
// built once at program start and read-only afterwards.

#include <array>
#include <bitset>

using TCharSet = std::bitset<256>;

struct TCharTables {
  std::array<unsigned char, 256> UpperTable{};
  std::array<unsigned char, 256> LowerTable{};
  std::array<bool, 256> CharClassTable{};  // true: an upper-case letter
};

// The tables, built on first use (program entry calls it first so nothing waits later).
const TCharTables& CharTables();

// Codes 1-47, 58-64, 91-95 and 123-126: controls, space and ASCII punctuation except '`'.
const TCharSet& WordDelimiters();

// A set from the characters of a text, e.g. MakeCharSet(" ,;").
TCharSet MakeCharSet(const char* chars);

inline unsigned char UpperOf(char c) {
  return CharTables().UpperTable[static_cast<unsigned char>(c)];
}
