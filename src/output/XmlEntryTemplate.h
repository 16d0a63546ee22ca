#pragma once
// The entry template of the XML site map, cut once so each row fills it without a search:
// "@@@url" takes the row's URL and "@@@lastmod" its date; for a row without a date, every
// line that holds "@@@lastmod" is left out. The entry's elements are written in the schema's
// order (InSchemaOrder), whatever order the template gives them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/TemplateText.h"

constexpr std::string_view LastModPlaceholder = "@@@lastmod";

class TXmlEntryTemplate {
 public:
  explicit TXmlEntryTemplate(std::string_view entryTemplate);
  // Appends the entry for an escaped URL and the date text (empty: no date).
  void AppendFilled(std::string& out, std::string_view url, std::string_view lastModified) const;

 private:
  TXmlEntryTemplate(const std::string& ordered, int);  // from a template already in schema order
  std::vector<TTemplatePieces> DatedPieces;  // the template between its "@@@lastmod"s, each cut at "@@@url"
  TTemplatePieces Undated;                   // the template without its "@@@lastmod" lines
};
