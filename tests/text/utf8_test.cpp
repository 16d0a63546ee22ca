/*
 * Checks the UTF-8 validation on the sequence at the front of a text and on whole texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/Utf8.h"

// Only the first sequence is measured, so "\xC3\xA9x" gives 2. Zero stands for empty as well as
// ill-formed input, so a loop that advances by the result must stop there.
TEST(Utf8, SequenceLengthAcceptsOnlyWellFormedSequences) {
  const struct {
    std::string Bytes;
    std::size_t Length;
  } cases[] = {
      {"", 0},         {"a", 0},           {"\xC3\xA9x", 2},          {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80", 4},             {"\xC3", 0},               {"\xC0\xAF", 0},  // overlong
      {"\xE0\x80\xAF", 0},                 {"\xED\xA0\x80", 0},       // surrogate
      {"\xF4\x90\x80\x80", 0},             {"\xE9t", 0},              {"\x80", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8SequenceLength(c.Bytes), c.Length) << c.Bytes;
}

TEST(Utf8, WholeTexts) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("Caf\xC3\xA9 \xE2\x80\x94 ok"));
  EXPECT_FALSE(IsValidUtf8("Caf\xE9"));
  // \xE2 announces three bytes, but the text ends after two.
  EXPECT_FALSE(IsValidUtf8("ends in a lead \xE2\x82"));
}
