/*
 * Picks the builder for a site map's files by format: XML and text go to builders that take the
 * limits, while both HTML forms leave the switch and become a single file holding BuildSitemap's
 * page.
 */
#include "output/SitemapFiles.h"

TSitemapSet BuildSitemapFiles(TSitemapFormat format, const TResultRows& rows, std::size_t pageCount,
                              const TSitemapTemplates& templates, std::string_view dateText, const std::string& path,
                              std::string_view locationPrefix, const TSitemapLimits& limits,
                              std::string_view partTag) {
  switch (format) {
    case TSitemapFormat::Xml:
      return BuildXmlSitemapSet(rows, templates.Header, templates.Entry, path, locationPrefix, limits, partTag,
                                templates.Extras);
    case TSitemapFormat::Text:
      // The tag and the location prefix matter to XML alone.
      return BuildTextSitemapSet(rows, path, limits);
    case TSitemapFormat::HtmlUrl:
    case TSitemapFormat::HtmlTitle:
      break;
  }
  return BuildSingleFileSet(path, BuildSitemap(format, rows, pageCount, templates, dateText));
}
