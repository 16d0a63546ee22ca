#include "app/ResultsModel.h"

#include <QPainter>
#include <QPixmap>

#include "app/DisplayText.h"

namespace {

// A small sheet of paper with a folded corner and three lines of text.
QIcon MakePageIcon() {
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

TResultsModel::TResultsModel(const TResultRows& rows, QObject* parent)
    : QAbstractTableModel(parent), Rows(rows), PageIcon(MakePageIcon()) {
  BatchTimer.setSingleShot(true);
  BatchTimer.setInterval(BatchIntervalMs);
  connect(&BatchTimer, &QTimer::timeout, this, &TResultsModel::FlushPendingRows);
}

int TResultsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(Shown.size());
}

int TResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= Shown.size()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return DisplayLine(index.column() == 0 ? Shown.Title(row) : Shown.Url(row));
    case Qt::DecorationRole:
      if (index.column() == 0) return PageIcon;
      return {};
    default:
      return {};
  }
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == 0) return QStringLiteral("Page Title");
  if (section == 1) return QStringLiteral("Page URL");
  return {};
}

Qt::ItemFlags TResultsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TResultsModel::RowAdded(std::size_t) {
  if (!BatchTimer.isActive()) BatchTimer.start();
}

void TResultsModel::RowsCleared() {
  BatchTimer.stop();
  beginResetModel();
  Shown.clear();
  endResetModel();
}

void TResultsModel::FlushPendingRows() {
  BatchTimer.stop();
  if (Shown.size() > Rows.size()) {  // rows went away without notice: start over from what is there
    beginResetModel();
    Shown.clear();
    Shown.BorrowRows(Rows);
    endResetModel();
    return;
  }
  if (Shown.size() == Rows.size()) return;
  const std::size_t first = Shown.size();
  beginInsertRows({}, static_cast<int>(first), static_cast<int>(Rows.size()) - 1);
  Shown.BorrowRows(Rows, first);
  endInsertRows();
}

const TResultRows& TResultsModel::RowsInDisplayOrder() {
  FlushPendingRows();
  return Shown;
}

void TResultsModel::SortRows(TSortOrder order) {
  FlushPendingRows();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  ::SortRows(Shown, order);
  // The selection is dropped: it would otherwise point at whatever row moved into its place.
  const QModelIndexList persistent = persistentIndexList();
  changePersistentIndexList(persistent, QModelIndexList(persistent.size()));
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
