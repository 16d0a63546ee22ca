/*
 * One table gives each column of the results list its way to read a row and to show the value
 * read. Text entries hand out bytes and number entries an optional integer with a formatter, and
 * CellText chooses between the two by Kind. The sorter calls the same readers, so a number column
 * is ordered by its raw value and not by the text in its cells.
 */
#include "app/ResultColumns.h"

#include <QDateTime>
#include <QLocale>

#include "app/DisplayText.h"

namespace {

// The time is given in UTC, so 0 reads "1970-01-01 00:00" whatever the machine's time zone.
QString DateText(std::int64_t secondsSince1970) {
  return QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString NumberText(std::int64_t value) { return QString::number(value); }

QString MillisecondsText(std::int64_t ms) { return QString::number(ms) + " ms"; }

// Bytes as a person reads them: "812 B", "14.2 KB", "3.1 MB".
QString SizeText(std::int64_t bytes) { return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat); }

// Positions matter: TitleColumn and UrlColumn are indexes into this table, and a saved header
// layout goes by them too. A Number entry needs both its reader and its formatter, because
// CellText calls them without a null check.
const TResultColumn Columns[] = {
    {"Page Title", 200, TColumnKind::Text, true, true,
     [](const TListRows& list, std::size_t row, std::string&) { return list.Rows.Title(row); }},
    {"Page URL", 250, TColumnKind::Text, true, true,
     [](const TListRows& list, std::size_t row, std::string&) { return list.Rows.Url(row); }},
    {"Last modified", 110, TColumnKind::Number, true, false, nullptr,
     [](const TListRows& list, std::size_t row) { return list.Rows.LastModified(row); }, DateText},
    {"Status", 50, TColumnKind::Number, true, false, nullptr,
     [](const TListRows& list, std::size_t row) { return list.Facts.Status(row); }, NumberText},
    // "yes", or why search engines would not list the row (the crawl listing every page).
    {"Listed", 90, TColumnKind::Text, true, false,
     [](const TListRows& list, std::size_t row, std::string& scratch) {
       // The view returned points into the caller's scratch, so it holds only until scratch is
       // changed or destroyed.
       scratch = list.Facts.Listing(row);
       return std::string_view(scratch);
     }},
    {"Depth", 45, TColumnKind::Number, false, false, nullptr,
     [](const TListRows& list, std::size_t row) { return list.Facts.Depth(row); }, NumberText},
    {"Content type", 90, TColumnKind::Text, false, false,
     [](const TListRows& list, std::size_t row, std::string&) { return list.Facts.ContentType(row); }},
    {"Response time", 85, TColumnKind::Number, false, false, nullptr,
     [](const TListRows& list, std::size_t row) { return list.Facts.ResponseMs(row); }, MillisecondsText},
    {"Size", 70, TColumnKind::Number, false, false, nullptr,
     [](const TListRows& list, std::size_t row) { return list.Facts.Bytes(row); }, SizeText},
};

}  // namespace

std::span<const TResultColumn> ResultColumns() { return Columns; }

QString CellText(const TResultColumn& column, const TListRows& list, std::size_t row) {
  if (column.Kind == TColumnKind::Text) {
    // Declared outside the call because the text may lie in it while DisplayLine reads.
    std::string scratch;
    return DisplayLine(column.Text(list, row, scratch));
  }
  // A row without a value gives an empty cell, whereas a value of 0 is still shown, for instance
  // as "0 ms".
  const std::optional<std::int64_t> value = column.Number(list, row);
  return value ? column.Format(*value) : QString();
}
