#include <string>

#include "output/HttpDate.h"
#include "output/MarkupEscape.h"
#include "output/SitemapWriters.h"
#include "output/TemplateText.h"
#include "output/XmlSitemapParts.h"
#include "output/UrlForFile.h"

namespace {

// "2026-03-14T09:12:00+00:00"
constexpr std::size_t W3cDatetimeSize = 25;

}  // namespace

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

std::size_t TXmlEntryWriter::EstimatedSize(const TResultRow& row) const {
  return Entry.FilledSize(row.Url.size(), row.LastModified ? W3cDatetimeSize : 0) + 2;
}

std::string WrapXmlSitemapEntries(std::string_view headerTemplate, std::string_view entries) {
  // The header is cut at "@@@links" and joined into lines as it is filled, so the long
  // entries text is copied once.
  const TTemplatePieces header("@@@links", RejoinLines(headerTemplate));
  TLineJoiner joiner(header.FilledSize(entries.size()));
  header.AppendFilled(joiner, entries);
  return joiner.Finish();
}

std::string BuildXmlSitemap(const TResultRows& rows, std::string_view headerTemplate,
                            std::string_view entryTemplate) {
  // Each entry is the entry template as it stands, filled with the escaped URL and the
  // date, then CR LF.
  // The entries go through the line joiner one by one, so the file's bytes are the only
  // large text held (a million entries are over a hundred megabytes).
  TXmlEntryWriter entry(entryTemplate);
  std::size_t estimate = 0;
  for (const TResultRow& row : rows) estimate += entry.EstimatedSize(row);
  const TTemplatePieces header("@@@links", RejoinLines(headerTemplate));
  TLineJoiner joiner(header.FilledSize(estimate));
  std::string one;
  header.AppendFilledBy(joiner, [&](TLineJoiner& out) {
    for (const TResultRow& row : rows) {
      one.clear();
      entry.Append(one, row);
      out.append(one);
    }
  });
  return joiner.Finish();
}
