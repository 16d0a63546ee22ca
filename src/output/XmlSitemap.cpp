#include <string>

#include "output/HttpDate.h"
#include "output/MarkupEscape.h"
#include "output/SitemapSet.h"
#include "output/SitemapWriters.h"
#include "output/UrlForFile.h"
#include "output/XmlSitemapParts.h"

TXmlEntryWriter::TXmlEntryWriter(std::string_view entryTemplate) : Entry(entryTemplate) {}

void TXmlEntryWriter::Append(std::string& out, const TResultRow& row) {
  // The URL in its file form is ASCII without control codes, so once escaped it keeps the
  // UTF-8 file well-formed whatever the row holds.
  WellFormed.clear();
  AppendFileUrl(WellFormed, row.Url);
  Escaped.clear();
  AppendEscapedXml(Escaped, WellFormed);
  Date = row.LastModified ? FormatW3cDatetime(*row.LastModified) : std::string();
  Entry.AppendFilled(out, Escaped, Date);
  out.append("\r\n");
}

// The one-file case of the set, so a site map is the same bytes whether it is split or not.
std::string BuildXmlSitemap(const TResultRows& rows, std::string_view headerTemplate,
                            std::string_view entryTemplate) {
  TSitemapSet set = BuildXmlSitemapSet(rows, headerTemplate, entryTemplate, {}, {}, TSitemapLimits::OneFile());
  return std::move(set.Files.front().Bytes);
}
