/*
 * Lays out the count line, the report button and the problem table, and keeps the count in step
 * with the model. URLs pass through UrlSettled to the model, whose row and reset signals call
 * ShowCount. CrawlStarted empties the list for a new crawl and records whether it has a store,
 * which decides the wording of the note.
 */
#include "app/ProblemsPage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ProblemsModel.h"

TProblemsPage::TProblemsPage(QWidget* parent) : QWidget(parent), Problems(new TProblemsModel(this)) {
  Note = new QLabel(this);
  Note->setObjectName("ProblemsNote");
  Note->setWordWrap(true);
  ReportButton = new QPushButton("Report\u2026", this);
  ReportButton->setObjectName("ProblemsReportButton");
  ReportButton->setToolTip("Write the report of the last crawl, these URLs among them, and its broken links");
  View = new QTableView(this);
  View->setObjectName("ProblemsView");
  View->setModel(Problems);
  View->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Tab then moves on to the next control instead of from cell to cell.
  View->setTabKeyNavigation(false);
  View->setWordWrap(false);
  View->verticalHeader()->hide();
  View->verticalHeader()->setDefaultSectionSize(View->fontMetrics().height() + 4);
  QHeaderView* header = View->horizontalHeader();
  // The three text columns share the width that the narrow status column leaves.
  header->setSectionResizeMode(TProblemsModel::UrlColumn, QHeaderView::Stretch);
  header->setSectionResizeMode(TProblemsModel::ProblemColumn, QHeaderView::Stretch);  // "canonical → URL"
  header->setSectionResizeMode(TProblemsModel::ReferrerColumn, QHeaderView::Stretch);
  header->resizeSection(TProblemsModel::StatusColumn, 50);
  Menu = new QMenu(View);
  Menu->setObjectName("ProblemsMenu");
  CopyUrlEntry = Menu->addAction("Copy URL");
  CopyUrlEntry->setObjectName("ProblemsCopyUrlEntry");
  LinkingPagesEntry = Menu->addAction("Show the pages that link here");
  LinkingPagesEntry->setObjectName("ProblemsLinkingPagesEntry");
  // The URL is read when the entry is chosen, not when the menu opens. Without a selection the
  // clipboard keeps its content.
  connect(CopyUrlEntry, &QAction::triggered, this, [this] {
    if (const QString url = SelectedUrl(); !url.isEmpty()) QGuiApplication::clipboard()->setText(url);
  });
  View->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position comes in the viewport's coordinates, not the view's, which would be off by the
  // header's height.
  connect(View, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { Menu->popup(View->viewport()->mapToGlobal(position)); });

  auto* top = new QHBoxLayout;
  top->addWidget(Note, 1);
  top->addWidget(ReportButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(top);
  layout->addWidget(View, 1);
  // These two signals have the same signature, so one list can hold them; modelReset takes other
  // arguments and is connected on its own. Changed cells need no connection, as they leave the
  // count alone.
  for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(Problems, signal, this, &TProblemsPage::ShowCount);
  connect(Problems, &QAbstractItemModel::modelReset, this, &TProblemsPage::ShowCount);
  // No signal has come yet, so the first text is set by hand.
  ShowCount();
}

void TProblemsPage::UrlSettled(const TUrlFacts& facts) { Problems->UrlSettled(facts); }

void TProblemsPage::CrawlStarted(bool withStore) {
  // Set before Clear, whose reset signal already runs ShowCount and would otherwise show the note
  // for the previous crawl.
  WithStore = withStore;
  Problems->Clear();
  ShowCount();
}

void TProblemsPage::ShowCount() {
  const int count = Problems->rowCount();
  QString text = count == 1 ? QString("1 URL to look at.") : QString("%1 URLs to look at.").arg(count);
  if (!WithStore)
    text += " The last crawl kept no crawl store: URLs left out without a request may be missing, and the pages "
            "that link to a URL are not known.";
  Note->setText(text);
}

QString TProblemsPage::SelectedUrl() const {
  // selectedRows returns only rows selected in full, which SelectRows ensures.
  const QModelIndexList rows = View->selectionModel()->selectedRows();
  if (rows.isEmpty()) return {};
  // This is the cell's display text, as DisplayLine made it, not the string the model stores.
  return Problems->data(Problems->index(rows.first().row(), TProblemsModel::UrlColumn)).toString();
}
