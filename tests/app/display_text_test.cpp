// Turning crawl bytes into readable text, templates in edit fields, and number fields.
#include <gtest/gtest.h>

#include "app/DisplayText.h"
#include "app/SpinEdit.h"
#include "app/TemplateEdit.h"
#include "output/SitemapWriters.h"

TEST(DisplayText, ValidUtf8IsDecodedAsUtf8AndAnythingElseAsWindows1252) {
  struct TCase {
    std::string Bytes;
    std::u16string Expected;
  };
  const TCase cases[] = {
      {"Plain title", u"Plain title"},
      {"Caf\xC3\xA9 \xE2\x82\xAC", u"Caf\u00E9 \u20AC"},                // UTF-8
      {"Caf\xE9", u"Caf\u00E9"},                                        // Latin-1 letter
      {"\x80 \x85 \x93quoted\x94 \x9F", u"\u20AC \u2026 \u201Cquoted\u201D \u0178"},  // 1252 table
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},      // unassigned bytes
      {"\xC0\xAF", u"\u00C0\u00AF"},                                    // overlong: not UTF-8
      {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},                          // surrogate: not UTF-8
      {"\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},                // above U+10FFFF
      {"ab\xC3", u"ab\u00C3"},                                          // cut sequence
      {"\xF0\x9F\x98\x80", u"\U0001F600"},                              // four bytes
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DisplayText(c.Bytes), QString::fromStdU16String(c.Expected)) << c.Bytes;
}

TEST(DisplayText, LinesShowControlCharactersAsSpaces) {
  EXPECT_EQ(DisplayLine("A\tB\r\nC"), QString("A B  C"));
  EXPECT_EQ(DisplayLine("x\x81y"), QString("x y"));
}

TEST(TemplateEdit, DefaultTemplatesComeBackByteForByte) {
  for (const char* text : {DefaultPageTemplate, DefaultHeaderTemplate, DefaultEntryTemplate})
    EXPECT_EQ(TemplateBytes(EditorText(text)), std::string(text));
}

TEST(TemplateEdit, EveryLineBreakBecomesCrLfAndAMissingLastBreakStaysMissing) {
  EXPECT_EQ(TemplateBytes("a\nb"), "a\r\nb");
  EXPECT_EQ(TemplateBytes("a\r\nb\rc\n\n"), "a\r\nb\r\nc\r\n\r\n");
  EXPECT_EQ(EditorText("a\r\nb\rc\n"), QString("a\nb\nc\n"));
}

TEST(SpinEdit, TypedTextMeansTheNearestBoundOrTheLowerOne) {
  struct TCase {
    const char* Text;
    int Expected;
  };
  const TCase cases[] = {{"10", 10}, {"50", 30}, {"0", 1}, {"-7", 1}, {"abc", 1}, {"", 1}, {" 12 ", 12},
                         {"99999999999999999999999", 30}, {"1e3", 1}, {"3x", 1}};
  TSpinEdit spin(1, 30, 10);
  for (const TCase& c : cases) EXPECT_EQ(spin.ValueOfText(c.Text), c.Expected) << c.Text;
}
