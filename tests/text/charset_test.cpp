// Charset labels and the conversion of bytes to UTF-8.

#include <gtest/gtest.h>

#include <string>

#include "text/Charset.h"
#include "text/Utf8.h"

namespace {

TEST(EncodingForLabel, ReadsLabelsAsBrowsersDo) {
  const struct {
    const char* Label;
    const char* Encoding;
  } cases[] = {
      {"utf-8", "UTF-8"},           {" UTF8\t", "UTF-8"},         {"ISO-8859-1", "WINDOWS-1252"},
      {"us-ascii", "WINDOWS-1252"}, {"latin1", "WINDOWS-1252"},   {"windows-1252", "WINDOWS-1252"},
      {"iso-8859-9", "WINDOWS-1254"}, {"gb2312", "GB18030"},      {"Shift_JIS", "CP932"},
      {"euc-kr", "CP949"},          {"big5", "BIG5-HKSCS"},       {"koi8-r", "KOI8-R"},
      {"utf-16", "UTF-16LE"},       {"x-mac-cyrillic", "MAC-CYRILLIC"}, {"", ""},
      {"bogus", ""},                {"utf-8x", ""},               {"ebcdic-cp-us", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodingForLabel(c.Label), c.Encoding) << c.Label;
}

std::string Decode(std::string_view encoding, std::string_view bytes) {
  TTextDecoder decoder;
  decoder.SetEncoding(encoding);
  std::string out = ">";
  decoder.AppendUtf8(out, bytes);
  return out;
}

TEST(TextDecoder, ConvertsToUtf8AndReplacesWhatDoesNotConvert) {
  const struct {
    const char* Encoding;
    std::string Bytes;
    std::string Utf8;
  } cases[] = {
      {"WINDOWS-1252", "Caf\xE9 \x80 \x93x\x94 \x97", "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x94"},
      {"WINDOWS-1252", "a\x81z", "a\xEF\xBF\xBDz"},  // unassigned in Windows-1252
      {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"CP932", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"CP932", "x\x93", "x\xEF\xBF\xBD"},  // a lead byte cut off at the end
      {"ISO-8859-7", "\xE1\xE2", "\xCE\xB1\xCE\xB2"},
      {"UTF-16LE", std::string("A\0\x3A\xD8", 4), "A\xEF\xBF\xBD\xEF\xBF\xBD"},  // lone surrogate
      {"UTF-8", "ok \xC3\xA9", "ok \xC3\xA9"},
      // UTF-8: each ill-formed part (the longest start of a sequence) gives one U+FFFD
      {"UTF-8", "a\xE2\x82x", "a\xEF\xBF\xBDx"},
      {"UTF-8", "\xF0\x9F\x98", "\xEF\xBF\xBD"},
      {"UTF-8", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"UTF-8", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"UTF-8", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
      {"NO-SUCH-SET", "a\xE9", "a\xEF\xBF\xBD"},  // unknown to iconv: read as UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.Encoding, c.Bytes), ">" + c.Utf8) << c.Encoding << " " << c.Bytes;
}

TEST(TextDecoder, EachPieceStartsInTheInitialShiftState) {
  TTextDecoder decoder;
  decoder.SetEncoding("ISO-2022-JP");
  std::string out;
  decoder.AppendUtf8(out, "\x1B$B");  // switches to JIS X 0208 and ends there
  decoder.AppendUtf8(out, "AB");
  EXPECT_EQ(out, "AB");
  EXPECT_EQ(decoder.Encoding(), "ISO-2022-JP");
}

TEST(TextDecoder, LongInputGrowsTheOutputAsNeeded) {
  // Each byte of a Windows-1252 text may need three bytes of UTF-8.
  const std::string bytes(10000, '\x80');
  const std::string out = Decode("WINDOWS-1252", bytes);
  EXPECT_EQ(out.size(), 1 + 3 * bytes.size());
  EXPECT_TRUE(IsValidUtf8(out));
}

}  // namespace
