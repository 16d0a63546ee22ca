/*
 * Maps the rows of the view to the crawl's rows through index lists, so sorting and filtering move
 * only indexes. Order holds the rows announced so far; while a filter is on, Visible is its
 * matching part in the same order, and Matching has one flag for each row in Order. New rows wait
 * for a timer, then join the end of these lists. Sorts and filter scans run beside the window and
 * finish in ApplySortedOrder and ApplyFilter, which also take in rows that were added meanwhile.
 */
#include "app/ResultsModel.h"

#include <QPainter>
#include <QPixmap>

#include <memory>
#include <numeric>
#include <utility>

#include "app/ResultColumns.h"

namespace {

// A small sheet of paper with a folded corner and three lines of text.
QIcon MakePageIcon() {
  // A QPixmap needs the GUI application to exist, and so does the model, which makes its icon on
  // construction.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QPolygon sheet({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)});
  painter.setPen(QColor(90, 100, 120));
  painter.setBrush(QColor(250, 252, 255));
  painter.drawPolygon(sheet);
  painter.drawLine(10, 1, 10, 4);
  painter.drawLine(10, 4, 13, 4);
  painter.setPen(QColor(0, 70, 213));
  for (int y : {7, 9, 11}) painter.drawLine(5, y, 11, y);
  return QIcon(pixmap);
}

}  // namespace

// Rows is kept by reference, so the crawl's rows must outlive the model.
TResultsModel::TResultsModel(const TResultRows& rows, QObject* parent)
    : QAbstractTableModel(parent), Rows(rows), FilterScan(this), Sorter(this), PageIcon(MakePageIcon()) {
  BatchTimer.setSingleShot(true);
  BatchTimer.setInterval(BatchIntervalMs);
  connect(&BatchTimer, &QTimer::timeout, this, &TResultsModel::FlushPendingRows);
  connect(&Sorter, &TResultsSorter::Finished, this, [this] { ApplySortedOrder(Sorter.TakeOrder()); });
}

int TResultsModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a table have no children.
  if (parent.isValid()) return 0;
  return static_cast<int>(ShownRowCount());
}

int TResultsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ResultColumns().size());
}

QVariant TResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= ShownRowCount() ||
      index.column() < 0 || index.column() >= columnCount())
    return {};
  const std::size_t row = Shown(static_cast<std::size_t>(index.row()));
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return CellText(ResultColumns()[static_cast<std::size_t>(index.column())], TListRows{Rows, Facts}, row);
    case Qt::DecorationRole:
      if (index.column() == TitleColumn) return PageIcon;
      return {};
    default:
      return {};
  }
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(ResultColumns()[static_cast<std::size_t>(section)].Header);
  if (role == Qt::InitialSortOrderRole) return Qt::AscendingOrder;  // a first click sorts a to z
  return {};
}

Qt::ItemFlags TResultsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TResultsModel::RowAdded(std::size_t) {
  // A running timer is not restarted, or a steady stream of rows would put the batch off again and
  // again. Rows arriving at 0, 100 and 200 ms are all shown at about 250.
  if (!BatchTimer.isActive()) BatchTimer.start();
}

void TResultsModel::RowsCleared() {
  // Read before the cancels below, which end the work it reports; whoever heard Working still
  // needs a Settled.
  const bool wasBusy = Busy();
  BatchTimer.stop();
  Sorter.Cancel();
  FilterScan.Cancel();
  beginResetModel();
  Order.clear();
  Facts.Clear();
  Matching.clear();
  Visible.clear();
  // Filtering and Matcher are kept, so the rows that come next are narrowed by the same filter.
  SortedBy = SortingBy = -1;
  endResetModel();
  if (wasBusy) emit Settled();
}

void TResultsModel::FlushPendingRows() {
  BatchTimer.stop();
  if (Order.size() > Rows.size()) {  // rows went away without notice: start over from what is there
    RowsCleared();
    // Order is empty now, so this second call cannot take the same branch again.
    FlushPendingRows();
    return;
  }
  if (Order.size() == Rows.size()) return;
  const std::size_t first = Order.size();
  const std::size_t shownBefore = ShownRowCount();
  std::size_t matches = 0;
  // Matches are counted before the insert is announced, because beginInsertRows needs the exact
  // range. Matching also gets a flag for the rows that fail, which keeps it in step with Order.
  if (Filtering) {
    for (std::size_t i = first; i < Rows.size(); ++i) {
      const bool match = Matcher.Matches(Rows.Title(i), Rows.Url(i));
      Matching.push_back(match ? 1 : 0);
      matches += match ? 1 : 0;
    }
  }
  const std::size_t added = Filtering ? matches : Rows.size() - first;
  // The last row is inclusive: 3 rows added to 40 are announced as 40 to 42. When no new row
  // matches, nothing is announced, yet Order still grows below.
  if (added > 0) beginInsertRows({}, static_cast<int>(shownBefore), static_cast<int>(shownBefore + added) - 1);
  for (std::size_t i = first; i < Rows.size(); ++i) {
    Order.push_back(static_cast<std::uint32_t>(i));
    if (Filtering && Matching[i]) Visible.push_back(static_cast<std::uint32_t>(i));
  }
  if (added > 0) endInsertRows();
}

void TResultsModel::sort(int column, Qt::SortOrder order) {
  // Waiting rows are taken in first, so the sort covers them and SortingCount is exact.
  FlushPendingRows();
  Sorter.Cancel();
  SortingCount = Order.size();
  if (column < 0 || column >= columnCount()) {
    SortingBy = -1;
    // Arrival order is just 0, 1, 2 and so on, so it is applied at once without the sorter.
    std::vector<std::uint32_t> arrival(SortingCount);
    std::iota(arrival.begin(), arrival.end(), 0u);
    ApplySortedOrder(std::move(arrival));
    return;
  }
  SortingBy = column;
  emit Working();
  Sorter.Start(TListRows{Rows, Facts}, SortingCount, ResultColumns()[static_cast<std::size_t>(column)], order);
}

// If 1000 rows were being sorted and 1030 are shown by now, indexes 1000 to 1029 are appended.
void TResultsModel::ApplySortedOrder(std::vector<std::uint32_t> sorted) {
  // Rows shown since the sort began keep their place at the end, in arrival order.
  for (std::size_t i = SortingCount; i < Order.size(); ++i) sorted.push_back(static_cast<std::uint32_t>(i));
  if (sorted.size() != Order.size()) return;  // the rows were cleared meanwhile
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  Order = std::move(sorted);
  if (Filtering) RebuildVisible();
  // The selection is dropped: it would otherwise point at whatever row moved into its place.
  const QModelIndexList persistent = persistentIndexList();
  // Each persistent index is mapped to an invalid one, and the two lists must be of equal length.
  changePersistentIndexList(persistent, QModelIndexList(persistent.size()));
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  // Set only now, so RowsForSitemap goes by the order in view and not by a sort still under way.
  SortedBy = SortingBy;
  emit Settled();
}

void TResultsModel::RebuildVisible() {
  Visible.clear();
  // Matching is indexed by crawl row, not by place: Order 2, 0, 1 with flags 1, 0, 1 gives Visible
  // 2, 0.
  for (const std::uint32_t row : Order)
    if (Matching[row]) Visible.push_back(row);
}

void TResultsModel::SetFilter(const QString& text) {
  FlushPendingRows();
  // A further key press drops the scan for the text before it.
  FilterScan.Cancel();
  auto matcher = std::make_shared<TRowMatcher>(text);
  if (matcher->Empty()) {
    ApplyFilter(std::move(*matcher), {});
    return;
  }
  // The rows shown now are scanned in slices; rows shown meanwhile are matched at the end.
  auto matching = std::make_shared<std::vector<char>>();
  matching->reserve(Order.size());
  const std::size_t count = Order.size();
  emit Working();
  // The scan goes by crawl index and not by display order, so a sort applied between two slices
  // does not disturb it.
  FilterScan.Start(
      [this, matcher, matching, count](const QDeadlineTimer& deadline) {
        // The flags gathered so far mark where to resume: a slice that stops at row 2048 leaves
        // 2048 flags, and the next begins there. The clock is read once in 1024 rows.
        for (std::size_t i = matching->size(); i < count; ++i) {
          if ((i & 1023) == 0 && i != 0 && deadline.hasExpired()) return false;
          matching->push_back(matcher->Matches(Rows.Title(i), Rows.Url(i)) ? 1 : 0);
        }
        return true;
      },
      [this, matcher, matching] { ApplyFilter(std::move(*matcher), std::move(*matching)); });
}

void TResultsModel::ApplyFilter(TRowMatcher matcher, std::vector<char> matching) {
  // The number of rows shown may change, so this is a full reset, where a sort is only a layout
  // change.
  beginResetModel();
  Matcher = std::move(matcher);
  Filtering = !Matcher.Empty();
  Matching = std::move(matching);
  Visible.clear();
  if (Filtering) {
    // Covers rows added during the scan; RebuildVisible reads a flag for each row in Order.
    for (std::size_t i = Matching.size(); i < Order.size(); ++i)
      Matching.push_back(Matcher.Matches(Rows.Title(i), Rows.Url(i)) ? 1 : 0);
    RebuildVisible();
  }
  endResetModel();
  emit Settled();
}

TResultRows TResultsModel::RowsForSitemap() {
  TResultRows rows;
  // Taken from the crawl's rows and not from Order, so rows still waiting for the timer are
  // included.
  rows.BorrowRows(Rows);
  if (SortedBy == TitleColumn) ::SortRows(rows, TSortOrder::Title);
  else if (SortedBy == UrlColumn) ::SortRows(rows, TSortOrder::Url);
  return rows;
}
