// Reading a site map a site publishes: the fixture files of tests/data/sitemaps (XML, text,
// and the hostile ones), gzip and the size bounds; and holding the crawl against it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/Gzip.h"
#include "output/SitemapComparison.h"
#include "output/SitemapReading.h"

namespace {

// A missing fixture gives an empty string, which the parameterised test refuses before reading it
// as a site map.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(VARNHOLT_SOURCE_DIR) + "/tests/data/sitemaps/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct TFixtureCase {
  const char* File;
  TSitemapFileKind Kind;
  std::vector<std::string> Locations;
  const char* Problem;  // a part of the first problem told; empty: none
};

// GoogleTest finds this function by the argument's type and shows the file name for a failed case,
// where it would otherwise print the struct's raw bytes.
void PrintTo(const TFixtureCase& c, std::ostream* out) { *out << c.File; }

class SitemapFixtures : public ::testing::TestWithParam<TFixtureCase> {};

TEST_P(SitemapFixtures, GiveTheirLocationsOrWhyTheyAreRefused) {
  const TFixtureCase& expected = GetParam();
  const std::string bytes = Fixture(expected.File);
  ASSERT_FALSE(bytes.empty());
  // Each fixture is read plain and compressed, and both must give the same result. No flag or file
  // name is passed, so the reader has to recognise gzip from the bytes.
  for (const bool gzipped : {false, true}) {
    SCOPED_TRACE(gzipped ? "gzip" : "plain");
    const TSitemapFile file = ReadSitemapFile(gzipped ? *GzipBytes(bytes) : bytes);
    EXPECT_EQ(file.Kind, expected.Kind);
    EXPECT_EQ(file.Locations, expected.Locations);
    if (*expected.Problem == '\0') {
      EXPECT_TRUE(file.Problems.empty()) << file.Problems.front();
    } else {
      ASSERT_FALSE(file.Problems.empty());
      // Just the first problem is compared, and only in part, so the rest of a message may change
      // freely.
      EXPECT_NE(file.Problems.front().find(expected.Problem), std::string::npos) << file.Problems.front();
    }
  }
}

const char* const DtdRefused = "document type declaration (DTD)";

// A problem does not always mean refusal: list.txt keeps its three URLs and reports the one line
// left out. The refused files give no locations at all, even where some could have been read
// before the error.
INSTANTIATE_TEST_SUITE_P(
    Files, SitemapFixtures,
    ::testing::Values(
        // BOM, declaration, comment, namespaces, blanks around the loc, references, CDATA,
        // an attribute holding '>', an image loc that is not a page, an empty loc.
        TFixtureCase{"urlset.xml",
                     TSitemapFileKind::UrlSet,
                     {"https://example.com/a?x=1&y=2", "https://example.com/b", "https://example.com/caf\xC3\xA9",
                      "https://example.com/d"},
                     ""},
        TFixtureCase{"prefixed.xml", TSitemapFileKind::UrlSet, {"https://example.com/p"}, ""},
        TFixtureCase{"index.xml",
                     TSitemapFileKind::Index,
                     {"https://example.com/part-1.xml", "https://example.com/part-2.xml.gz"},
                     ""},
        TFixtureCase{"list.txt",
                     TSitemapFileKind::Text,
                     {"https://example.com/one", "https://example.com/two", "https://example.com/three"},
                     "1 line that is no http or https URL left out (the first: line 4)"},
        TFixtureCase{"html-page.html", TSitemapFileKind::Refused, {}, "not a site map: an HTML page"},
        TFixtureCase{"not-a-sitemap.xml", TSitemapFileKind::Refused, {}, "not a site map: its root element is <rss>"},
        TFixtureCase{"json.txt", TSitemapFileKind::Refused, {}, "not a site map: neither XML nor a list of URLs"},
        // Entities are never expanded, and an external one is never fetched: the file is refused.
        TFixtureCase{"laughs.xml", TSitemapFileKind::Refused, {}, DtdRefused},
        TFixtureCase{"external-entity.xml", TSitemapFileKind::Refused, {}, DtdRefused},
        TFixtureCase{"undeclared-entity.xml", TSitemapFileKind::Refused, {}, "no entity is declared"},
        TFixtureCase{"bare-ampersand.xml", TSitemapFileKind::Refused, {}, "not well-formed XML at byte"},
        TFixtureCase{"unclosed.xml", TSitemapFileKind::Refused, {}, "the element <urlset> is not closed"},
        TFixtureCase{"mismatched.xml", TSitemapFileKind::Refused, {}, "the end tag </url> closes no open element"},
        TFixtureCase{"two-roots.xml", TSitemapFileKind::Refused, {}, "a second root element"},
        TFixtureCase{"deep.xml", TSitemapFileKind::Refused, {}, "elements nested deeper than 32"}));

TEST(SitemapReading, BinaryDataIsNoTextSitemap) {
  // The length is given because of the NUL inside: 21 bytes of URL, a line feed, and three control
  // bytes make 25. A valid first line does not save the file.
  const TSitemapFile file = ReadSitemapFile(std::string("https://example.com/a\n\0\x01\x02", 25));
  EXPECT_EQ(file.Kind, TSitemapFileKind::Refused);
  ASSERT_FALSE(file.Problems.empty());
  EXPECT_NE(file.Problems.front().find("binary data"), std::string::npos);
}

TEST(SitemapReading, AGzipBombIsStoppedAtTheCap) {
  // 60 MiB of blanks inside a urlset compress to some 60 KB.
  const std::string inflated = "<urlset>" + std::string(60u << 20, ' ') + "</urlset>";
  const std::string bomb = *GzipBytes(inflated);
  // The compressed data is under 1 MiB, so the file cannot be refused for its own size; the
  // refusal has to come while inflating.
  ASSERT_LT(bomb.size(), 1u << 20);
  const TSitemapFile file = ReadSitemapFile(bomb);
  EXPECT_EQ(file.Kind, TSitemapFileKind::Refused);
  ASSERT_FALSE(file.Problems.empty());
  EXPECT_NE(file.Problems.front().find("inflating stopped there"), std::string::npos);

  // The same data with a cap of 1 MiB set by the caller. Going over it gives no partial bytes, so
  // a cut-off result cannot be mistaken for a complete one.
  const TInflated stopped = InflateGzip(bomb, 1u << 20);
  EXPECT_EQ(stopped.Result, TInflateResult::TooLarge);
  EXPECT_TRUE(stopped.Bytes.empty());
}

TEST(SitemapReading, DamagedGzipAndTooLargeFilesAreRefused) {
  std::string damaged = *GzipBytes(Fixture("urlset.xml"));
  // Half of the data is cut off, so the stream ends before its closing checksum.
  damaged.resize(damaged.size() / 2);
  TSitemapFile file = ReadSitemapFile(damaged);
  EXPECT_EQ(file.Kind, TSitemapFileKind::Refused);
  EXPECT_NE(file.Problems.front().find("damaged gzip data"), std::string::npos);

  // One byte more than allowed, and not compressed, so this is the bound on the file itself and
  // not the one on inflating.
  file = ReadSitemapFile(std::string(MaxSitemapFileBytes + 1, ' '));
  EXPECT_EQ(file.Kind, TSitemapFileKind::Refused);
  EXPECT_NE(file.Problems.front().find("larger than 52428800 bytes"), std::string::npos);
}

TEST(SitemapReading, LeavesOutUrlsBeyondTheProtocolsLimitsAndSaysSo) {
  std::string xml = "<urlset>";
  // Two entries more than the limit, so exactly two have to be reported as left out.
  for (std::size_t i = 0; i < MaxSitemapFileUrls + 2; ++i) xml += "<url><loc>https://e.com/" + std::to_string(i) + "</loc></url>";
  xml += "<url><loc>https://e.com/" + std::string(MaxSitemapUrlBytes, 'x') + "</loc></url></urlset>";
  const TSitemapFile file = ReadSitemapFile(xml);
  EXPECT_EQ(file.Kind, TSitemapFileKind::UrlSet);
  EXPECT_EQ(file.Locations.size(), MaxSitemapFileUrls);
  // The overlong URL is counted on its own and is not among the 2 left out for number.
  ASSERT_EQ(file.Problems.size(), 2u);
  EXPECT_EQ(file.Problems[0], "more than 50000 URLs: 2 left out");
  EXPECT_EQ(file.Problems[1], "1 URL longer than 4096 bytes left out");
}

// A small finished crawl: three listed pages, and a fourth URL that was visited but not listed.
// Tests compare published URLs with it.
class SitemapComparisonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* url : {"https://e.com/", "https://e.com/a", "https://e.com/b, \"quoted\""}) {
      Rows.push_back({std::string("Title of ") + url, url, std::nullopt});
      Listed.Add(url);
      Visited.Add(url);
    }
    // Visited but not in Listed or Rows, which is what lets a comparison tell "requested, but not
    // listed" from "not reached".
    Visited.Add("https://e.com/gone");
  }
  // The listing points to the fixture's Rows, so it must not be used after the test.
  TCrawlListing Crawl() const { return {&Rows, Listed, Visited, "https://e.com/", TLetterCase::Exact}; }

  TResultRows Rows;
  TSortedStringList Listed{TLetterCase::Exact}, Visited{TLetterCase::Exact};
};

TEST_F(SitemapComparisonTest, FindsBothDifferencesAndLeavesOtherHostsOut) {
  // "orphan" stands twice and must be reported once. The last two kinds differ from the crawl's
  // start address in scheme or in host, so they are set aside as not comparable.
  const std::vector<std::string> published = {"https://e.com/",          "https://e.com/gone",
                                              "https://e.com/orphan",    "http://e.com/a",
                                              "https://cdn.e.com/x",     "https://e.com/orphan"};
  const TSitemapComparison comparison = CompareWithPublishedSitemap(published, Crawl());
  ASSERT_EQ(comparison.NotCrawled.size(), 2u);
  EXPECT_EQ(comparison.NotCrawled[0].Url, "https://e.com/gone");
  EXPECT_TRUE(comparison.NotCrawled[0].Requested);
  EXPECT_EQ(comparison.NotCrawled[1].Url, "https://e.com/orphan");
  EXPECT_FALSE(comparison.NotCrawled[1].Requested);
  EXPECT_EQ(comparison.NotInSitemap, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(comparison.NotComparable, 2u);
  EXPECT_EQ(comparison.NotComparableExamples, (std::vector<std::string>{"http://e.com/a", "https://cdn.e.com/x"}));
  EXPECT_EQ(ComparisonSummaryText(comparison),
            "2 in the published site map not found by the crawl, 2 listed pages missing from it");
  // The Requested flag decides the second column: "not listed" for a URL the crawl had visited,
  // "not reached" for one it had not.
  EXPECT_EQ(NotCrawledCsv(comparison), "url,crawl\r\nhttps://e.com/gone,not listed\r\nhttps://e.com/orphan,not reached\r\n");
  // A field with a comma or a quote is put in quotes and its own quotes are doubled; the other
  // fields stay bare.
  EXPECT_EQ(NotInSitemapCsv(comparison, Rows),
            "url,title\r\nhttps://e.com/a,Title of https://e.com/a\r\n"
            "\"https://e.com/b, \"\"quoted\"\"\",\"Title of https://e.com/b, \"\"quoted\"\"\"\r\n");
}

TEST_F(SitemapComparisonTest, FollowsTheCrawlsLetterCase) {
  // New lists are needed because those of the fixture compare letter case exactly. Here the
  // published "/A" then matches the listed "/a", so row 2 is the only one missing.
  TSortedStringList listed(TLetterCase::Ignored), visited(TLetterCase::Ignored);
  for (std::size_t i = 0; i < Rows.size(); ++i) listed.Add(Rows.Url(i));
  const TCrawlListing crawl{&Rows, listed, visited, "https://e.com/", TLetterCase::Ignored};
  const TSitemapComparison comparison = CompareWithPublishedSitemap({"https://e.com/A", "https://e.com/"}, crawl);
  EXPECT_TRUE(comparison.NotCrawled.empty());
  EXPECT_EQ(comparison.NotInSitemap, (std::vector<std::size_t>{2}));
}

TEST(SitemapComparisonFiles, AreNamedAfterTheStemBesideTheFile) {
  // A final ".gz" goes first and then one more extension, in either letter case. A dot in a folder
  // name or at the start of the file name does not begin an extension.
  const std::pair<const char*, const char*> cases[] = {
      {"out/map.xml", "out/map-not-crawled.csv"},
      {"out/map.xml.gz", "out/map-not-crawled.csv"},
      {"/tmp/audit.CSV.GZ", "/tmp/audit-not-crawled.csv"},
      {"report", "report-not-crawled.csv"},
      {"dir.v2/.hidden", "dir.v2/.hidden-not-crawled.csv"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ComparisonListPath(path, "-not-crawled.csv"), expected) << path;
}

}  // namespace
