#include "output/ResultRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <utility>

#include "text/AsciiText.h"

// Only the small ASCII letters fold (to capitals); every other byte keeps its unsigned value.
int CompareRowText(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(ToUpperAscii(a[i]));
    const auto y = static_cast<unsigned char>(ToUpperAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void SortRows(TResultRows& rows, int sortColumn) {
  // The keys are folded once into one buffer; folded keys in plain byte order (unsigned bytes,
  // a prefix first) give the order of CompareRowText. The bytes all keys share are skipped,
  // and the next eight are packed into a number, so most compares touch no key bytes at all.
  // Always ascending; rows with equal keys keep their relative order.
  const auto keyOf = [sortColumn](const TResultRow& row) -> const std::string& {
    return sortColumn == 0 ? row.Title : row.Url;
  };
  std::size_t total = 0;
  for (const TResultRow& row : rows) total += keyOf(row).size();
  std::string folded;
  folded.reserve(total);
  std::vector<std::size_t> starts;
  starts.reserve(rows.size() + 1);
  for (const TResultRow& row : rows) {
    starts.push_back(folded.size());
    for (const char c : keyOf(row)) folded.push_back(ToUpperAscii(c));
  }
  starts.push_back(folded.size());
  const auto key = [&](std::size_t i) {
    return std::string_view(folded).substr(starts[i], starts[i + 1] - starts[i]);
  };

  std::size_t shared = rows.empty() ? 0 : key(0).size();
  for (std::size_t i = 1; i < rows.size() && shared > 0; ++i) {
    const std::string_view a = key(0), b = key(i);
    const std::size_t limit = std::min(shared, b.size());
    shared = static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + limit, b.begin()).first - a.begin());
  }

  struct TSortItem {
    std::uint64_t Head;  // the eight bytes after the shared ones, big-endian, zero-padded
    std::size_t Index;
  };
  std::vector<TSortItem> items(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view rest = key(i).substr(shared);
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < 8; ++k)
      head = (head << 8) | (k < rest.size() ? static_cast<unsigned char>(rest[k]) : 0u);
    items[i] = {head, i};
  }
  std::stable_sort(items.begin(), items.end(), [&](const TSortItem& x, const TSortItem& y) {
    if (x.Head != y.Head) return x.Head < y.Head;
    return key(x.Index).substr(shared) < key(y.Index).substr(shared);
  });

  TResultRows sorted;
  sorted.reserve(rows.size());
  for (const TSortItem& item : items) sorted.push_back(std::move(rows[item.Index]));
  rows = std::move(sorted);
}
