#pragma once
// The two halves of the XML site map, for writers that build several files from one set of
// rows: the entries of rows, and the header around a run of entries.

#include <string>
#include <string_view>

#include "output/ResultRows.h"
#include "output/XmlEntryTemplate.h"

class TXmlEntryWriter {
 public:
  explicit TXmlEntryWriter(std::string_view entryTemplate);
  // Appends the row's entry (its URL made well-formed and escaped, its date when known),
  // followed by CR LF.
  void Append(std::string& out, const TResultRow& row);

 private:
  TXmlEntryTemplate Entry;
  std::string WellFormed, Escaped, Date;
};

// The header template, its lines joined with CR LF, with "@@@links" filled by the entries.
std::string WrapXmlSitemapEntries(std::string_view headerTemplate, std::string_view entries);
