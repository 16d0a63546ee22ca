#pragma once
// The entries of the XML site map, for writers that build several files from one set of rows.

#include <string>
#include <string_view>

#include "output/PageExtras.h"
#include "output/ResultRows.h"
#include "output/XmlEntryTemplate.h"

class TXmlEntryWriter {
 public:
  // extras: the language versions and images to write, or none.
  TXmlEntryWriter(std::string_view entryTemplate, const TSitemapExtras* extras = nullptr);
  // Appends the row's entry (its URL made well-formed and escaped, its date when known,
  // its extras before the entry's end tag), followed by CR LF.
  void Append(std::string& out, const TResultRow& row);

 private:
  void AppendExtras(std::string& out, std::size_t entryStart, std::string_view url);
  TXmlEntryTemplate Entry;
  const TSitemapExtras* Extras;
  std::string WellFormed, Escaped, Date, ExtrasText;
};
