#include <string>

#include "output/MarkupEscape.h"
#include "output/SitemapWriters.h"
#include "output/TemplateText.h"

std::string BuildXmlSitemap(const TResultRows& rows, std::string_view headerTemplate,
                            std::string_view entryTemplate) {
  // Each entry is the entry template as it stands, filled with the escaped URL, then CR LF.
  std::string entries;
  for (const TResultRow& row : rows) {
    entries += FillPlaceholder("@@@url", EscapeXmlText(row.Url), entryTemplate);
    entries += "\r\n";
  }
  const std::string header = RejoinLines(headerTemplate);
  return RejoinLines(FillPlaceholder("@@@links", entries, header));
}
