/*
 * Shows the listed pages as a folder tree beside two bar charts, and keeps the tree in step with a
 * list that grows during a crawl. Row changes start a timer, the timer starts a build in slices,
 * and ShowBuilt swaps the finished tree in; Next holds the tree being built, while the model keeps
 * showing the old one. Comparing RowsAdded with the number of rows tells whether the shown tree is
 * behind. The status chart is fed separately, by UrlSettled, and does not depend on the tree.
 */
#include "app/SiteTreePage.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>

#include "app/BarChart.h"
#include "app/SiteTreeModel.h"

namespace {

constexpr std::size_t DepthBars = 10;  // the last bar counts that depth and deeper

// Depths 0 to 8 get a bar each and the rest are summed in "9+": counts of 4 at depth 9 and 2 at
// depth 11 make that bar 6.
TBarChart::TBars DepthBarsOf(const std::vector<std::uint32_t>& byDepth) {
  TBarChart::TBars bars;
  for (std::size_t depth = 0; depth < byDepth.size(); ++depth) {
    if (depth + 1 < DepthBars) {
      bars.emplace_back(QString::number(depth), byDepth[depth]);
      continue;
    }
    if (bars.size() < DepthBars) bars.emplace_back(QString::number(depth) + "+", 0);
    bars.back().second += byDepth[depth];
  }
  return bars;
}

}  // namespace

TSiteTreePage::TSiteTreePage(const TResultRows& rows, QAbstractItemModel* list, QWidget* parent)
    : QWidget(parent), Rows(rows), Build(this) {
  TreeModel = new TSiteTreeModel(rows, this);
  TreeView = new QTreeView(this);
  TreeView->setObjectName("SiteTreeView");
  TreeView->setModel(TreeModel);
  TreeView->setUniformRowHeights(true);
  TreeView->header()->setStretchLastSection(false);
  TreeView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  TreeView->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  DepthChart = new TBarChart(this);
  DepthChart->setObjectName("DepthChart");
  // The caption is set once here; later updates read it back from the chart and change only the
  // bars.
  DepthChart->SetBars(QStringLiteral("Pages by path depth"), {});
  StatusChart = new TBarChart(this);
  StatusChart->setObjectName("StatusChart");
  ShowStatusCounts();
  auto* charts = new QVBoxLayout;
  charts->addWidget(DepthChart, 1);
  charts->addWidget(StatusChart, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(TreeView, 3);
  layout->addLayout(charts, 2);

  // RowsChanged leaves a running timer alone, so a steady stream of rows gives a rebuild after the
  // interval instead of pushing it back each time.
  Refresh.setSingleShot(true);
  Refresh.setInterval(RefreshMs);
  connect(&Refresh, &QTimer::timeout, this, &TSiteTreePage::Rebuild);
  connect(list, &QAbstractItemModel::rowsInserted, this, &TSiteTreePage::RowsChanged);
  connect(list, &QAbstractItemModel::modelReset, this, &TSiteTreePage::RowsChanged);
}

void TSiteTreePage::UrlSettled(const TUrlFacts& facts) {
  std::size_t bar = 0;
  // A failure without a status goes to the last bar. Otherwise the class decides: 204 gives bar 0
  // and 404 gives bar 2, and a failed URL that did answer 500 counts under 5xx.
  if (facts.Verdict == TUrlVerdict::Failed && facts.Status == 0) bar = 4;
  else if (facts.Status >= 200 && facts.Status <= 599) bar = static_cast<std::size_t>(facts.Status / 100 - 2);
  else return;  // never requested, or an answer of no such class
  ++ByStatus[bar];
  ShowStatusCounts();
}

void TSiteTreePage::CrawlStarted() {
  ByStatus = {};
  ShowStatusCounts();
}

void TSiteTreePage::ShowStatusCounts() {
  TBarChart::TBars bars;
  const char* labels[] = {"2xx", "3xx", "4xx", "5xx", "failed"};
  for (std::size_t bar = 0; bar < ByStatus.size(); ++bar) bars.emplace_back(QString::fromLatin1(labels[bar]), ByStatus[bar]);
  if (ByStatus == decltype(ByStatus){}) bars.clear();  // "No pages yet"
  StatusChart->SetBars(QStringLiteral("URLs requested by status"), std::move(bars));
}

void TSiteTreePage::RowsChanged() {
  // Fewer rows than a tree has taken in can only mean that rows were removed. Next is empty unless
  // a build was started and not yet shown, hence the test before its use.
  if (Rows.size() < TreeModel->Tree().RowsAdded() || (Next && Rows.size() < Next->RowsAdded())) {
    // The rows were cleared: the tree must not show rows that are gone.
    Build.Cancel();
    // The build step works on Next, so the build is cancelled before Next is released.
    Next.reset();
    TreeModel->Show(std::make_unique<TSiteTree>());
    DepthChart->SetBars(DepthChart->Caption(), {});
  }
  const bool stale = Rows.size() != TreeModel->Tree().RowsAdded();  // a new filter changes no page
  // A hidden page does no work, as showEvent catches up later; rows that arrive during a build are
  // picked up at the end of ShowBuilt.
  if (stale && isVisible() && !Refresh.isActive() && !Build.Running()) Refresh.start();
}

void TSiteTreePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!Build.Running() && TreeModel->Tree().RowsAdded() != Rows.size()) Rebuild();
}

void TSiteTreePage::Rebuild() {
  Refresh.stop();
  Next = std::make_unique<TSiteTree>();
  // The count is fixed at the start, so a fast crawl cannot keep one build going without end.
  const std::size_t count = Rows.size();
  Build.Start(
      [this, count](const QDeadlineTimer& deadline) {
        // RowsAdded doubles as the place to resume: a slice that stopped before row 512 has added
        // rows 0 to 511, and the next one goes on from there. Rows.size() is read again because
        // the list may have shrunk.
        for (std::size_t row = Next->RowsAdded(); row < count && row < Rows.size(); ++row) {
          // The clock is read once in 256 rows to keep the check cheap, and before the row is
          // added, so that no row is taken twice.
          if ((row & 255) == 0 && deadline.hasExpired()) return false;
          Next->AddRow(Rows, row);
        }
        Next->Finish();
        return true;
      },
      [this] { ShowBuilt(); });
}

void TSiteTreePage::ShowBuilt() {
  // The open folders must be read before Show, since the model reset makes the view forget them.
  // The depth bars also come first, because Show takes Next away.
  const std::set<std::string> expanded = ExpandedFolders();
  DepthChart->SetBars(DepthChart->Caption(), DepthBarsOf(Next->PagesByDepth()));
  TreeModel->Show(std::move(Next));
  Expand(expanded);
  // The sites are opened once, with the first tree that has rows; after that the user's own choice
  // is carried over.
  if (FirstShown && TreeModel->rowCount() > 0) {
    FirstShown = false;
    for (int row = 0; row < TreeModel->rowCount(); ++row) TreeView->expand(TreeModel->index(row, 0));
  }
  if (isVisible() && TreeModel->Tree().RowsAdded() != Rows.size()) Refresh.start();
}

// A folder is known by the names from its site down, joined by new lines.
std::set<std::string> TSiteTreePage::ExpandedFolders() const {
  // Names are used because folder ids and row positions may differ in the next tree.
  std::set<std::string> keys;
  const TSiteTree& tree = TreeModel->Tree();
  std::function<void(const QModelIndex&, const std::string&)> walk = [&](const QModelIndex& parent,
                                                                         const std::string& key) {
    const std::uint32_t parentFolder = TreeModel->FolderAt(parent);
    for (std::uint32_t id : tree.Folder(parentFolder).Folders) {
      const QModelIndex index = TreeModel->index(static_cast<int>(tree.Folder(id).RowInParent), 0, parent);
      // Nothing below a closed folder is visited, so folders left open inside it are not
      // remembered.
      if (!TreeView->isExpanded(index)) continue;
      const std::string own = key + tree.Folder(id).Name + '\n';
      keys.insert(own);
      walk(index, own);
    }
  };
  walk({}, {});
  return keys;
}

void TSiteTreePage::Expand(const std::set<std::string>& keys) {
  if (keys.empty()) return;
  const TSiteTree& tree = TreeModel->Tree();
  std::function<void(const QModelIndex&, const std::string&)> walk = [&](const QModelIndex& parent,
                                                                         const std::string& key) {
    for (std::uint32_t id : tree.Folder(TreeModel->FolderAt(parent)).Folders) {
      const std::string own = key + tree.Folder(id).Name + '\n';
      // A folder without a key was closed or is new, and no key can exist below it, so its whole
      // branch is skipped.
      if (!keys.count(own)) continue;
      const QModelIndex index = TreeModel->index(static_cast<int>(tree.Folder(id).RowInParent), 0, parent);
      // The parent is opened before the walk goes down to its children.
      TreeView->expand(index);
      walk(index, own);
    }
  };
  walk({}, {});
}
