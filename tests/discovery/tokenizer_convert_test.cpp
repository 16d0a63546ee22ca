// Token conversion (character references, whitespace) and how page bytes become the text.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "discovery/xplic.h"

namespace {

struct TConvertCase {
  std::string Input;
  std::string Expected;
};

class DecodeEntitiesCases : public ::testing::TestWithParam<TConvertCase> {};

TEST_P(DecodeEntitiesCases, Decodes) {
  EXPECT_EQ(DecodeEntities(GetParam().Input), GetParam().Expected) << "input: " << GetParam().Input;
}

INSTANTIATE_TEST_SUITE_P(
    References, DecodeEntitiesCases,
    ::testing::Values(TConvertCase{"", ""}, TConvertCase{"plain text", "plain text"},
                      TConvertCase{"&amp;", "&"}, TConvertCase{"&AMP;", "&AMP;"}, TConvertCase{"&#65;", "A"},
                      TConvertCase{"&#x41;", "A"}, TConvertCase{"&#X41;", "A"}, TConvertCase{"&#321;", "A"},
                      TConvertCase{"&#281;", "\x19"}, TConvertCase{"&#0065;", "A"},
                      TConvertCase{"&#0;", std::string(1, '\0')}, TConvertCase{"&#xZZ;", "&#xZZ;"},
                      TConvertCase{"&#4x;", "&#4x;"}, TConvertCase{"&#;", "&#;"}, TConvertCase{"&#x;", "&#x;"},
                      TConvertCase{"&# 65;", "&# 65;"}, TConvertCase{"&#-65;", "&#-65;"},
                      TConvertCase{"&#99999999999;", "&#99999999999;"}, TConvertCase{"&#xFFFFFF41;", "A"},
                      TConvertCase{"&nbsp;", "\xA0"}, TConvertCase{"&eacute;&Eacute;", "\xE9\xC9"},
                      TConvertCase{"&yuml;&times;&divide;", "\xFF\xD7\xF7"}, TConvertCase{"&quot;&lt;&gt;", "\"<>"},
                      TConvertCase{"&apos;&euro;", "&apos;&euro;"}, TConvertCase{"&amp", "&amp"},
                      TConvertCase{"a & b &lt; c", "a & b < c"}, TConvertCase{"&;", "&;"},
                      TConvertCase{"&&amp;", "&&"}, TConvertCase{"x&amp;y&gt;z", "x&y>z"},
                      TConvertCase{"&amp;lt;", "&lt;"}, TConvertCase{"&#38;amp;", "&amp;"},
                      TConvertCase{"&a;&", "&a;&"}, TConvertCase{"&lt;;", "<;"}, TConvertCase{"a&b;c&lt;", "a&b;c<"},
                      TConvertCase{"&amp ; &lt;", "&amp ; <"}));

TEST(NormalizeSpaces, CollapsesRunsAndDropsLeadingBlanks) {
  const TConvertCase cases[] = {{"", ""},           {" ", ""},           {"\t\r\n a", "a"},   {"a  b", "a b"},
                                {"a\tb", "a b"},    {"a\r\nb", "a b"},   {"a ", "a "},        {"a \t\r\n", "a "},
                                {"  a  b  ", "a b "}, {"a\x0B\x0C" "b", "a\x0B\x0C" "b"}, {"\xA0x", "\xA0x"}};
  for (const auto& c : cases) EXPECT_EQ(NormalizeSpaces(c.Input), c.Expected) << "input: " << c.Input;
}

TEST(ConvertToken, DecodesThenNormalizesAsSwitched) {
  TkocHttpinterp parser;
  EXPECT_EQ(parser.ConvertToken("&#32;x&#9;&#10; y&amp;"), "x y&");
  EXPECT_EQ(parser.ConvertToken("no change"), "no change");
  parser.Translate = false;
  EXPECT_EQ(parser.ConvertToken("&amp;  x"), "&amp; x");
  parser.Translate = true;
  parser.SetTextNormalize(false);
  EXPECT_FALSE(parser.Normalize);
  EXPECT_EQ(parser.ConvertToken("&amp;  x"), "&  x");
  parser.Normalize = true;
  EXPECT_TRUE(parser.TextNormalize());
}

TEST(EntityNames, HoldsTheHundredNamesAtTheirCodes) {
  const auto& names = EntityNames();
  int named = 0;
  for (const auto& name : names) named += name.empty() ? 0 : 1;
  EXPECT_EQ(named, 100);
  EXPECT_EQ(names[34], "quot");
  EXPECT_EQ(names[38], "amp");
  EXPECT_EQ(names[60], "lt");
  EXPECT_EQ(names[62], "gt");
  EXPECT_EQ(names[160], "nbsp");
  EXPECT_EQ(names[173], "shy");
  EXPECT_EQ(names[198], "AElig");
  EXPECT_EQ(names[208], "ETH");
  EXPECT_EQ(names[222], "THORN");
  EXPECT_EQ(names[223], "szlig");
  EXPECT_EQ(names[255], "yuml");
  EXPECT_TRUE(names[39].empty());
  EXPECT_TRUE(names[159].empty());
  // Every name decodes to its own code.
  for (std::size_t code = 0; code < names.size(); ++code) {
    if (names[code].empty()) continue;
    EXPECT_EQ(DecodeEntities("&" + std::string(names[code]) + ";"), std::string(1, static_cast<char>(code)))
        << names[code];
  }
}

TEST(LoadContent, SplitsLinesAtCrLfCrOrLfAndEndsEachWithCrLf) {
  struct TLoadCase {
    std::string Bytes;
    std::string Text;
    TStringList Lines;
  };
  const TLoadCase cases[] = {
      {"", "", {}},
      {"a", "a\r\n", {"a"}},
      {"a\r\n", "a\r\n", {"a"}},
      {"\n", "\r\n", {""}},
      {"a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd\r\n", {"a", "b", "c", "d"}},
      {"a\n\rb", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"\r\r\n\n", "\r\n\r\n\r\n", {"", "", ""}},
      {std::string("a\0b\nc", 5), "a\r\n", {"a"}},
      {std::string("\0abc", 4), "", {}},
      {"x\r\r\r", "x\r\n\r\n\r\n", {"x", "", ""}},
  };
  for (const auto& c : cases) {
    TkocHttpinterp parser;
    parser.LoadContent(c.Bytes);
    EXPECT_EQ(parser.CachedText(), c.Text);
    EXPECT_EQ(parser.Content(), c.Lines);
  }
}

// The plain rule: the text ends at the first NUL, every CR, LF or CR LF becomes CR LF,
// and a last line without a line end gets one.
std::string CrLfText(std::string_view bytes) {
  bytes = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') {
      text += bytes[i];
      continue;
    }
    text += "\r\n";
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  if (!bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n') text += "\r\n";
  return text;
}

TEST(LoadContent, LongLinesAndLineEndsAtEveryPlaceOfABlock) {
  // Lines are copied in blocks of bytes: put each kind of line end at every place around
  // block edges, in one reused parser whose texts grow and shrink from page to page.
  TkocHttpinterp parser;
  const char* ends[] = {"\n", "\r", "\r\n", "\n\r", "\r\r\n", ""};
  for (std::size_t length = 0; length < 70; ++length) {
    for (const char* end : ends) {
      for (const std::size_t tail : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{40}}) {
        const std::string bytes = std::string(length, 'x') + end + std::string(tail, 'y') + end;
        parser.LoadContent(bytes);
        ASSERT_EQ(parser.CachedText(), CrLfText(bytes)) << length << " " << tail;
      }
    }
    const std::string withNul = std::string(length, 'a') + '\0' + std::string(20, 'b');
    parser.LoadContent(withNul);
    ASSERT_EQ(parser.CachedText(), CrLfText(withNul));
  }
  // Loading the cached text itself gives the same text.
  parser.LoadContent(std::string(50, 'z') + "\n" + std::string(30, 'w'));
  const std::string expected = parser.CachedText();
  parser.LoadContent(parser.CachedText());
  EXPECT_EQ(parser.CachedText(), expected);
}

TEST(Content, SettingLinesDropsTheLoadedText) {
  TkocHttpinterp parser;
  std::string tags;
  parser.OnTag = [&](TkocHttpinterp&, std::string_view tag, const TStringList&) { tags += std::string(tag) + ";"; };
  parser.LoadContent("<a>\n<b>");
  parser.Execute();
  parser.SetContent({"<c>", "<d x='1", "2'>"});
  EXPECT_EQ(parser.Content(), (TStringList{"<c>", "<d x='1", "2'>"}));
  EXPECT_EQ(parser.CachedText(), "<c>\r\n<d x='1\r\n2'>\r\n");
  parser.Execute();
  parser.SetContent({});
  parser.Execute();
  EXPECT_EQ(tags, "a;b;c;d;");
  // A line may hold line ends of its own; they are kept as they are.
  parser.SetContent({"a\nb"});
  EXPECT_EQ(parser.CachedText(), "a\nb\r\n");
}

}  // namespace
