#pragma once
// TResultsModel: the results list's table model over the crawl's rows, which it never owns
// or reorders: it shows them as indexes in display order, the columns of ResultColumns(),
// with what the crawl settled of each row (TRowFacts).
// New rows are announced in batches: RowAdded only notes them and a short timer inserts them
// all at once, so a fast crawl costs a few repaints a second, not one per row; they join the
// list at its end. A header click sorts (TResultsSorter) and the filter field narrows the
// list to the rows that match (scanned in slices); both work while the window goes on, the
// list showing what it showed until the new order or match is ready (Settled).

#include <QAbstractTableModel>
#include <QIcon>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/ResultsSorter.h"
#include "app/RowFacts.h"
#include "app/RowMatcher.h"
#include "app/SlicedWork.h"
#include "output/ResultRows.h"

class TResultsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int BatchIntervalMs = 250;

  explicit TResultsModel(const TResultRows& rows, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Orders the list by column, both ways; a column of -1 gives the arrival order. The
  // selection is dropped when the new order is shown.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Row `row` of the rows was appended; it is shown with the next batch.
  void RowAdded(std::size_t row);
  // What the crawl settled of a URL: a listed one's facts go to its row.
  void UrlSettled(const TUrlFacts& facts) { Facts.Settled(Rows, facts); }
  const TRowFacts& RowFacts() const { return Facts; }
  // All rows were removed.
  void RowsCleared();
  // Shows every row appended so far at once.
  void FlushPendingRows();
  // Shows only the rows whose title or URL contains text (letter case ignored); an empty
  // text shows every row.
  void SetFilter(const QString& text);
  // A sort or a new filter is under way.
  bool Busy() const { return Sorter.Running() || FilterScan.Running(); }

  // The index in the crawl's rows of the list's row `row`.
  std::size_t RowIndex(int row) const { return Shown(static_cast<std::size_t>(row)); }
  // The crawl's rows, which RowIndex indexes.
  const TResultRows& CrawlRows() const { return Rows; }
  std::size_t ShownRowCount() const { return Filtering ? Visible.size() : Order.size(); }
  // What a site map is saved from: every row of the crawl (the filter narrows only what the
  // list shows), in the site map's own order for the column the list is sorted by (ascending
  // by title or URL, bytes with a-z folded, whichever way the list shows it), else as they
  // arrived. A view that borrows the crawl's rows.
  TResultRows RowsForSitemap();

 signals:
  // A sort or a filter has begun, and the list shows the old rows until Settled.
  void Working();
  // A sort or a filter has been applied to the list.
  void Settled();

 private:
  std::size_t Shown(std::size_t row) const { return Filtering ? Visible[row] : Order[row]; }
  void ApplySortedOrder(std::vector<std::uint32_t> sorted);
  void ApplyFilter(TRowMatcher matcher, std::vector<char> matching);
  void RebuildVisible();

  const TResultRows& Rows;
  TRowFacts Facts;
  std::vector<std::uint32_t> Order;  // every row shown so far, in display order
  bool Filtering = false;
  TRowMatcher Matcher{QString()};
  std::vector<char> Matching;         // by index in the rows, while filtering: 1 for a match
  std::vector<std::uint32_t> Visible;  // the rows of Order that match, while filtering
  TSlicedWork FilterScan;
  TResultsSorter Sorter;
  int SortedBy = -1;
  int SortingBy = -1;
  std::size_t SortingCount = 0;  // rows the sort under way orders
  QTimer BatchTimer;
  QIcon PageIcon;
};
