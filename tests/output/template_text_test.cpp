#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/TemplateText.h"
#include "text/StringLists.h"

namespace {

TEST(RejoinLines, SameAsSplitThenJoin) {
  const std::vector<std::string> cases = {
      "",         "x",          "\r\n",      "\n",          "\r",         "\r\r\n",   "\n\r",
      "a\r\nb",   "a\r\nb\r\n", "a\nb\n\n",  "a\rb\r",      "\r\n\r\n",   "a\n\r\nb", "a\r\r\n\nb",
      "  x  \r\n", std::string("a\0b\r\n", 5)};
  for (const std::string& text : cases) {
    const std::string expected = JoinLines(SplitLines(text));
    EXPECT_EQ(RejoinLines(text), expected) << testing::PrintToString(text);
    // Appended in three pieces cut anywhere, also between the CR and LF of a pair.
    for (std::size_t cut1 = 0; cut1 <= text.size(); ++cut1) {
      for (std::size_t cut2 = cut1; cut2 <= text.size(); ++cut2) {
        TLineJoiner joiner(0);
        joiner.append(text.substr(0, cut1)).append(text.substr(cut1, cut2 - cut1)).append(text.substr(cut2));
        EXPECT_EQ(joiner.Finish(), expected) << testing::PrintToString(text) << " cut at " << cut1 << ", " << cut2;
      }
    }
  }
}

TEST(TemplatePieces, SameAsFillPlaceholder) {
  struct Case {
    std::string placeholder, source, text;
  };
  const std::vector<Case> cases = {
      {"@@@url", "<loc>@@@url</loc>", "http://h/"},
      {"@@@url", "@@@URL@@@Url", "x"},
      {"@@@url", "no placeholder", "x"},
      {"@@@url", "", "x"},
      {"@@@url", "@@@ur", "x"},
      {"@@@url", "@@@@url@@url", "[@@@url]"},  // inserted text is not searched again
      {"aa", "aaaaa", "a"},                    // matches never overlap
      {"@@@url", "@@@url", ""},
  };
  for (const Case& c : cases) {
    const TTemplatePieces pieces(c.placeholder, c.source);
    std::string out = "prefix:";
    pieces.AppendFilled(out, c.text);
    const std::string expected = FillPlaceholder(c.placeholder, c.text, c.source);
    EXPECT_EQ(out, "prefix:" + expected) << c.source;
    EXPECT_EQ(pieces.FilledSize(c.text.size()), expected.size()) << c.source;
  }
}

}  // namespace
