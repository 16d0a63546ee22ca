// The page fingerprint: the same for pages a reader cannot tell apart, another one as soon
// as the title, the visible text or the links differ.

#include <gtest/gtest.h>

#include <string>

#include "discovery/PageFingerprint.h"
#include "discovery/PageReading.h"

namespace {

TFingerprint FingerprintOf(std::string_view page) {
  TPageReading reading(TCarryMode::PerPage);
  TPageFacts facts;
  reading.Read(page, "text/html", facts);
  return PageFingerprint(facts.Title, facts.TextAndLinks);
}

constexpr const char* Page =
    "<html><head><title>Home</title><style>p { color: red }</style>"
    "<script>var shown = 1;</script></head><body><!-- build 17 -->\n"
    "<p>Hello\n  world</p><a href=\"/a\">A</a> <a href=\"/b\">B</a></body></html>";

struct TSameCase {
  const char* Name;
  const char* Other;
};

class SameFingerprint : public ::testing::TestWithParam<TSameCase> {};

TEST_P(SameFingerprint, ForWhatAReaderDoesNotSee) { EXPECT_EQ(FingerprintOf(Page), FingerprintOf(GetParam().Other)); }

INSTANTIATE_TEST_SUITE_P(
    Pages, SameFingerprint,
    ::testing::Values(
        TSameCase{"OtherStyleSheet",
                  "<html><head><title>Home</title><style>p { color: blue }</style>"
                  "<script>var shown = 1;</script></head><body><!-- build 17 -->\n"
                  "<p>Hello\n  world</p><a href=\"/a\">A</a> <a href=\"/b\">B</a></body></html>"},
        TSameCase{"OtherScriptAndComment",
                  "<html><head><title>Home</title><style>p { color: red }</style>"
                  "<script>var shown = 2;</script></head><body><!-- build 18 -->\n"
                  "<p>Hello\n  world</p><a href=\"/a\">A</a> <a href=\"/b\">B</a></body></html>"},
        TSameCase{"ReIndented",
                  "<html>\n  <head>\n    <title>Home</title><style>p { color: red }</style>"
                  "<script>var shown = 1;</script>\n  </head>\n  <body><!-- build 17 -->\n"
                  "    <p>Hello world</p>\n    <a href=\"/a\">A</a>\n    <a href=\"/b\">B</a>\n  </body>\n</html>\n"},
        TSameCase{"OtherAttributes",
                  "<html><head><title>Home</title><style>p { color: red }</style>"
                  "<script>var shown = 1;</script></head><body class=x><!-- build 17 -->\n"
                  "<p id=p1>Hello\n  world</p><a class=nav href=\"/a\">A</a> <a href=\"/b\">B</a></body></html>"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TChangeCase {
  const char* Name;
  const char* Other;
};

class OtherFingerprint : public ::testing::TestWithParam<TChangeCase> {};

TEST_P(OtherFingerprint, WhenTheReaderSeesAChange) { EXPECT_NE(FingerprintOf(Page), FingerprintOf(GetParam().Other)); }

INSTANTIATE_TEST_SUITE_P(
    Pages, OtherFingerprint,
    ::testing::Values(
        TChangeCase{"Title",
                    "<html><head><title>Start</title><style>p { color: red }</style>"
                    "<script>var shown = 1;</script></head><body><!-- build 17 -->\n"
                    "<p>Hello\n  world</p><a href=\"/a\">A</a> <a href=\"/b\">B</a></body></html>"},
        TChangeCase{"Text",
                    "<html><head><title>Home</title><style>p { color: red }</style>"
                    "<script>var shown = 1;</script></head><body><!-- build 17 -->\n"
                    "<p>Hello\n  there</p><a href=\"/a\">A</a> <a href=\"/b\">B</a></body></html>"},
        TChangeCase{"LinkOrder",
                    "<html><head><title>Home</title><style>p { color: red }</style>"
                    "<script>var shown = 1;</script></head><body><!-- build 17 -->\n"
                    "<p>Hello\n  world</p><a href=\"/b\">A</a> <a href=\"/a\">B</a></body></html>"},
        TChangeCase{"TextAfterStyleSheet",
                    "<html><head><title>Home</title><style>p { color: red }</style>"
                    "<script>var shown = 1;</script></head><body><!-- build 17 -->\n"
                    "<p>Hello\n  world</p><a href=\"/a\">A</a> <a href=\"/b\">B</a>Footer</body></html>"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PageFingerprint, TextRunsOutsideStyleSheetsAreCollectedBlanksCollapsed) {
  TkocHttpinterp parser;
  TVisibleTextHandler text;
  text.Attach(parser);
  text.BeginPage();
  parser.LoadContent("<p> one\t two </p><style>x{}</style>three &amp; > four<script>no</script>five");
  parser.Execute();
  EXPECT_EQ(text.Text(), "one two three &amp; > four five");
}

TEST(PageFingerprint, BytesFormRoundTrips) {
  const TFingerprint fingerprint{0x0123456789abcdefu, 0xfedcba9876543210u};
  const std::string bytes = FingerprintBytes(fingerprint);
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xfeu);
  EXPECT_EQ(ParseFingerprintBytes(bytes), fingerprint);
  EXPECT_FALSE(ParseFingerprintBytes(""));
  EXPECT_FALSE(ParseFingerprintBytes(bytes.substr(1)));
}

}  // namespace
