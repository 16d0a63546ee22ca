#pragma once
// TResultsModel: the results list's table model over the crawl's rows, which it never
// owns or reorders: it shows them through a view of its own (rows borrowed in display
// order), which a header click sorts. New rows are announced in batches: RowAdded only
// notes them and a short timer inserts them all at once, so a fast crawl costs a few
// repaints a second, not one per row.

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
  // Sorts the shown rows ascending by title or URL (stable, so a sort by one column keeps
  // the order of the last sort among equal keys) and shows them.
  void SortRows(TSortOrder order);
  // Every row of the crawl in the order the list shows them, the ones not yet shown at the
  // end: what a site map is saved from.
  const TResultRows& RowsInDisplayOrder();

  std::size_t ShownRowCount() const { return Shown.size(); }

 private:
  const TResultRows& Rows;
  TResultRows Shown;  // borrowed from Rows, emptied whenever Rows is
  QTimer BatchTimer;
  QIcon PageIcon;
};
