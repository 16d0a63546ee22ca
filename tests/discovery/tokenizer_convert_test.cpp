// Token conversion (character references, whitespace) and how page bytes become the text.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "discovery/EntityTable.h"
#include "discovery/xplic.h"
#include "text/Utf8.h"

namespace {

struct TConvertCase {
  std::string Input;
  std::string Expected;
};

class DecodeEntitiesCases : public ::testing::TestWithParam<TConvertCase> {};

TEST_P(DecodeEntitiesCases, Decodes) {
  EXPECT_EQ(DecodeEntities(GetParam().Input), GetParam().Expected) << "input: " << GetParam().Input;
}

// References read as the HTML standard reads them, giving UTF-8.
INSTANTIATE_TEST_SUITE_P(
    References, DecodeEntitiesCases,
    ::testing::Values(
        TConvertCase{"", ""}, TConvertCase{"plain text", "plain text"},
        // numeric, decimal and hexadecimal, with or without ";"
        TConvertCase{"&#65;", "A"}, TConvertCase{"&#x41;", "A"}, TConvertCase{"&#X41;", "A"},
        TConvertCase{"&#0065;", "A"}, TConvertCase{"&#321;", "\xC5\x81"}, TConvertCase{"&#281;", "\xC4\x99"},
        TConvertCase{"&#8212;", "\xE2\x80\x94"}, TConvertCase{"&#x2603;", "\xE2\x98\x83"},
        TConvertCase{"&#x1F600;", "\xF0\x9F\x98\x80"}, TConvertCase{"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        TConvertCase{"&#65", "A"}, TConvertCase{"&#x41x", "Ax"}, TConvertCase{"&#4x;", "\x04x;"},
        // invalid numbers give U+FFFD; 0x80-0x9F are read as Windows-1252
        TConvertCase{"&#0;", "\xEF\xBF\xBD"}, TConvertCase{"&#xD800;", "\xEF\xBF\xBD"},
        TConvertCase{"&#xDFFF;", "\xEF\xBF\xBD"}, TConvertCase{"&#x110000;", "\xEF\xBF\xBD"},
        TConvertCase{"&#99999999999;", "\xEF\xBF\xBD"}, TConvertCase{"&#xFFFFFF41;", "\xEF\xBF\xBD"},
        TConvertCase{"&#128;", "\xE2\x82\xAC"}, TConvertCase{"&#150;", "\xE2\x80\x93"},
        TConvertCase{"&#x81;", "\xC2\x81"},
        // no digits: not a reference
        TConvertCase{"&#xZZ;", "&#xZZ;"}, TConvertCase{"&#;", "&#;"}, TConvertCase{"&#x;", "&#x;"},
        TConvertCase{"&# 65;", "&# 65;"}, TConvertCase{"&#-65;", "&#-65;"},
        // named: the Latin-1 names as before, now in UTF-8, and the rest of the HTML5 table
        TConvertCase{"&amp;", "&"}, TConvertCase{"&nbsp;", "\xC2\xA0"},
        TConvertCase{"&eacute;&Eacute;", "\xC3\xA9\xC3\x89"},
        TConvertCase{"&yuml;&times;&divide;", "\xC3\xBF\xC3\x97\xC3\xB7"}, TConvertCase{"&quot;&lt;&gt;", "\"<>"},
        TConvertCase{"&apos;&euro;", "'\xE2\x82\xAC"},
        TConvertCase{"&mdash;&hellip;&rsquo;", "\xE2\x80\x94\xE2\x80\xA6\xE2\x80\x99"},
        TConvertCase{"&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8"}, TConvertCase{"&AMP;", "&"},
        // without ";": only the legacy names, longest first
        TConvertCase{"&amp", "&"}, TConvertCase{"&eacute", "\xC3\xA9"}, TConvertCase{"&ampx", "&x"},
        TConvertCase{"&notit;", "\xC2\xACit;"}, TConvertCase{"&notin;", "\xE2\x88\x89"},
        TConvertCase{"&mdash", "&mdash"}, TConvertCase{"&amp ; &lt;", "& ; <"},
        // unknown names and lone ampersands stay
        TConvertCase{"&Amp;", "&Amp;"}, TConvertCase{"&foo;", "&foo;"}, TConvertCase{"&;", "&;"},
        TConvertCase{"&a;&", "&a;&"}, TConvertCase{"a & b &lt; c", "a & b < c"}, TConvertCase{"&&amp;", "&&"},
        TConvertCase{"x&amp;y&gt;z", "x&y>z"}, TConvertCase{"&lt;;", "<;"}, TConvertCase{"a&b;c&lt;", "a&b;c<"},
        // one pass: what a reference gives is not read again
        TConvertCase{"&amp;lt;", "&lt;"}, TConvertCase{"&#38;amp;", "&amp;"}));

TEST(DecodeEntities, InAttributeValuesANameWithoutSemicolonBeforeALetterDigitOrEqualsStays) {
  const TConvertCase cases[] = {{"?a=1&copy=2", "?a=1&copy=2"},   {"?a=1&copy;=2", "?a=1\xC2\xA9=2"},
                                {"x&amp", "x&"},                  {"&ampx", "&ampx"},
                                {"&amp y", "& y"},                {"&not1", "&not1"},
                                {"&#65x", "Ax"},                  {"&lt=", "&lt="}};
  for (const auto& c : cases) EXPECT_EQ(DecodeEntities(c.Input, true), c.Expected) << "input: " << c.Input;
}

TEST(DecodeEntities, TheTableHoldsTheHtml5NamesSortedWithWellFormedText) {
  ASSERT_EQ(NamedReferences.size(), 2231u);
  for (std::size_t i = 0; i < NamedReferences.size(); ++i) {
    const TNamedReference& ref = NamedReferences[i];
    if (i > 0) {
      EXPECT_LT(NamedReferences[i - 1].Name, ref.Name);
    }
    EXPECT_TRUE(IsValidUtf8(ref.Utf8)) << ref.Name;
    // Every name decodes to its text, also inside a longer text.
    EXPECT_EQ(DecodeEntities("<&" + std::string(ref.Name) + ">"), "<" + std::string(ref.Utf8) + ">") << ref.Name;
  }
}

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
  // Every name decodes to its own code, in UTF-8.
  for (std::size_t code = 0; code < names.size(); ++code) {
    if (names[code].empty()) continue;
    std::string expected;
    AppendUtf8(expected, static_cast<char32_t>(code));
    EXPECT_EQ(DecodeEntities("&" + std::string(names[code]) + ";"), expected) << names[code];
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
