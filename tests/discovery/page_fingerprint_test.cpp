// The page fingerprint: the same for pages a reader cannot tell apart, another one as soon
// as the title, the visible text or the links differ.

#include <gtest/gtest.h>

#include <string>

#include "discovery/PageFingerprint.h"
#include "discovery/PageReading.h"

namespace {

// The tests build whole pages from a set of default parts, read the default page and a changed
// one, and compare the two fingerprints. Each page goes through a fresh reading, which fills a
// facts record; the fingerprint is then taken from the title and the combined text and links found
// there. A case states whether the two must be equal or must differ. Two separate tests check the
// visible text collector by itself and the sixteen-byte form of a fingerprint.
TFingerprint FingerprintOf(std::string_view page) {
  TPageReading reading(TCarryMode::PerPage);
  TPageFacts facts;
  reading.Read(page, "text/html", facts);
  return PageFingerprint(facts.Title, facts.TextAndLinks);
}

// The parts of a page; each case changes one of them.
struct TPageParts {
  std::string Title = "Home";
  std::string Style = "p { color: red }";
  std::string Script = "var shown = 1;";
  std::string Comment = "build 17";
  std::string Body = "<p>Hello\n  world</p><a href=\"/a\">A</a> <a href=\"/b\">B</a>";
  std::string Indent;  // between the elements
};

std::string PageOf(const TPageParts& p) {
  const std::string& i = p.Indent;
  return "<html>" + i + "<head>" + i + "<title>" + p.Title + "</title><style>" + p.Style + "</style><script>" +
         p.Script + "</script>" + i + "</head>" + i + "<body><!-- " + p.Comment + " -->\n" + p.Body + i +
         "</body>" + i + "</html>";
}

// A capture-free lambda converts to this plain function pointer, so a case cannot use local
// variables in its change.
TPageParts With(void (*change)(TPageParts&)) {
  TPageParts parts;
  change(parts);
  return parts;
}

struct TPageCase {
  const char* Name;
  TPageParts Parts;
  bool Same;  // a reader sees the same page
};

class Fingerprint : public ::testing::TestWithParam<TPageCase> {};

TEST_P(Fingerprint, ChangesExactlyWhenAReaderSeesAChange) {
  // Equality is worked out first and then compared with Same, so one test body covers both the
  // cases that must match and those that must not.
  const bool same = FingerprintOf(PageOf(TPageParts{})) == FingerprintOf(PageOf(GetParam().Parts));
  EXPECT_EQ(same, GetParam().Same);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Fingerprint,
    ::testing::Values(
        TPageCase{"OtherStyleSheet", With([](TPageParts& p) { p.Style = "p { color: blue }"; }), true},
        TPageCase{"OtherScript", With([](TPageParts& p) { p.Script = "var shown = 2;"; }), true},
        TPageCase{"OtherComment", With([](TPageParts& p) { p.Comment = "build 18"; }), true},
        TPageCase{"ReIndented", With([](TPageParts& p) {
                    p.Indent = "\n    ";
                    // The default page has no blank between the paragraph and the first link,
                    // while this one has a line break there. The blank between elements must
                    // therefore not count as a change of text.
                    p.Body = "<p>Hello world</p>\n  <a href=\"/a\">A</a>\n  <a href=\"/b\">B</a>";
                  }), true},
        TPageCase{"OtherAttributes", With([](TPageParts& p) {
                    p.Body = "<p id=p1>Hello\n  world</p><a class=nav href=\"/a\">A</a> <a href=\"/b\">B</a>";
                  }), true},
        TPageCase{"Title", With([](TPageParts& p) { p.Title = "Start"; }), false},
        TPageCase{"Text", With([](TPageParts& p) {
                    p.Body = "<p>Hello\n  there</p><a href=\"/a\">A</a> <a href=\"/b\">B</a>";
                  }), false},
        TPageCase{"LinkOrder", With([](TPageParts& p) {
                    // Only the two addresses swap places; the texts A and B stay. A fingerprint
                    // that ignored the order of links would miss this.
                    p.Body = "<p>Hello\n  world</p><a href=\"/b\">A</a> <a href=\"/a\">B</a>";
                  }), false},
        TPageCase{"TextAfterStyleSheet", With([](TPageParts& p) { p.Body += "Footer"; }), false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PageFingerprint, TextRunsOutsideStyleSheetsAreCollectedBlanksCollapsed) {
  TkocHttpinterp parser;
  TVisibleTextHandler text;
  text.Attach(parser);
  text.BeginPage();
  // "four" and "five" touch in the source but come out with a blank between them, because the
  // script separates two runs. The &amp; stays as written, so the text is collected without
  // decoding references.
  parser.LoadContent("<p> one\t two </p><style>x{}</style>three &amp; > four<script>no</script>five");
  parser.Execute();
  EXPECT_EQ(text.Text(), "one two three &amp; > four five");
}

TEST(PageFingerprint, BytesFormRoundTrips) {
  const TFingerprint fingerprint{0x0123456789abcdefu, 0xfedcba9876543210u};
  const std::string bytes = FingerprintBytes(fingerprint);
  ASSERT_EQ(bytes.size(), 16u);
  // 0xfe is the top byte of the second number. The other ends are 0x01, 0xef and 0x10, so swapped
  // halves or reversed bytes would show here.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xfeu);
  EXPECT_EQ(ParseFingerprintBytes(bytes), fingerprint);
  EXPECT_FALSE(ParseFingerprintBytes(""));
  EXPECT_FALSE(ParseFingerprintBytes(bytes.substr(1)));
}

}  // namespace
