#include <string>

#include "output/HttpDate.h"
#include "output/MarkupEscape.h"
#include "output/SitemapWriters.h"
#include "output/TemplateText.h"
#include "output/XmlSitemapParts.h"
#include "text/Utf8.h"

namespace {

// The file declares UTF-8, and XML allows no control characters: a URL byte that is a
// control code or not part of well-formed UTF-8 (a Latin-1 page's address, say) is written
// percent-encoded, the form in which it went out on the wire, so the site map stays
// well-formed. Every other byte is kept.
void AppendWellFormedUrl(std::string& out, std::string_view url) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::size_t i = 0;
  while (i < url.size()) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const std::size_t length = c >= 0x80 ? Utf8SequenceLength(url.substr(i)) : 0;
    if (length > 0) {
      out.append(url.substr(i, length));
      i += length;
      continue;
    }
    out.push_back('%');
    out.push_back(Hex[c >> 4]);
    out.push_back(Hex[c & 15]);
    ++i;
  }
}

// "2026-03-14T09:12:00+00:00"
constexpr std::size_t W3cDatetimeSize = 25;

}  // namespace

TXmlEntryWriter::TXmlEntryWriter(std::string_view entryTemplate) : Entry(entryTemplate) {}

void TXmlEntryWriter::Append(std::string& out, const TResultRow& row) {
  WellFormed.clear();
  AppendWellFormedUrl(WellFormed, row.Url);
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
  TXmlEntryWriter entry(entryTemplate);
  std::size_t estimate = 0;
  for (const TResultRow& row : rows) estimate += entry.EstimatedSize(row);
  std::string entries;
  entries.reserve(estimate + estimate / 16);
  for (const TResultRow& row : rows) entry.Append(entries, row);
  return WrapXmlSitemapEntries(headerTemplate, entries);
}
