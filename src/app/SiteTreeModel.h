#pragma once
// TSiteTreeModel: a TSiteTree for a tree view, two columns (the path segment, the pages at or
// below it). An index's internal id is the folder it is listed in; under a folder come its
// sub-folders, then its other pages. A page's tooltip is its URL.

#include <QAbstractItemModel>
#include <memory>

#include "app/SiteTree.h"

class TSiteTreeModel : public QAbstractItemModel {
 public:
  TSiteTreeModel(const TResultRows& rows, QObject* parent = nullptr);

  // Shows tree in place of the one shown (a model reset).
  void Show(std::unique_ptr<TSiteTree> tree);
  const TSiteTree& Tree() const { return *Shown; }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;

  // The folder an index shows, or NoFolder for a page.
  static constexpr std::uint32_t NoFolder = UINT32_MAX;
  std::uint32_t FolderAt(const QModelIndex& index) const;

 private:
  const TResultRows& Rows;
  std::unique_ptr<TSiteTree> Shown;
};
