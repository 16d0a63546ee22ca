// Each site-map format reaches its writer with the templates and date it was given.
#include <gtest/gtest.h>

#include "output/SitemapFormat.h"

namespace {

// Each result is compared with a direct call of the writer, so this checks the choice of writer
// and what is passed to it, not the writers' output itself.
TEST(BuildSitemap, EachFormatIsItsWriter) {
  const TResultRows rows{{"Home", "http://site/"}, {"A & B", "http://site/a?x=1&y=2"}};
  const std::string page = "<p>@@@linkovi</p>\r\n<i>@@@date</i>\r\n";
  // The page, header and entry templates all differ, so handing one over in place of another would
  // change the bytes.
  const TSitemapTemplates edited{page, "<h>\r\n", "<u>@@@url</u>\r\n"};
  EXPECT_EQ(BuildSitemap(TSitemapFormat::HtmlUrl, rows, 7, edited, "1/2/26"),
            BuildHtmlSitemap(rows, 7, page, "1/2/26", TLinkText::Url));
  EXPECT_EQ(BuildSitemap(TSitemapFormat::HtmlTitle, rows, 7, edited, "1/2/26"),
            BuildHtmlSitemap(rows, 7, page, "1/2/26", TLinkText::Title));
  EXPECT_EQ(BuildSitemap(TSitemapFormat::Xml, rows, 7, edited, "1/2/26"),
            BuildXmlSitemap(rows, "<h>\r\n", "<u>@@@url</u>\r\n"));
  // The text form takes the rows alone; page count, templates and date have no effect on it.
  EXPECT_EQ(BuildSitemap(TSitemapFormat::Text, rows, 7, edited, "1/2/26"), BuildTextSitemap(rows));

  // Without edits, the default templates.
  EXPECT_EQ(BuildSitemap(TSitemapFormat::Xml, rows, 2, {}, ""),
            BuildXmlSitemap(rows, DefaultHeaderTemplate, DefaultEntryTemplate));
  EXPECT_EQ(BuildSitemap(TSitemapFormat::HtmlTitle, rows, 2, {}, "d"),
            BuildHtmlSitemap(rows, 2, DefaultPageTemplate, "d", TLinkText::Title));
}

}  // namespace
