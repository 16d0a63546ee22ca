#include "app/ResultColumns.h"

#include <QDateTime>

#include "app/DisplayText.h"

namespace {

QString DateText(std::int64_t secondsSince1970) {
  return QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

const TResultColumn Columns[] = {
    {"Page Title", 200, TColumnKind::Text, [](const TResultRows& rows, std::size_t row) { return rows.Title(row); }},
    {"Page URL", 250, TColumnKind::Text, [](const TResultRows& rows, std::size_t row) { return rows.Url(row); }},
    {"Last modified", 110, TColumnKind::Number, nullptr,
     [](const TResultRows& rows, std::size_t row) { return rows.LastModified(row); }, DateText},
};

}  // namespace

std::span<const TResultColumn> ResultColumns() { return Columns; }

QString CellText(const TResultColumn& column, const TResultRows& rows, std::size_t row) {
  if (column.Kind == TColumnKind::Text) return DisplayLine(column.Text(rows, row));
  const std::optional<std::int64_t> value = column.Number(rows, row);
  return value ? column.Format(*value) : QString();
}
