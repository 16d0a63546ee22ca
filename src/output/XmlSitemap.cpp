#include <string>

#include "output/MarkupEscape.h"
#include "output/SitemapWriters.h"
#include "output/TemplateText.h"
#include "text/AsciiText.h"
#include "text/Utf8.h"

namespace {

// The file declares UTF-8, and XML allows no control characters: a URL byte that is a
// control code or not part of well-formed UTF-8 (a Latin-1 page's address, say) is written
// percent-encoded, the form in which it went out on the wire, so the site map stays
// well-formed. Every other byte is kept.
void AppendWellFormedUrl(std::string& out, std::string_view url) {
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
    AppendPercentEscape(out, c);
    ++i;
  }
}

}  // namespace

std::string BuildXmlSitemap(const TResultRows& rows, std::string_view headerTemplate,
                            std::string_view entryTemplate) {
  // Each entry is the entry template as it stands, filled with the escaped URL, then CR LF.
  const TTemplatePieces entry("@@@url", entryTemplate);
  std::size_t estimate = 0;
  for (const TResultRow& row : rows) estimate += entry.FilledSize(row.Url.size()) + 2;
  std::string entries;
  entries.reserve(estimate + estimate / 16);
  std::string wellFormed, escaped;
  for (const TResultRow& row : rows) {
    wellFormed.clear();
    AppendWellFormedUrl(wellFormed, row.Url);
    escaped.clear();
    AppendEscapedXml(escaped, wellFormed);
    entry.AppendFilled(entries, escaped);
    entries.append("\r\n");
  }
  // The header is cut at "@@@links" and joined into lines as it is filled, so the long
  // entries text is copied once.
  const TTemplatePieces header("@@@links", RejoinLines(headerTemplate));
  TLineJoiner joiner(header.FilledSize(entries.size()));
  header.AppendFilled(joiner, entries);
  return joiner.Finish();
}
