// What a saved site map tells its webmaster: the file to submit and the robots.txt lines.
#include <gtest/gtest.h>

#include "output/SitemapSubmit.h"

TEST(SitemapSubmit, NamesTheIndexOrEveryListAndTheirRobotsLines) {
  struct TCase {
    TSitemapFormat Format;
    std::vector<std::string> Paths;
    std::string Text;
  };
  const std::string prefix = "https://example.com/maps/";
  const TCase cases[] = {
      {TSitemapFormat::Xml, {"/home/me/sitemap.xml"}, "Add this line to robots.txt:\nSitemap: https://example.com/maps/sitemap.xml"},
      // A split XML set: the index, saved last, is the one file to submit.
      {TSitemapFormat::Xml,
       {"/d/map-3f9a0c21-1.xml.gz", "/d/map-3f9a0c21-2.xml.gz", "/d/map.xml.gz"},
       "Submit map.xml.gz (the index of its 2 parts) to search engines.\nAdd this line to robots.txt:\n"
       "Sitemap: https://example.com/maps/map.xml.gz"},
      // A split text list has no index: a line for each part.
      {TSitemapFormat::Text,
       {"/d/urls-1.txt", "/d/urls-2.txt"},
       "Add these lines to robots.txt:\nSitemap: https://example.com/maps/urls-1.txt\n"
       "Sitemap: https://example.com/maps/urls-2.txt"},
      // The address holds the name as a path segment may.
      {TSitemapFormat::Text, {"/d/my map ü.txt"}, "Add this line to robots.txt:\nSitemap: https://example.com/maps/my%20map%20%C3%BC.txt"},
      {TSitemapFormat::HtmlUrl, {"/d/site.htm"}, ""},
      {TSitemapFormat::HtmlTitle, {"/d/site.htm"}, ""},
      {TSitemapFormat::Xml, {}, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(SitemapSubmitText(c.Format, c.Paths, prefix), c.Text) << c.Paths.size();
}
