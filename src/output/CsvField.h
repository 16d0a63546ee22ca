#pragma once
// Fields of the program's CSV files (RFC 4180, UTF-8, CR LF line ends).

#include <string>
#include <string_view>

// Appends a field, quoted when it holds a comma, a quote or a line end (a quote doubled
// inside). A NUL byte, which no CSV reader takes, is left out.
void AppendCsvField(std::string& out, std::string_view field);
