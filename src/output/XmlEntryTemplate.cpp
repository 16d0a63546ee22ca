/*
 * Keeps two cut forms of one reordered template, and AppendFilled picks between them by whether
 * the row has a date.
 */
#include "output/XmlEntryTemplate.h"

#include "output/XmlEntryOrder.h"

TXmlEntryTemplate::TXmlEntryTemplate(std::string_view entryTemplate)
    : TXmlEntryTemplate(InSchemaOrder(entryTemplate), 0) {}

// The unused int only tells this constructor from the public one; both forms must be cut from the
// same reordered text.
TXmlEntryTemplate::TXmlEntryTemplate(const std::string& ordered, int)
    : Undated("@@@url", DropLinesHolding(LastModPlaceholder, ordered)) {
  for (const std::string& piece : CutAtPlaceholder(LastModPlaceholder, ordered))
    DatedPieces.emplace_back("@@@url", piece);
}

void TXmlEntryTemplate::AppendFilled(std::string& out, std::string_view url, std::string_view lastModified) const {
  if (lastModified.empty()) {
    Undated.AppendFilled(out, url);
    return;
  }
  DatedPieces.front().AppendFilled(out, url);
  for (std::size_t i = 1; i < DatedPieces.size(); ++i) {
    out.append(lastModified);
    DatedPieces[i].AppendFilled(out, url);
  }
}
