#pragma once
// The entries of the XML site map, for writers that build several files from one set of rows.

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
