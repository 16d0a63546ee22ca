#include <string>

#include "output/MarkupEscape.h"
#include "output/SitemapWriters.h"
#include "output/TemplateText.h"
#include "output/UrlForFile.h"

std::string BuildXmlSitemap(const TResultRows& rows, std::string_view headerTemplate,
                            std::string_view entryTemplate) {
  // Each entry is the entry template as it stands, filled with the escaped URL, then CR LF.
  const TTemplatePieces entry("@@@url", entryTemplate);
  std::size_t estimate = 0;
  for (const TResultRow& row : rows) estimate += entry.FilledSize(row.Url.size()) + 2;
  std::string entries;
  entries.reserve(estimate + estimate / 16);
  // The URL in its file form is ASCII without control codes, so once escaped it keeps the
  // UTF-8 file well-formed whatever the row holds.
  std::string fileUrl, escaped;
  for (const TResultRow& row : rows) {
    fileUrl.clear();
    AppendFileUrl(fileUrl, row.Url);
    escaped.clear();
    AppendEscapedXml(escaped, fileUrl);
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
