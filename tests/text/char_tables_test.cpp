/*
 * Compares the case tables with ranges written out by hand over all 256 codes, and checks the
 * character sets built from strings. Codes above 127 are read as Latin-1, where case partners lie
 * 32 apart just as in ASCII.
 */
#include "text/CharTables.h"

#include <gtest/gtest.h>

TEST(CharTables, Latin1CasingPairsLettersOnly) {
  const TCharTables& t = CharTables();
  for (int c = 0; c < 256; ++c) {
    const bool asciiUpper = c >= 'A' && c <= 'Z';
    const bool asciiLower = c >= 'a' && c <= 'z';
    // 215 and 247 are the multiplication and division signs: they lie 32 apart inside the letter
    // ranges but are no case pair.
    const bool latinUpper = c >= 192 && c <= 222 && c != 215;
    const bool latinLower = c >= 224 && c <= 254 && c != 247;
    SCOPED_TRACE(c);
    EXPECT_EQ(t.CharClassTable[c], asciiUpper || latinUpper);
    EXPECT_EQ(t.UpperTable[c], (asciiLower || latinLower) ? c - 32 : c);
    EXPECT_EQ(t.LowerTable[c], (asciiUpper || latinUpper) ? c + 32 : c);
  }
}

TEST(CharTables, SignsAndUnpairedLettersStay) {
  const TCharTables& t = CharTables();
  // 223 and 255 also lie 32 apart, so a plain offset rule would wrongly pair them.
  for (int c : {215, 247, 223, 255, 181, int{'`'}, int{'@'}, int{'['}, int{'{'}, 0, 127}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(t.UpperTable[c], c);
    EXPECT_EQ(t.LowerTable[c], c);
    EXPECT_FALSE(t.CharClassTable[c]);
  }
  // Where char is signed, '\xE9' is negative, so the lookup has to go through an unsigned index.
  EXPECT_EQ(UpperOf('\xE9'), 0xC9);
}

TEST(CharTables, WordDelimitersAreControlsSpaceAndPunctuationButGrave) {
  const TCharSet& set = WordDelimiters();
  for (int c = 0; c < 256; ++c) {
    const bool expected = (c >= 1 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 95) ||
                          (c >= 123 && c <= 126);
    EXPECT_EQ(set[c], expected) << c;
  }
}

TEST(CharTables, MakeCharSetTakesEachCharacter) {
  const TCharSet set = MakeCharSet(" ,;\xFF");
  EXPECT_EQ(set.count(), 4u);
  EXPECT_TRUE(set[' '] && set[','] && set[';'] && set[0xFF]);
  EXPECT_TRUE(MakeCharSet("").none());
  EXPECT_TRUE(MakeCharSet(nullptr).none());
}
