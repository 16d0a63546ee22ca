/*
 * Fills the case tables at compile time and builds character sets from code ranges or a text.
 */
#include "text/CharTables.h"

namespace {

// ISO 8859-1: the Latin-1 letters 192-222 pair with 224-254; 215 (multiplication
// sign) and 247 (division sign) are no letters, 223 and 255 have no partner here.
constexpr bool IsLatin1Upper(int c) { return (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 222 && c != 215); }

constexpr TCharTables BuildTables() {
  TCharTables tables;
  for (int c = 0; c < 256; ++c) {
    tables.UpperTable[c] = static_cast<unsigned char>(c);
    tables.LowerTable[c] = static_cast<unsigned char>(c);
  }
  // A second pass, because the identity pass would overwrite the upper-case partner set at a
  // higher code: 'A' (65) sets entry 97.
  for (int c = 0; c < 256; ++c) {
    if (!IsLatin1Upper(c)) continue;
    // Both ranges lie 32 below their small letters: 65 to 97, 192 to 224.
    const int lower = c + 32;
    tables.CharClassTable[c] = true;
    tables.LowerTable[c] = static_cast<unsigned char>(lower);
    tables.UpperTable[lower] = static_cast<unsigned char>(c);
  }
  return tables;
}

// Codes 0 and 127 are left out, as are those from 128 up.
TCharSet BuildWordDelimiters() {
  TCharSet set;
  for (int c = 1; c <= 47; ++c) set.set(c);
  for (int c = 58; c <= 64; ++c) set.set(c);
  for (int c = 91; c <= 95; ++c) set.set(c);
  for (int c = 123; c <= 126; ++c) set.set(c);
  return set;
}

}  // namespace

constinit const TCharTables CharTableData = BuildTables();

const TCharSet& WordDelimiters() {
  static const TCharSet set = BuildWordDelimiters();
  return set;
}

TCharSet MakeCharSet(const char* chars) {
  TCharSet set;
  if (chars == nullptr) return set;
  // Without the cast, a signed char of 128 or more would turn into a huge index and set() would
  // throw. The closing NUL is never in a set.
  for (const char* p = chars; *p != '\0'; ++p) set.set(static_cast<unsigned char>(*p));
  return set;
}
