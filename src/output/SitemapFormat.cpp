/*
 * Turns rows into one file's bytes by handing them to the writer of the format; XML leaves the
 * switch for the last return, so a value outside the enum also gives XML.
 */
#include "output/SitemapFormat.h"

std::string BuildSitemap(TSitemapFormat format, const TResultRows& rows, std::size_t pageCount,
                         const TSitemapTemplates& templates, std::string_view dateText) {
  switch (format) {
    case TSitemapFormat::HtmlUrl:
      return BuildHtmlSitemap(rows, pageCount, templates.Page, dateText, TLinkText::Url);
    case TSitemapFormat::HtmlTitle:
      return BuildHtmlSitemap(rows, pageCount, templates.Page, dateText, TLinkText::Title);
    case TSitemapFormat::Text:
      return BuildTextSitemap(rows);
    case TSitemapFormat::Xml:
      break;
  }
  return BuildXmlSitemap(rows, templates.Header, templates.Entry, templates.Extras);
}
