#include <string>

#include "output/HttpDate.h"
#include "output/MarkupEscape.h"
#include "output/SitemapSet.h"
#include "output/SitemapWriters.h"
#include "output/UrlForFile.h"
#include "output/XmlSitemapParts.h"

TXmlEntryWriter::TXmlEntryWriter(std::string_view entryTemplate, const TSitemapExtras* extras)
    : Entry(entryTemplate), Extras(extras) {}

void TXmlEntryWriter::Append(std::string& out, const TResultRow& row) {
  // The URL in its file form is ASCII without control codes, so once escaped it keeps the
  // UTF-8 file well-formed whatever the row holds.
  WellFormed.clear();
  AppendFileUrl(WellFormed, row.Url);
  Escaped.clear();
  AppendEscapedXml(Escaped, WellFormed);
  Date = row.LastModified ? FormatW3cDatetime(*row.LastModified) : std::string();
  const std::size_t entryStart = out.size();
  Entry.AppendFilled(out, Escaped, Date);
  if (Extras != nullptr) AppendExtras(out, entryStart, row.Url);
  out.append("\r\n");
}

void TXmlEntryWriter::AppendExtras(std::string& out, std::size_t entryStart, std::string_view url) {
  const TPageExtras* page = Extras->Find(url);
  if (page == nullptr) return;
  ExtrasText.clear();
  AppendExtrasElements(ExtrasText, *Extras, *page);
  if (ExtrasText.empty()) return;
  // The schema wants them last in the entry: before its end tag, on lines of their own.
  std::size_t end = out.rfind("</url>");
  if (end == std::string::npos || end < entryStart) {
    end = out.size();
    if (end > entryStart && out.back() != '\n') ExtrasText.insert(0, "\r\n");
  } else if (end > entryStart && out[end - 1] != '\n') {
    ExtrasText.insert(0, "\r\n");
  }
  out.insert(end, ExtrasText);
}

// The one-file case of the set, so a site map is the same bytes whether it is split or not.
std::string BuildXmlSitemap(const TResultRows& rows, std::string_view headerTemplate,
                            std::string_view entryTemplate, const TSitemapExtras* extras) {
  TSitemapSet set =
      BuildXmlSitemapSet(rows, headerTemplate, entryTemplate, {}, {}, TSitemapLimits::OneFile(), {}, extras);
  return std::move(set.Files.front().Bytes);
}
