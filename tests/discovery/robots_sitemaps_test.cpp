// The site maps a robots.txt names on its Sitemap: lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/RobotsRules.h"
#include "discovery/RobotsSitemaps.h"

namespace {

// The tests check that site map addresses are taken from a robots.txt whatever group they stand
// in, in file order, without trailing comments and unresolved, and that reading stops at the size
// cap.
TEST(RobotsSitemaps, TakesEverySitemapLineInAnyGroupAndCase) {
  const std::string robots =
      "User-agent: *\r\nDisallow: /private\r\nSitemap: https://e.com/a.xml\r\n"
      "  sitemap:https://e.com/b.xml.gz   # the news\n"
      "SITEMAP: \t/relative.xml\n"
      "Sitemap:\n"
      "Sitemaps: https://e.com/not-this.xml\n"
      "# Sitemap: https://e.com/commented.xml\n"
      "User-agent: VarnholtSitemap\nSitemap: https://e.com/c.xml";
  EXPECT_EQ(RobotsSitemapLines(robots),
            (std::vector<std::string>{"https://e.com/a.xml", "https://e.com/b.xml.gz", "/relative.xml", "https://e.com/c.xml"}));
}

TEST(RobotsSitemaps, ReadsNoFurtherThanTheRules) {
  // The line ends fill the cap exactly, so the site map line begins on the first byte past it.
  const std::string robots = std::string(RobotsMaxBytes, '\n') + "Sitemap: https://e.com/late.xml\n";
  EXPECT_TRUE(RobotsSitemapLines(robots).empty());
}

}  // namespace
