#pragma once
// Result rows {title, url} in arrival order and their sort order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TResultRow {
  std::string Title;
  std::string Url;
  // The page's Last-Modified date, seconds since 1970 in UTC; none when it sent no valid one.
  std::optional<std::int64_t> LastModified{};
};
using TResultRows = std::vector<TResultRow>;

// The order of the results list's sort: two titles or two URLs compared byte by byte, small
// ASCII letters folded to capitals, a prefix first.
int CompareRowText(std::string_view a, std::string_view b);
// Ascending sort by column 0 (title) or 1 (URL).
void SortRows(TResultRows& rows, int sortColumn);
