/*
 * Tests the extra data a site map can carry for each page: links to its language versions and its
 * images. TSitemapExtras holds both by page URL, with a switch for each kind.
 * SettleLanguageVersions first reduces the named versions to those that confirm each other and
 * returns a line for each problem; BuildXmlSitemap and BuildXmlSitemapSet then write what is left
 * into the entries. The tests follow that order, from single language codes through whole sets to
 * the finished XML, which xmllint checks against a schema where it is installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "output/HreflangSets.h"
#include "output/PageExtras.h"
#include "output/SitemapSet.h"
#include "output/SitemapWriters.h"

namespace {

// A code is a language, then an optional script, then an optional region, in that order and in
// either letter case; "x-default" stands apart.
TEST(HreflangCode, LanguagesScriptsRegionsAndDefault) {
  for (const char* good : {"en", "de-AT", "DE-at", "zh-Hant", "zh-Hant-TW", "pt-BR", "x-default", "X-Default"})
    EXPECT_TRUE(IsHreflangCode(good)) << good;
  // Shape alone is not enough: "en-UK" and "xx" look right but are not assigned codes, the region
  // of the United Kingdom being GB. "de-AT-Latn" has its parts in the wrong order, and a numeric
  // region as in "es-419" is refused too.
  for (const char* bad : {"", "english", "en-UK", "xx", "en-", "-en", "en-Latn-GB-x", "e", "en_GB", "zh-Hant-XX",
                          "es-419", "de-AT-Latn", "en GB"})
    EXPECT_FALSE(IsHreflangCode(bad)) << bad;
}

const std::string Site = "http://site.test/";
std::string Page(const std::string& lang, int n) { return Site + lang + "/" + std::to_string(n) + ".html"; }

// Three language versions of ten pages, each naming all three and x-default (the English
// one); /de/3 does not name /fr/3 back, /fr/5 gives its own code as "fr-XX".
TSitemapExtras TenPagesInThreeLanguages() {
  TSitemapExtras extras;
  extras.ListsAlternates = true;
  for (int n = 0; n < 10; ++n) {
    for (const std::string lang : {"en", "de", "fr"}) {
      // The first use of a URL as key creates its entry, which makes 30 pages in all.
      TPageExtras& page = extras.Pages[Page(lang, n)];
      for (const std::string other : {"en", "de", "fr"}) {
        // Drops one direction only: /fr/3 still names /de/3, so that single link is left without
        // an answer.
        if (lang == "de" && other == "fr" && n == 3) continue;
        page.Alternates.push_back({other == "fr" && n == 5 ? "fr-XX" : other, Page(other, n)});
      }
      // The English page is named a second time under another code, so one URL may stand twice in
      // a list.
      page.Alternates.push_back({"x-default", Page("en", n)});
    }
  }
  return extras;
}

// The common end of several expected messages, kept in one place so they stay alike.
const std::string NotBack = "but that page does not name it back; left out";

TEST(HreflangSets, EveryPageListsTheConfirmedVersionsOfItsSet) {
  TSitemapExtras extras = TenPagesInThreeLanguages();
  const std::vector<std::string> problems = SettleLanguageVersions(extras);
  // The settled list is ordered by code, de before en, although the pages were filled with en
  // first. The comparison below depends on that order.
  const auto all = [](int n) {
    return std::vector<THreflangLink>{
        {"de", Page("de", n)}, {"en", Page("en", n)}, {"fr", Page("fr", n)}, {"x-default", Page("en", n)}};
  };
  for (int n = 0; n < 10; ++n) {
    std::vector<THreflangLink> expected = all(n);
    // /fr/3 names /de/3, which does not name it back: that pair is out, but /fr/3 and /en/3
    // confirm each other, so the set still holds all three, joined through the English page.
    // "fr-XX" is no code: no page names /fr/5 with a good one, so it is in no set.
    if (n == 5) expected.erase(expected.begin() + 2);
    // For n = 5 the German and English pages keep de, en and x-default, while /fr/5 ends with an
    // empty list. For n = 3 even /de/3 lists the French page, which it did not name itself.
    for (const std::string lang : {"en", "de", "fr"})
      EXPECT_EQ(extras.Pages[Page(lang, n)].Alternates,
                lang == "fr" && n == 5 ? std::vector<THreflangLink>{} : expected)
          << lang << n;
  }
  // Seven lines, ordered by the naming page and then by the page it names: one each from /de/5,
  // /en/5 and /fr/3, and four from /fr/5. The links of /fr/5 to the others count as unanswered
  // because their links back carried the bad code.
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "hreflang: " + Page("de", 5) + " names " + Page("fr", 5) + " as \"fr-XX\": not a language code; left out",
                          "hreflang: " + Page("en", 5) + " names " + Page("fr", 5) + " as \"fr-XX\": not a language code; left out",
                          "hreflang: " + Page("fr", 3) + " names " + Page("de", 3) +
                              " as \"de\", but that page does not name it back; left out",
                          "hreflang: " + Page("fr", 5) + " names " + Page("de", 5) + " as \"de\", " + NotBack,
                          "hreflang: " + Page("fr", 5) + " names " + Page("en", 5) + " as \"en\", " + NotBack,
                          "hreflang: " + Page("fr", 5) + " names " + Page("en", 5) + " as \"x-default\", " + NotBack,
                          "hreflang: " + Page("fr", 5) + " names " + Page("fr", 5) + " as \"fr-XX\": not a language code; left out",
                      }));
}

TEST(HreflangSets, HostileSetsAreBoundedAndReported) {
  TSitemapExtras extras;
  extras.ListsAlternates = true;
  // A cycle of pages each naming only the next: no pair is reciprocal.
  for (int n = 0; n < 3; ++n) extras.Pages[Page("c", n)].Alternates = {{"de", Page("c", (n + 1) % 3)}};
  // A page naming another site and one naming only itself.
  extras.Pages[Site + "off"].Alternates = {{"en", Site + "off"}, {"de", "http://other.test/de"}};
  // A page that names just itself has no other version to list, so its list is emptied as well,
  // but without a message.
  extras.Pages[Site + "alone"].Alternates = {{"en", Site + "alone"}};
  // A chain of 1,001 pages, each confirming its neighbours: one set beyond the bound.
  for (int n = 0; n <= 1000; ++n) {
    // The two ends of the chain have one link and the pages between have two. Each link is
    // answered, so it is the size of the set that rules them out and not a missing link back.
    auto& links = extras.Pages[Page("many", n)].Alternates;
    if (n > 0) links.push_back({"de", Page("many", n - 1)});
    if (n < 1000) links.push_back({"de", Page("many", n + 1)});
  }
  const std::vector<std::string> problems = SettleLanguageVersions(extras);
  for (const auto& [url, page] : extras.Pages) EXPECT_TRUE(page.Alternates.empty()) << url;
  // Three from the cycle, one for the other site and one for the whole chain. The chain is
  // reported once and not once for each of its 1,001 pages.
  ASSERT_EQ(problems.size(), 5u);
  EXPECT_EQ(problems[0], "hreflang: " + Page("c", 0) + " names " + Page("c", 1) +
                             " as \"de\", but that page does not name it back; left out");
  EXPECT_EQ(problems[3], "hreflang: " + Site + "off names http://other.test/de as \"de\", which is not a page of "
                         "this site map; left out");
  EXPECT_TRUE(problems[4].starts_with("hreflang: the language versions of " + Site + "many/")) << problems[4];
  EXPECT_TRUE(problems[4].ends_with(" are more than 1000; none of them is listed")) << problems[4];
}

// From the source folder CMake names, not __FILE__: a compiler cache may make that path relative.
const std::filesystem::path Schemas = std::filesystem::path(VARNHOLT_SOURCE_DIR) / "tests/data/schemas";

// Whether xmllint --schema accepts the file against the site-map schema and its extensions.
bool SchemaAccepts(const std::string& xml) {
  // The process number in the name keeps test programs running at the same time from overwriting
  // each other's file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("varnholt-schema-" + std::to_string(::getpid()) + ".xml");
  // The stream is a temporary, closed at the end of this statement, so xmllint finds the complete
  // file.
  std::ofstream(file, std::ios::binary) << xml;
  const std::string command = "xmllint --noout --schema '" + (Schemas / "sitemap-with-extensions.xsd").string() +
                              "' '" + file.string() + "' 2>/dev/null";
  // Anything but exit status 0 counts as a rejection, even xmllint being absent, so callers have
  // to check for the program first.
  const bool accepted = std::system(command.c_str()) == 0;
  std::filesystem::remove(file);
  return accepted;
}

// Two pages that name each other, already in settled form. Just the first has images, and one
// image URL holds an "&" so that escaping shows in the output.
TSitemapExtras ImagesAndVersions() {
  TSitemapExtras extras;
  extras.ListsAlternates = extras.ListsImages = true;
  extras.Pages[Site + "en/"] = {{{"de", Site + "de/"}, {"en", Site + "en/"}},
                                {Site + "img/a.png", "https://cdn.test/b.jpg?w=1&h=2"}};
  extras.Pages[Site + "de/"] = {{{"de", Site + "de/"}, {"en", Site + "en/"}}, {}};
  return extras;
}

TEST(XmlExtras, EntriesListVersionsAndImagesLast) {
  const TSitemapExtras extras = ImagesAndVersions();
  // The three rows differ on purpose: one with a date, links and images, one with links alone, and
  // one whose URL has no entry in the extras.
  const TResultRows rows = {{"E", Site + "en/", 1700000000}, {"D", Site + "de/"}, {"N", Site + "none"}};
  const std::string xml = BuildXmlSitemap(rows, DefaultHeaderTemplate, DefaultEntryTemplate, &extras);
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<urlset\r\n"
                              "  xmlns:xhtml=\"http://www.w3.org/1999/xhtml\"\r\n"
                              "  xmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\"\r\n"
                              "  xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"\r\n"))
      << xml;
  // The extra elements follow priority, with versions before images. The row's time 1700000000
  // becomes 2023-11-14T22:13:20 in UTC, and the "&" of the image URL becomes "&amp;".
  EXPECT_NE(xml.find("<url>\r\n  <loc>" + Site + "en/</loc>\r\n  <lastmod>2023-11-14T22:13:20+00:00</lastmod>\r\n"
                     "  <changefreq>daily</changefreq>\r\n  <priority>0.5</priority>\r\n"
                     "  <xhtml:link rel=\"alternate\" hreflang=\"de\" href=\"" + Site + "de/\"/>\r\n"
                     "  <xhtml:link rel=\"alternate\" hreflang=\"en\" href=\"" + Site + "en/\"/>\r\n"
                     "  <image:image><image:loc>" + Site + "img/a.png</image:loc></image:image>\r\n"
                     "  <image:image><image:loc>https://cdn.test/b.jpg?w=1&amp;h=2</image:loc></image:image>\r\n"
                     "</url>\r\n\r\n"),
            std::string::npos)
      << xml;
  // A page without extras gets a plain entry, and without a date it gets no lastmod element.
  EXPECT_NE(xml.find("<url>\r\n  <loc>" + Site + "none</loc>\r\n  <changefreq>daily</changefreq>\r\n"
                     "  <priority>0.5</priority>\r\n</url>\r\n"),
            std::string::npos);
  // An entry template without an end tag gets them at its end; switched off, nothing is added.
  EXPECT_EQ(BuildXmlSitemap({{"D", Site + "de/"}}, "@@@links", "<loc>@@@url</loc>", &extras),
            "<loc>" + Site + "de/</loc>\r\n  <xhtml:link rel=\"alternate\" hreflang=\"de\" href=\"" + Site +
                "de/\"/>\r\n  <xhtml:link rel=\"alternate\" hreflang=\"en\" href=\"" + Site + "en/\"/>\r\n\r\n\r\n");
  // The page data stays in place and just the switches change. The result must equal a call
  // without extras, so the two extra namespace declarations have to go as well.
  TSitemapExtras off = extras;
  off.ListsAlternates = off.ListsImages = false;
  EXPECT_EQ(BuildXmlSitemap(rows, DefaultHeaderTemplate, DefaultEntryTemplate, &off),
            BuildXmlSitemap(rows, DefaultHeaderTemplate, DefaultEntryTemplate));
}

TEST(XmlExtras, TheSchemasAcceptTheSiteMapWithImagesAndVersions) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  TSitemapExtras extras = TenPagesInThreeLanguages();
  // Settling comes before writing, so the unusable "fr-XX" links are gone from the lists the
  // writer gets.
  SettleLanguageVersions(extras);
  extras.ListsImages = true;
  extras.Pages[Page("en", 1)].Images = {Site + "a.png", "https://cdn.test/x.jpg"};
  TResultRows rows;
  for (const auto& [url, page] : extras.Pages) rows.push_back({"t", url, 1700000000});
  const std::string xml = BuildXmlSitemap(rows, DefaultHeaderTemplate, DefaultEntryTemplate, &extras);
  EXPECT_TRUE(SchemaAccepts(xml)) << xml;
  // Each kind is also checked alone, since the two switches act independently.
  extras.ListsImages = false;
  EXPECT_TRUE(SchemaAccepts(BuildXmlSitemap(rows, DefaultHeaderTemplate, DefaultEntryTemplate, &extras)));
  extras.ListsAlternates = false;
  extras.ListsImages = true;
  EXPECT_TRUE(SchemaAccepts(BuildXmlSitemap(rows, DefaultHeaderTemplate, DefaultEntryTemplate, &extras)));
  // The schema check catches the old entry order.
  // The check sees the entry order: the old one, written as it stands, is rejected.
  std::string oldOrder = BuildXmlSitemap(rows, DefaultHeaderTemplate, DefaultEntryTemplate, &extras);
  const std::string ordered = "  <changefreq>daily</changefreq>\r\n  <priority>0.5</priority>\r\n";
  // Swaps the two elements in the first entry, which is enough to make the file invalid. If the
  // text were not found, replace would throw, so the test cannot pass on an unchanged file.
  oldOrder.replace(oldOrder.find(ordered), ordered.size(),
                   "  <priority>0.5</priority>\r\n  <changefreq>daily</changefreq>\r\n");
  EXPECT_FALSE(SchemaAccepts(oldOrder));
}

TEST(XmlExtras, SplitLimitsCountTheWholeEntry) {
  const TSitemapExtras extras = ImagesAndVersions();
  const TResultRows rows = {{"E", Site + "en/"}, {"D", Site + "de/"}};
  // The exact size of a single file with both entries, extras included, used as the byte limit
  // below.
  const std::size_t both = BuildXmlSitemap(rows, DefaultHeaderTemplate, DefaultEntryTemplate, &extras).size();
  const TSitemapSet one = BuildXmlSitemapSet(rows, DefaultHeaderTemplate, DefaultEntryTemplate, "m.xml", Site,
                                             {50000, both}, {}, &extras);
  EXPECT_EQ(one.Files.size(), 1u);
  // One byte less than needed gives three files: a part for each row and the index naming them. A
  // count that left out the links and images would still see room for both entries.
  const TSitemapSet split = BuildXmlSitemapSet(rows, DefaultHeaderTemplate, DefaultEntryTemplate, "m.xml", Site,
                                               {50000, both - 1}, {}, &extras);
  ASSERT_EQ(split.Files.size(), 3u);
  EXPECT_EQ(split.Files[0].Bytes, BuildXmlSitemap({rows[0]}, DefaultHeaderTemplate, DefaultEntryTemplate, &extras));
}

}  // namespace
