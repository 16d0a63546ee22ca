#pragma once
// The "Site breakdown" tab: the listed pages by path (TSiteTreeModel in a tree view) beside a
// chart of the pages by path depth. The tree is built from the crawl's rows in slices
// (TSlicedWork) and shown when complete, so a million rows never hold up the window; while
// the tab is shown it is built again a second after new rows came, keeping the folders the
// user opened open.

#include <QTimer>
#include <QWidget>
#include <memory>
#include <set>
#include <string>

#include "app/SiteTree.h"
#include "app/SlicedWork.h"

class QAbstractItemModel;
class QTreeView;
class TBarChart;
class TSiteTreeModel;

class TSiteTreePage : public QWidget {
 public:
  static constexpr int RefreshMs = 1000;

  // list: the results list's model, whose inserts and resets tell of new or cleared rows.
  TSiteTreePage(const TResultRows& rows, QAbstractItemModel* list, QWidget* parent = nullptr);

  // Starts building the tree from the rows as they are now.
  void Rebuild();
  bool Building() const { return Build.Running(); }
  TSiteTreeModel& Model() { return *TreeModel; }
  QTreeView* TreeView = nullptr;  // "SiteTreeView"
  TBarChart* DepthChart = nullptr;  // "DepthChart"

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void RowsChanged();
  void ShowBuilt();
  std::set<std::string> ExpandedFolders() const;
  void Expand(const std::set<std::string>& keys);

  const TResultRows& Rows;
  TSiteTreeModel* TreeModel = nullptr;
  TSlicedWork Build;
  std::unique_ptr<TSiteTree> Next;  // being built
  QTimer Refresh;
  bool FirstShown = true;  // the sites open the first time a tree is shown
};
