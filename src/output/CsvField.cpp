/*
 * Writes a field onto the caller's string, copying a plain one whole and filtering the others one
 * character at a time.
 */
#include "output/CsvField.h"

void AppendCsvField(std::string& out, std::string_view field) {
  const bool quoted = field.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quoted && field.find('\0') == std::string_view::npos) {
    out += field;
    return;
  }
  if (quoted) out += '"';
  for (const char c : field) {
    if (c == '\0') continue;
    if (c == '"') out += '"';
    out += c;
  }
  if (quoted) out += '"';
}
