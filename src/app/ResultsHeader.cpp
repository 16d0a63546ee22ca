#include "app/ResultsHeader.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <algorithm>
#include <cmath>

#include "app/ResultColumns.h"

namespace {

constexpr int MinimumTextWidth = 40;

}  // namespace

TResultsHeader::TResultsHeader(QTableView* list)
    : QObject(list), List(list), Viewport(list->viewport()), Menu(new QMenu(list)) {
  Menu->setObjectName("ColumnsMenu");
  QHeaderView* header = List->horizontalHeader();
  header->setSectionsMovable(true);
  header->setStretchLastSection(true);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this, &TResultsHeader::ShowColumnsMenu);
  connect(header, &QHeaderView::sectionMoved, this, [this] {
    FittedWidth = -1;
    Fit();
  });
  for (const TResultColumn& column : ResultColumns()) {
    QAction* entry = Menu->addAction(QString::fromLatin1(column.Header));
    entry->setCheckable(true);
    entry->setChecked(true);
    const int logical = static_cast<int>(Widths.size());
    connect(entry, &QAction::toggled, this, [this, logical](bool shown) { SetColumnShown(logical, shown); });
    Widths.push_back(column.DesignWidth);
  }
  // Columns a webmaster asks for now and then start hidden, so the list reads at 1024 wide.
  for (std::size_t column = 0; column < ResultColumns().size(); ++column)
    if (!ResultColumns()[column].ShownAtFirst) SetColumnShown(static_cast<int>(column), false);
  // The viewport is resized after the list, so its width is the new one here.
  Viewport->installEventFilter(this);
}

bool TResultsHeader::Stretches(int column) const {
  return ResultColumns()[static_cast<std::size_t>(column)].Stretches;
}

QByteArray TResultsHeader::State() const { return List->horizontalHeader()->saveState(); }

bool TResultsHeader::Restore(const QByteArray& state) {
  QHeaderView* header = List->horizontalHeader();
  const QByteArray before = header->saveState();
  if (state.isEmpty() || !header->restoreState(state) || header->count() != static_cast<int>(Widths.size()) ||
      header->hiddenSectionCount() == header->count()) {
    header->restoreState(before);
    return false;
  }
  // The state holds the stretch of the section that was last then, as a resize mode of
  // its own: every section is interactive again and the last one in view stretches.
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);  // the list starts in arrival order
  const QList<QAction*> entries = Menu->actions();
  for (int column = 0; column < header->count(); ++column) {
    // A hidden section's size reads 0: it comes back at its design width.
    Widths[static_cast<std::size_t>(column)] = header->isSectionHidden(column)
                                                   ? ResultColumns()[static_cast<std::size_t>(column)].DesignWidth
                                                   : header->sectionSize(column);
    const QSignalBlocker quiet(entries[column]);
    entries[column]->setChecked(!header->isSectionHidden(column));
  }
  FittedWidth = -1;
  Fit();
  return true;
}

void TResultsHeader::SetColumnShown(int column, bool shown) {
  QHeaderView* header = List->horizontalHeader();
  if (column < 0 || column >= header->count()) return;
  // The last column in view stays.
  if (!shown && !header->isSectionHidden(column) && header->count() - header->hiddenSectionCount() <= 1) shown = true;
  // A column shown comes back at its width: as the last in view, the header would never
  // shrink it below the size it had when shown (the default, for one hidden at first).
  if (shown && header->isSectionHidden(column))
    header->resizeSection(column, static_cast<int>(std::lround(Widths[static_cast<std::size_t>(column)])));
  header->setSectionHidden(column, !shown);
  QAction* entry = Menu->actions().value(column);
  if (entry && entry->isChecked() != shown) {
    const QSignalBlocker quiet(entry);
    entry->setChecked(shown);
  }
  FittedWidth = -1;
  Fit();
}

void TResultsHeader::ShowColumnsMenu(const QPoint& position) {
  Menu->popup(List->horizontalHeader()->mapToGlobal(position));
}

void TResultsHeader::Fit() {
  QHeaderView* header = List->horizontalHeader();
  if (!List->model() || header->count() != static_cast<int>(Widths.size()) || Fitting) return;
  const int width = Viewport->width();
  if (width <= 0) return;
  Fitting = true;
  int last = -1;
  for (int visual = header->count() - 1; visual >= 0 && last < 0; --visual)
    if (!header->isSectionHidden(header->logicalIndex(visual))) last = header->logicalIndex(visual);
  // A width the user dragged since the last fit is taken as it is.
  double textWidths = 0;
  int fixed = 0;
  for (int column = 0; column < header->count(); ++column) {
    if (header->isSectionHidden(column)) continue;
    double& exact = Widths[static_cast<std::size_t>(column)];
    if (column != last && FittedWidth > 0 && std::abs(header->sectionSize(column) - std::lround(exact)) > 1)
      exact = header->sectionSize(column);
    if (Stretches(column)) textWidths += exact;
    else fixed += static_cast<int>(std::lround(exact));
  }
  const double room = std::max(0, width - fixed);
  for (int column = 0; column < header->count(); ++column) {
    if (header->isSectionHidden(column)) continue;
    double& exact = Widths[static_cast<std::size_t>(column)];
    if (Stretches(column) && textWidths > 0) exact = std::max<double>(MinimumTextWidth, exact * room / textWidths);
    if (column != last) header->resizeSection(column, static_cast<int>(std::lround(exact)));
  }
  FittedWidth = width;
  Fitting = false;
}

bool TResultsHeader::eventFilter(QObject* watched, QEvent* event) {
  // Only a pointer comparison: the filter also sees the events of a list being destroyed.
  if (event->type() == QEvent::Resize && watched == Viewport && Viewport->width() != FittedWidth) Fit();
  return QObject::eventFilter(watched, event);
}
