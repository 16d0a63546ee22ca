#include "output/ResultRows.h"

#include <algorithm>
#include <cstddef>

namespace {

// Only the small ASCII letters fold; every other byte keeps its unsigned value.
inline unsigned char FoldSmallAscii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

}  // namespace

int ListView1Compare(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = FoldSmallAscii(a[i]);
    const unsigned char y = FoldSmallAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void SortRows(TResultRows& rows, int sortColumn) {
  // Always ascending; rows with equal keys keep their relative order.
  if (sortColumn == 0) {
    std::stable_sort(rows.begin(), rows.end(), [](const TResultRow& x, const TResultRow& y) {
      return ListView1Compare(x.Title, y.Title) < 0;
    });
  } else {
    std::stable_sort(rows.begin(), rows.end(), [](const TResultRow& x, const TResultRow& y) {
      return ListView1Compare(x.Url, y.Url) < 0;
    });
  }
}
