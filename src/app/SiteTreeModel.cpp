/*
 * Presents the folder tree to a view without building an object per row. An index carries the id
 * of the folder it is listed in, and its row number tells whether it is a sub-folder or a page:
 * FolderAt makes that decision, and the row count, data and child indexes build on it. The rows
 * are held by reference and read on demand, so they must outlive the model, and row numbers are
 * checked against their current size.
 */
#include "app/SiteTreeModel.h"

#include <utility>

#include "app/DisplayText.h"

TSiteTreeModel::TSiteTreeModel(const TResultRows& rows, QObject* parent)
    : QAbstractItemModel(parent), Rows(rows), Shown(std::make_unique<TSiteTree>()) {}

void TSiteTreeModel::Show(std::unique_ptr<TSiteTree> tree) {
  beginResetModel();
  Shown = std::move(tree);
  endResetModel();
}

std::uint32_t TSiteTreeModel::FolderAt(const QModelIndex& index) const {
  if (!index.isValid()) return TSiteTree::Root;
  const TSiteTree::TFolder& listedIn = Shown->Folder(static_cast<std::uint32_t>(index.internalId()));
  const auto row = static_cast<std::size_t>(index.row());
  // Sub-folders come first: in a folder with 2 of them, rows 0 and 1 are folders and row 2 is its
  // first page.
  return row < listedIn.Folders.size() ? listedIn.Folders[row] : NoFolder;
}

QModelIndex TSiteTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= 2 || row >= rowCount(parent)) return {};
  // A page as parent has a row count of 0 and was turned away above, so FolderAt gives a real
  // folder here.
  return createIndex(row, column, static_cast<quintptr>(FolderAt(parent)));
}

QModelIndex TSiteTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const auto listedIn = static_cast<std::uint32_t>(child.internalId());
  if (listedIn == TSiteTree::Root) return {};
  const TSiteTree::TFolder& folder = Shown->Folder(listedIn);
  // The parent index stands for the folder listedIn itself, so it needs that folder's own row and,
  // as its id, the folder above. RowInParent is right only after the tree's Finish.
  return createIndex(static_cast<int>(folder.RowInParent), 0, static_cast<quintptr>(folder.Parent));
}

int TSiteTreeModel::rowCount(const QModelIndex& parent) const {
  // Children hang under column 0 only, which matches the column parent() returns.
  if (parent.column() > 0) return 0;
  const std::uint32_t folder = FolderAt(parent);
  if (folder == NoFolder) return 0;
  const TSiteTree::TFolder& shown = Shown->Folder(folder);
  return static_cast<int>(shown.Folders.size() + shown.PageRows.size());
}

int TSiteTreeModel::columnCount(const QModelIndex&) const { return 2; }

bool TSiteTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant TSiteTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const std::uint32_t folder = FolderAt(index);
  if (folder != NoFolder) {
    const TSiteTree::TFolder& shown = Shown->Folder(folder);
    if (role == Qt::DisplayRole)
      return index.column() == 0 ? DisplayLine(shown.Name) : QVariant(static_cast<qulonglong>(shown.Pages));
    // NoRow is the largest 32-bit value, so this one comparison also covers folders whose own URL
    // is not listed.
    if (role == Qt::ToolTipRole && shown.OwnRow < Rows.size()) return DisplayLine(Rows.Url(shown.OwnRow));
    if (role == Qt::TextAlignmentRole && index.column() == 1) return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }
  const TSiteTree::TFolder& listedIn = Shown->Folder(static_cast<std::uint32_t>(index.internalId()));
  const std::uint32_t row = listedIn.PageRows[static_cast<std::size_t>(index.row()) - listedIn.Folders.size()];
  if (row >= Rows.size()) return {};  // the rows went away before the tree did
  if (role == Qt::DisplayRole) {
    if (index.column() == 1) return {};
    const std::string_view name = TSiteTree::PageName(Rows.Url(row));
    // The name is empty for a URL ending in a slash, which is among the pages when an earlier row
    // already became the folder's own page.
    return name.empty() ? QStringLiteral("(this folder)") : DisplayLine(name);
  }
  if (role == Qt::ToolTipRole) return DisplayLine(Rows.Url(row));
  return {};
}

QVariant TSiteTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? QStringLiteral("Path") : QStringLiteral("Pages");
}
