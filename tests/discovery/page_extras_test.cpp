// Language versions and images as a page's reading finds them and resolves them.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "discovery/PageExtrasReading.h"
#include "discovery/PageReading.h"

namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

// Extras must be asked for before Read. Reading leaves their addresses as the page wrote them, and
// the step after it resolves them against the page URL and the base element, so the tests see
// final addresses.
TPageFacts ReadPage(std::string_view html, bool alternates, bool images, std::string_view url = "http://h/dir/p") {
  TPageReading reading;
  reading.GatherExtras(alternates, images);
  TPageFacts facts;
  reading.Read(html, "text/html; charset=utf-8", facts);
  ResolvePageExtras(url, facts.BaseHref, facts.Extras);
  return facts;
}

TEST(PageExtras, LanguageVersionsOfTheHeadOnly) {
  const TPageFacts facts = ReadPage(
      "<html><head><title>t</title>"
      "<link rel=\"alternate\" hreflang=\"de\" href=\"/de/p\">"
      "<LINK REL=\"Alternate Foo\" HREFLANG=\" en-GB \" HREF=\" en/p \">"
      "<link rel=\"alternate\" href=\"/nolang\"><link rel=\"canonical\" hreflang=\"fr\" href=\"/fr\">"
      "<link rel=\"alternate\" hreflang=\"it\" href=\"javascript:alert(1)\">"
      "<link rel=\"alternate\" hreflang=\"es\" href=\"http://[bad\">"
      "<link rel=\"alternate\" hreflang=\"de\" href=\"/de/p#top\">"
      "</head><body><link rel=\"alternate\" hreflang=\"pt\" href=\"/pt\"><img src=a.png></body></html>",
      true, false);
  // Page order is kept. The second "de" link differs from the first only in its fragment and is
  // dropped as a repeat. rel is read as a list of words, so "Alternate Foo" counts, and "en/p" is
  // resolved below /dir/.
  EXPECT_EQ(facts.Extras.Alternates, (TPairs{{"de", "http://h/de/p"}, {"en-GB", "http://h/dir/en/p"}}));
  EXPECT_TRUE(facts.Extras.Images.empty());
  // The two problems are the javascript address and the broken host "[bad"; links without hreflang
  // or with another rel are passed over without a message.
  ASSERT_EQ(facts.Extras.Problems.size(), 2u);
  EXPECT_EQ(facts.Extras.Problems[0],
            "hreflang: http://h/dir/p names \"javascript:alert(1)\" as \"it\", which is not a web address; left out");
  // A tag that belongs in a body ends the head too, as does a page without head tags.
  EXPECT_TRUE(ReadPage("<div></div><link rel=alternate hreflang=de href=/de>", true, true).Extras.Alternates.empty());
  EXPECT_EQ(ReadPage("<!DOCTYPE html><link rel=alternate hreflang=de href=/de>", true, true).Extras.Alternates,
            (TPairs{{"de", "http://h/de"}}));
}

// An image takes both its src and the first entry of its srcset, without the "2x" after it, and
// further entries are ignored. Repeats are dropped, as are empty, data, javascript and mail
// addresses. The base element sends "x.png" to /b/, and the letter outside ASCII is
// percent-encoded.
TEST(PageExtras, ImagesFromSrcAndTheFirstSrcsetCandidate) {
  const TPageFacts facts = ReadPage(
      "<base href=\"http://h/b/\"><body>"
      "<img src=\"x.png\" srcset=\" big.png 2x, huge.png 3x\"><img srcset=\"s.webp, t.webp 2x\">"
      "<img src=\"https://cdn.test/i.jpg\"><img src=\"x.png\"><img src=\"data:image/png;base64,AAAA\">"
      "<img src=\"javascript:void(0)\"><img src=\"\"><img src=\"mailto:a@b\"><IMG SRC=\"/caf\xC3\xA9.png\">",
      false, true);
  EXPECT_EQ(facts.Extras.Images, (std::vector<std::string>{"http://h/b/x.png", "http://h/b/big.png",
                                                           "http://h/b/s.webp", "https://cdn.test/i.jpg",
                                                           "http://h/caf%C3%A9.png"}));
  EXPECT_TRUE(facts.Extras.Alternates.empty());
  // Nothing is gathered unless asked for.
  const TPageFacts off = ReadPage("<link rel=alternate hreflang=de href=/de><img src=a.png>", false, false);
  EXPECT_TRUE(off.Extras.Alternates.empty());
  EXPECT_TRUE(off.Extras.Images.empty());
}

// The 10,000 language links all differ, while the image numbers repeat after 1,500. That is still
// more different images than the limit of 1,000, so both sets are cut off and both flags are set.
TEST(PageExtras, HugeSetsAreBounded) {
  std::string html = "<head>";
  for (int i = 0; i < 10000; ++i) html += "<link rel=alternate hreflang=de href=/p" + std::to_string(i) + ">";
  html += "</head><body>";
  for (int i = 0; i < 10000; ++i) html += "<img src=/i" + std::to_string(i % 1500) + ">";
  const TPageFacts facts = ReadPage(html, true, true);
  EXPECT_EQ(facts.Extras.Alternates.size(), MaxAlternatesRead);
  EXPECT_TRUE(facts.Extras.TooManyAlternates);
  EXPECT_EQ(facts.Extras.Images.size(), 1000u);
  EXPECT_TRUE(facts.Extras.TooManyImages);
}

// The order of rel and hreflang within an entry is free, and entries lacking either are left out.
// Further headers add to the same result, and one whose "<" is never closed adds nothing.
TEST(PageExtras, LinkHeaderAlternates) {
  TPageExtrasFound found;
  AddLinkHeaderAlternates("<https://h/de/>; rel=\"alternate\"; hreflang=\"de\", <https://h/en/>; hreflang=en; "
                          "rel=\"alternate\",<https://h/style.css>; rel=stylesheet, <https://h/x>; rel=alternate,"
                          " </fr/>; rel=\"alternate nofollow\"; hreflang=\"fr\"",
                          found);
  AddLinkHeaderAlternates("garbage <unclosed; rel=alternate; hreflang=it", found);
  EXPECT_EQ(found.Alternates, (TPairs{{"de", "https://h/de/"}, {"en", "https://h/en/"}, {"fr", "/fr/"}}));
  // Before this step "/fr/" is kept as the header gave it; with no base element it is resolved
  // against the page URL alone.
  ResolvePageExtras("https://h/page", {}, found);
  EXPECT_EQ(found.Alternates, (TPairs{{"de", "https://h/de/"}, {"en", "https://h/en/"}, {"fr", "https://h/fr/"}}));
}

}  // namespace
