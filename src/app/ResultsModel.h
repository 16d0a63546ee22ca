#pragma once
// TResultsModel: the results list's table model over the crawl's rows, which it never
// owns. New rows are announced in batches: RowAdded only notes them and a short timer
// inserts them all at once, so a fast crawl costs a few repaints a second, not one per row.

#include <QAbstractTableModel>
#include <QIcon>
#include <QTimer>
#include <cstddef>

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

  // Row `row` of the rows was appended; it is shown with the next batch.
  void RowAdded(std::size_t row);
  // All rows were removed.
  void RowsCleared();
  // Shows every row appended so far at once.
  void FlushPendingRows();
  // Sorts the rows in place by column 0 (title) or 1 (URL), ascending, and shows them.
  void SortRows(TResultRows& rows, int sortColumn);

  std::size_t ShownRowCount() const { return Shown; }

 private:
  const TResultRows& Rows;
  std::size_t Shown = 0;
  QTimer BatchTimer;
  QIcon PageIcon;
};
