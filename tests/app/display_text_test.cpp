// Turning crawl bytes into readable text, templates in edit fields, and number fields.
#include <gtest/gtest.h>

#include "app/DisplayText.h"
#include "app/SpinEdit.h"
#include "app/TemplateEdit.h"
#include "output/SitemapWriters.h"

// Each stray byte gives one U+FFFD; the E9 in the fourth case opens a sequence that nothing
// completes.
TEST(DisplayText, ShowsUtf8AndAnythingIllFormedAsReplacementCharacters) {
  struct TCase {
    std::string Bytes;
    std::u16string Expected;
  };
  const TCase cases[] = {
      {"Plain title", u"Plain title"},
      {"Caf\xC3\xA9 \xE2\x80\x94 Start", u"Caf\u00E9 \u2014 Start"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // four bytes
      {"Caf\xE9", u"Caf\uFFFD"},            // not UTF-8: no guess at another set
      {"\x93quoted\x94", u"\uFFFDquoted\uFFFD"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DisplayText(c.Bytes), QString::fromStdU16String(c.Expected)) << c.Bytes;
}

// One space stands for one character, not one byte: CR LF gives two spaces, while the two bytes C2
// 81 form one character and give one.
TEST(DisplayText, LinesShowControlCharactersAsSpaces) {
  EXPECT_EQ(DisplayLine("A\tB\r\nC"), QString("A B  C"));
  EXPECT_EQ(DisplayLine("x\xC2\x81y"), QString("x y"));  // U+0081, a C1 control
}

TEST(TemplateEdit, DefaultTemplatesComeBackByteForByte) {
  for (const char* text : {DefaultPageTemplate, DefaultHeaderTemplate, DefaultEntryTemplate})
    EXPECT_EQ(TemplateBytes(EditorText(text)), std::string(text));
}

TEST(TemplateEdit, EveryLineBreakBecomesCrLfAndAMissingLastBreakStaysMissing) {
  EXPECT_EQ(TemplateBytes("a\nb"), "a\r\nb");
  // CR LF counts as one break and is not doubled; the two LF at the end stay two breaks.
  EXPECT_EQ(TemplateBytes("a\r\nb\rc\n\n"), "a\r\nb\r\nc\r\n\r\n");
  EXPECT_EQ(EditorText("a\r\nb\rc\n"), QString("a\nb\nc\n"));
}

TEST(SpinEdit, TypedTextMeansTheNearestBoundOrTheLowerOne) {
  struct TCase {
    const char* Text;
    int Expected;
  };
  // Numbers out of range go to the nearer bound, 50 to 30 and -7 to 1, even beyond 64 bits. Text
  // that is not wholly an integer gives the lower bound: "3x" means 1, not 3.
  const TCase cases[] = {{"10", 10}, {"50", 30}, {"0", 1}, {"-7", 1}, {"abc", 1}, {"", 1}, {" 12 ", 12},
                         {"99999999999999999999999", 30}, {"1e3", 1}, {"3x", 1}};
  TSpinEdit spin(TSettingRange{1, 30, 10});
  for (const TCase& c : cases) EXPECT_EQ(spin.ValueOfText(c.Text), c.Expected) << c.Text;
}
