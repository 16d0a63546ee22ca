// Which character set a page is read in, and what the tokenizer then reports.

#include <gtest/gtest.h>

#include <string>

#include "discovery/PageCharset.h"
#include "discovery/PageHandlers.h"
#include "discovery/xplic.h"
#include "text/Utf8.h"

namespace {

// Encoding is the name that the detection returns, which may differ from the label in the page or
// header.
struct TCharsetCase {
  const char* Name;
  std::string Bytes;
  std::string ContentType;
  std::string Encoding;
  TCharsetSource Source;
};

// Each source is asked only when those before it name no known set, so "charset=bogus" in the
// header lets the meta tag decide. Labels are mapped to the set really used: ISO-8859-1 gives
// WINDOWS-1252 and Shift_JIS gives CP932. A meta tag that says UTF-16 gives UTF-8, because a tag
// readable as single bytes cannot be in UTF-16.
TEST(DetectPageCharset, BomThenHeaderThenMetaThenUtf8ThenWindows1252) {
  using S = TCharsetSource;
  // The tag is 21 bytes long, so it starts within the first 1,024 bytes and ends at 1,041, past
  // them. In the table below, 1,000 blanks and the same tag end at 1,021 and count, while the
  // longer iso-8859-15 tag ends at 1,026 and does not.
  const std::string farMeta = std::string(1020, ' ') + "<meta charset=koi8-r>";
  const TCharsetCase cases[] = {
      {"UTF-8 BOM over the header", "\xEF\xBB\xBF<p>", "text/html; charset=windows-1252", "UTF-8", S::ByteOrderMark},
      {"UTF-16BE BOM", "\xFE\xFF\0<", "text/html", "UTF-16BE", S::ByteOrderMark},
      {"UTF-16LE BOM", "\xFF\xFE<\0", "", "UTF-16LE", S::ByteOrderMark},
      {"header", "<meta charset=koi8-r>", "text/html; charset=ISO-8859-1", "WINDOWS-1252", S::Header},
      {"quoted header", "", "text/html;charset=\"Shift_JIS\"", "CP932", S::Header},
      {"unknown header label", "<meta charset=koi8-r>", "text/html; charset=bogus", "KOI8-R", S::Meta},
      {"meta charset", "<html><head><meta charset=\"windows-1251\">", "text/html", "WINDOWS-1251", S::Meta},
      {"meta http-equiv", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=euc-jp\">", "",
       "EUC-JP", S::Meta},
      {"content without http-equiv", "<meta name=x content='text/html; charset=koi8-r'>\xE9", "", "WINDOWS-1252",
       S::Fallback},
      {"first meta that names a set", "<meta charset=bogus><meta charset=iso-8859-2><meta charset=koi8-r>", "",
       "ISO-8859-2", S::Meta},
      {"meta in a comment", "<!-- <meta charset=koi8-r> --><p>\xC3\xA9", "", "UTF-8", S::WellFormedUtf8},
      {"meta-like attribute of another tag", "<p title='<meta charset=koi8-r>'>\xC3\xA9", "", "UTF-8",
       S::WellFormedUtf8},
      {"meta saying UTF-16", "<meta charset=utf-16>", "", "UTF-8", S::Meta},
      {"meta after 1,024 bytes", farMeta + "\xE9", "", "WINDOWS-1252", S::Fallback},
      {"meta inside 1,024 bytes", std::string(1000, ' ') + "<meta charset=koi8-r>", "", "KOI8-R", S::Meta},
      {"meta cut at 1,024 bytes", std::string(1000, ' ') + "<meta charset=iso-8859-15>\xE9", "", "WINDOWS-1252",
       S::Fallback},
      {"well-formed UTF-8", "<title>Caf\xC3\xA9</title>", "text/html", "UTF-8", S::WellFormedUtf8},
      {"pure ASCII", "<title>Cafe</title>", "", "UTF-8", S::WellFormedUtf8},
      {"invalid UTF-8", "<title>Caf\xE9</title>", "text/html", "WINDOWS-1252", S::Fallback},
      {"Windows-1252 bytes 0x80-0x9F", "\x93quoted\x94 \x80", "", "WINDOWS-1252", S::Fallback},
  };
  for (const auto& c : cases) {
    // Whether the bytes are well-formed UTF-8 is worked out by the caller and handed in; it
    // settles the last choice between UTF-8 and WINDOWS-1252.
    const TPageCharset charset = DetectPageCharset(c.Bytes, c.ContentType, IsValidUtf8(c.Bytes));
    EXPECT_EQ(charset.Encoding, c.Encoding) << c.Name;
    EXPECT_EQ(charset.Source, c.Source) << c.Name;
  }
}

// The parameter name must match as a whole, so "charsetx" is passed over and the search goes on to
// the real one. Blanks around "=" are allowed, and the label ends at a semicolon or its closing
// quote. A quote that is never closed gives no label at all.
TEST(CharsetParameter, FindsTheLabelQuotedOrNot) {
  EXPECT_EQ(CharsetParameter("text/html; charset=utf-8"), "utf-8");
  EXPECT_EQ(CharsetParameter("text/html;CHARSET = 'koi8-r' ;x"), "koi8-r");
  EXPECT_EQ(CharsetParameter("text/html; charset=utf-8; q=1"), "utf-8");
  EXPECT_EQ(CharsetParameter("text/html; charsetx; charset=latin1"), "latin1");
  EXPECT_EQ(CharsetParameter("text/html; charset=\"open"), "");
  EXPECT_EQ(CharsetParameter("text/html"), "");
}

// A page read the way page completion reads it, with the handlers wired.
struct TPageRead {
  TkocHttpinterp Parser;
  std::string PageTitle;
  TStringList PageLinkList;
  // Holds on to the title and link list above, which therefore must be declared first.
  TPageHandlers Handlers{PageTitle, PageLinkList};

  TPageRead(std::string_view bytes, std::string_view contentType) {
    Handlers.Attach(Parser);
    Parser.LoadPage(bytes, contentType);
    // Set after loading and before Execute, so a page without a title element keeps this text and
    // one with a title replaces it.
    PageTitle = "Untitled";
    Parser.Execute();
  }
};

// Puts a zero byte after each character, low byte first, which is correct for ASCII input but not
// for bytes above 0x7F.
std::string Utf16Le(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Whatever the source set, titles and links come out in UTF-8: byte 0x80 of a Windows-1252 page
// becomes the three bytes of the euro sign. In a page declared as UTF-8 a bad byte becomes the
// replacement character, and the cut sequence E2 82 becomes one, not two. In an attribute
// "&copy=2" stays as it is, since "=" follows the name, while "&amp;" is decoded.
TEST(LoadPage, ReportsTitlesAndLinksInUtf8WhateverThePageIsIn) {
  const struct {
    const char* Name;
    std::string Bytes;
    std::string ContentType;
    std::string Title;
    std::string Link;
  } cases[] = {
      {"Windows-1252 by fallback", "<title>Caf\xE9 \x80 \x93x\x94 \x97 Start</title><a href='caf\xE9.html'>",
       "text/html", "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x94 Start", "caf\xC3\xA9.html"},
      {"ISO-8859-1 from the header", "<title>\xE9t\xE9 \x80</title><a href=\xFC.html>", "text/html; charset=iso-8859-1",
       "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\xC3\xBC.html"},
      {"KOI8-R from meta", "<meta charset=koi8-r><title>\xF0\xD2\xC9\xD7\xC5\xD4</title><a href=x>", "text/html",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "x"},
      {"Shift_JIS from the header", "<title>\x93\xFA\x96\x7B</title><a href=\"\x93\xFA.html\">",
       "text/html; charset=Shift_JIS", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5.html"},
      {"UTF-8 declared, not well-formed", "<title>a\xE9 b\xE2\x82</title><a href='\xFF'>", "text/html; charset=utf-8",
       "a\xEF\xBF\xBD b\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"references in a Windows-1252 page", "<title>&eacute;\xE9&#8212;&hellip;</title><a href='?a=1&copy=2&amp;b'>",
       "", "\xC3\xA9\xC3\xA9\xE2\x80\x94\xE2\x80\xA6", "?a=1&copy=2&b"},
      {"UTF-16LE with BOM", "\xFF\xFE" + Utf16Le("<title>x</title><a href=y>"), "text/html", "x", "y"},
      {"UTF-8 BOM", "\xEF\xBB\xBF<title>\xC3\xA9</title><a href=z>", "text/html; charset=koi8-r", "\xC3\xA9", "z"},
  };
  for (const auto& c : cases) {
    TPageRead read(c.Bytes, c.ContentType);
    EXPECT_EQ(read.PageTitle, c.Title) << c.Name;
    // Ends the test if the link is missing, because reading element 0 of an empty list is
    // undefined.
    ASSERT_EQ(read.PageLinkList.size(), 1u) << c.Name;
    EXPECT_EQ(read.PageLinkList[0], c.Link) << c.Name;
  }
}

// The mark is removed before the text is read, so the cached text starts with the first letter.
TEST(LoadPage, ABomIsNotText) {
  TPageRead read("\xEF\xBB\xBFHome", "");
  EXPECT_EQ(read.Parser.CachedText(), "Home\r\n");
  // The length of 4 is given because the literal starts with a zero byte, at which a plain C
  // string would end.
  TPageRead utf16("\xFE\xFF" + std::string("\0H\0i", 4), "");
  EXPECT_EQ(utf16.Parser.CachedText(), "Hi\r\n");
}

// LoadContent does no conversion, and the character set of the page loaded before must not linger:
// the same byte E9 that came out as two bytes of UTF-8 now stays a single byte.
TEST(LoadPage, LoadContentAfterwardsTakesTheBytesAsTheyAre) {
  TPageRead read("<title>\xE9</title>", "text/html; charset=windows-1252");
  EXPECT_EQ(read.PageTitle, "\xC3\xA9");
  read.Parser.LoadContent("<title>\xE9</title>");
  // Cleared so that the title of the first reading cannot be taken for the result of the second.
  read.PageTitle.clear();
  read.Parser.Execute();
  EXPECT_EQ(read.PageTitle, "\xE9");
}

}  // namespace
