#include <gtest/gtest.h>

#include <string>

#include "discovery/PercentDecode.h"

namespace {

struct DecodeCase {
  std::string Input, Expected;
};

using namespace std::string_literals;

const DecodeCase DecodeCases[] = {
    {"a%20b", "a b"},
    {"%41%62", "Ab"},
    {"%4a", "J"},
    {"%4A", "J"},
    {"%2F", "/"},
    {"%3f", "?"},
    {"a+b", "a+b"},
    // Decoded once: the "%" that an escape gives is not read again.
    {"%2541", "%41"},
    {"%C3%A9", "\xC3\xA9"},
    {"%ff%00x", "\xFF\0x"s},
    // Too close to the end to be an escape.
    {"100%", "100%"},
    {"100%4", "100%4"},
    {"%", "%"},
    {"%%", "%%"},
    // Both characters are consumed; the digits stop at the first non-digit.
    {"%4G1", "\x04" "1"},
    {"%zz!", "\0!"s},
    {"% 41", "\x04" "1"},
    {"%4 1", "\x04" "1"},
    {"%  x", "\0x"s},
    {"%%41", "\0" "1"s},
    {"%%%", "\0"s},
    {"", ""},
};

TEST(PercentDecode, DecodesEscapesInOnePass) {
  for (const DecodeCase& c : DecodeCases) {
    EXPECT_EQ(PercentDecode(c.Input), c.Expected) << "input: " << c.Input;
  }
}

TEST(PercentDecode, KeepsEveryOtherByte) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '%') bytes += static_cast<char>(b);
  }
  EXPECT_EQ(PercentDecode(bytes), bytes);
}

}  // namespace
