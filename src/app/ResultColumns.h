#pragma once
// The results list's columns as a table, one entry a column: its caption, the width it is
// laid out with, whether it is shown at first, what a cell shows and what the column sorts
// by. A column over another fact of the rows is one more entry in ResultColumns().

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/RowFacts.h"
#include "output/ResultRows.h"

// What the columns read: the crawl's rows and what was settled of each.
struct TListRows {
  const TResultRows& Rows;
  const TRowFacts& Facts;
};

// Text columns sort in natural order (the user's locale, case and accents folded, numbers by
// value); number columns by value, rows without one first.
enum class TColumnKind { Text, Number };

struct TResultColumn {
  const char* Header;
  int DesignWidth;
  TColumnKind Kind;
  bool ShownAtFirst;
  // A column of long text takes its share of the list's width; the others keep theirs.
  bool Stretches;
  // Text columns: the cell's bytes (UTF-8), in the rows or made in scratch.
  std::string_view (*Text)(const TListRows& list, std::size_t row, std::string& scratch) = nullptr;
  // Number columns: the value, and how a cell shows it.
  std::optional<std::int64_t> (*Number)(const TListRows& list, std::size_t row) = nullptr;
  QString (*Format)(std::int64_t value) = nullptr;
};

// The columns in their logical order; the first two are the title and the URL.
std::span<const TResultColumn> ResultColumns();
constexpr int TitleColumn = 0;
constexpr int UrlColumn = 1;

// What the cell of `column` shows for row `row`.
QString CellText(const TResultColumn& column, const TListRows& list, std::size_t row);
