#pragma once
// The "Site breakdown" tab: the listed pages by path (TSiteTreeModel in a tree view) beside a
// chart of the pages by path depth and one of the URLs requested by status (2xx to 5xx, or
// failed), counted as the crawl settles them. The tree is built from the crawl's rows in slices
// (TSlicedWork) and shown when complete, so a million rows never hold up the window; while
// the tab is shown it is built again a second after new rows came, keeping the folders the
// user opened open.

#include <QTimer>
#include <QWidget>
#include <memory>
#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "app/SiteTree.h"
#include "app/SlicedWork.h"
#include "crawl/UrlFacts.h"

class QAbstractItemModel;
class QTreeView;
class TBarChart;
class TSiteTreeModel;

class TSiteTreePage : public QWidget {
 public:
  static constexpr int RefreshMs = 1000;

  // list: the results list's model, whose inserts and resets tell of new or cleared rows.
  TSiteTreePage(const TResultRows& rows, QAbstractItemModel* list, QWidget* parent = nullptr);

  // A request's end counts in the chart by status; the counts start again with each crawl.
  void UrlSettled(const TUrlFacts& facts);
  void CrawlStarted();
  // Starts building the tree from the rows as they are now.
  void Rebuild();
  bool Building() const { return Build.Running(); }
  TSiteTreeModel& Model() { return *TreeModel; }
  QTreeView* TreeView = nullptr;  // "SiteTreeView"
  TBarChart* DepthChart = nullptr;  // "DepthChart"
  TBarChart* StatusChart = nullptr;  // "StatusChart"

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void RowsChanged();
  void ShowBuilt();
  std::set<std::string> ExpandedFolders() const;
  void Expand(const std::set<std::string>& keys);

  void ShowStatusCounts();

  const TResultRows& Rows;
  std::array<std::uint64_t, 5> ByStatus{};  // 2xx, 3xx, 4xx, 5xx, failed
  TSiteTreeModel* TreeModel = nullptr;
  TSlicedWork Build;
  std::unique_ptr<TSiteTree> Next;  // being built
  QTimer Refresh;
  bool FirstShown = true;  // the sites open the first time a tree is shown
};
