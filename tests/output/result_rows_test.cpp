#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/ResultRows.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareRowText, OrdersByFoldedBytes) {
  struct Case {
    std::string a, b;
    int expected;
  };
  const std::vector<Case> cases = {
      {"", "", 0},
      {"abc", "ABC", 0},                 // small ASCII letters fold to capitals
      {"a", "B", -1},
      {"B", "_", -1},                    // capitals sort before '_' ...
      {"a", "_", -1},                    // ... and so do folded small letters
      {"[", "z", 1},
      {"", "a", -1},                     // a prefix comes first
      {"http://x/a", "http://x/a/b", -1},
      {"abc", "ab", 1},
      {"\xE9", "\xC9", 1},               // Latin-1 letters are not folded: 0xE9 > 0xC9
      {"\x80", "z", 1},                  // bytes >= 128 compare unsigned, after ASCII
      {"\xFF", "\x80", 1},
      {"!", "0", -1},
      {"9", "A", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareRowText(c.a, c.b)), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(Sign(CompareRowText(c.b, c.a)), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

std::vector<std::string> Titles(const TResultRows& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.Title);
  return out;
}

std::vector<std::string> Urls(const TResultRows& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.Url);
  return out;
}

TEST(SortRows, ByTitleAscendingAndStable) {
  TResultRows rows = {{"_x", "u1"}, {"B", "u2"}, {"a", "u3"}, {"Same", "u4"}, {"same", "u5"}, {"Same", "u6"}};
  SortRows(rows, TSortOrder::Title);
  EXPECT_EQ(Titles(rows), (std::vector<std::string>{"a", "B", "Same", "same", "Same", "_x"}));
  // Equal keys keep arrival order.
  EXPECT_EQ(Urls(rows), (std::vector<std::string>{"u3", "u2", "u4", "u5", "u6", "u1"}));
  // A second sort on the same column does not toggle to descending.
  SortRows(rows, TSortOrder::Title);
  EXPECT_EQ(Urls(rows), (std::vector<std::string>{"u3", "u2", "u4", "u5", "u6", "u1"}));
}

TEST(SortRows, Utf8TitlesInCodePointOrderWithAsciiLettersFolded) {
  // UTF-8 byte order is code point order: U+FB01 ("fi" ligature) before U+1F600, though in
  // UTF-16 the emoji's surrogates (0xD83D) would come first. Only a-z fold.
  TResultRows rows = {{"\xF0\x9F\x98\x80 Party", "u1"}, {"\xEF\xAC\x81le", "u2"},    {"\xE4\xB8\xAD\xE6\x96\x87", "u3"},
                      {"\xC3\xA9t\xC3\xA9", "u4"},       {"\xC3\x89t\xC3\xA9", "u5"}, {"zebra", "u6"},
                      {"Apple", "u7"},                 {"\xCE\xB1\xCE\xB2", "u8"}};
  SortRows(rows, TSortOrder::Title);
  // Apple, zebra, Ét\u00E9 (U+00C9), \u00E9t\u00E9 (U+00E9), \u03B1\u03B2, \u4E2D\u6587, \uFB01le, \U0001F600
  EXPECT_EQ(Urls(rows), (std::vector<std::string>{"u7", "u6", "u5", "u4", "u8", "u3", "u2", "u1"}));
}

TEST(SortRows, ByUrlPutsShorterPathFirst) {
  TResultRows rows = {{"t1", "http://h/dir/page"}, {"t2", "http://h/dir"}, {"t3", "http://h/DIR/a"},
                      {"t4", "http://h/\xC3\xA9"}, {"t5", "http://h/"}};
  SortRows(rows, TSortOrder::Url);
  EXPECT_EQ(Urls(rows), (std::vector<std::string>{"http://h/", "http://h/dir", "http://h/DIR/a",
                                                  "http://h/dir/page", "http://h/\xC3\xA9"}));
  EXPECT_EQ(Titles(rows), (std::vector<std::string>{"t5", "t2", "t3", "t1", "t4"}));
}

TEST(SortRows, AgreesWithCompareOnSharedPrefixes) {
  // Keys that share long beginnings and differ in case, at the eighth byte and beyond, by
  // length or by bytes >= 128; the title holds the arrival index to check stability.
  const std::string alphabet = "aAbB_\x80\xE9z/0";
  TResultRows rows;
  std::uint32_t seed = 7;
  for (int i = 0; i < 3000; ++i) {
    std::string url = "https://www.example.com/";
    seed = seed * 1103515245u + 12345u;
    const int extra = static_cast<int>((seed >> 16) % 14);
    for (int k = 0; k < extra; ++k) {
      seed = seed * 1103515245u + 12345u;
      url += alphabet[(seed >> 16) % alphabet.size()];
    }
    rows.push_back({std::to_string(i), url});
  }
  SortRows(rows, TSortOrder::Url);
  ASSERT_EQ(rows.size(), 3000u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const int order = CompareRowText(rows[i - 1].Url, rows[i].Url);
    ASSERT_LE(order, 0) << rows[i - 1].Url << " before " << rows[i].Url;
    if (order == 0) {
      ASSERT_LT(std::stoi(rows[i - 1].Title), std::stoi(rows[i].Title));
    }
  }
  TResultRows none;
  SortRows(none, TSortOrder::Title);
  TResultRows same = {{"x", "1"}, {"X", "2"}};
  SortRows(same, TSortOrder::Title);
  EXPECT_EQ(Urls(same), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
