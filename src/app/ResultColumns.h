#pragma once
// The results list's columns as a table, one entry a column: its caption, the width it is
// laid out with, what a cell shows and what the column sorts by. A column over another fact
// of the rows is one more entry in ResultColumns().

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "output/ResultRows.h"

// Text columns sort in natural order (the user's locale, case and accents folded, numbers by
// value); number columns by value, rows without one first.
enum class TColumnKind { Text, Number };

struct TResultColumn {
  const char* Header;
  int DesignWidth;
  TColumnKind Kind;
  // Text columns: the cell's bytes (UTF-8).
  std::string_view (*Text)(const TResultRows& rows, std::size_t row) = nullptr;
  // Number columns: the value, and how a cell shows it.
  std::optional<std::int64_t> (*Number)(const TResultRows& rows, std::size_t row) = nullptr;
  QString (*Format)(std::int64_t value) = nullptr;
};

// The columns in their logical order; the first two are the title and the URL.
std::span<const TResultColumn> ResultColumns();
constexpr int TitleColumn = 0;
constexpr int UrlColumn = 1;

// What the cell of `column` shows for row `row`.
QString CellText(const TResultColumn& column, const TResultRows& rows, std::size_t row);
