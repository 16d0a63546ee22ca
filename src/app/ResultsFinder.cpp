/*
 * Builds the filter field and the find and copy shortcuts, and wires them to the list and its
 * model. Each edit of the field goes straight to the model's SetFilter, while copying goes the
 * other way: selected view rows are turned into indexes of the crawl's rows and read from there.
 * The field has no layout, so an event filter on the bar places it again at each resize.
 */
#include "app/ResultsFinder.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QShortcut>
#include <QTableView>
#include <algorithm>
#include <vector>

#include "app/DisplayText.h"
#include "app/ResultsModel.h"

namespace {

constexpr int FieldWidth = 260;
constexpr int MinimumFieldWidth = 140;

}  // namespace

std::vector<int> SelectedListRows(const QTableView* view) {
  std::vector<int> rows;
  // A view has no selection model until it is given a model.
  const QItemSelectionModel* selection = view->selectionModel();
  if (!selection) return rows;
  for (const QItemSelectionRange& range : selection->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  // Ranges come in no promised order and may meet the same row in several columns: 5, 6, 2, 2
  // becomes 2, 5, 6.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

TResultsFinder::TResultsFinder(QWidget* window, QWidget* bar, QTableView* list, TResultsModel* model)
    : QObject(bar), Bar(bar), List(list), Model(model) {
  FilterEdit = new QLineEdit(bar);
  FilterEdit->setObjectName("FilterEdit");
  FilterEdit->setPlaceholderText("Filter by title or URL (Ctrl+F)");
  FilterEdit->setClearButtonEnabled(true);
  connect(FilterEdit, &QLineEdit::textChanged, model, &TResultsModel::SetFilter);
  auto* find = new QShortcut(QKeySequence::Find, window);
  connect(find, &QShortcut::activated, FilterEdit, [this] {
    FilterEdit->setFocus(Qt::ShortcutFocusReason);
    // With the old filter selected, typing replaces it.
    FilterEdit->selectAll();
  });
  // The shortcut works only while the list itself has the focus, so Ctrl+C in the filter field
  // still copies the field's own text.
  auto* copy = new QShortcut(QKeySequence::Copy, list, nullptr, nullptr, Qt::WidgetShortcut);
  connect(copy, &QShortcut::activated, this, &TResultsFinder::CopySelectedRows);
  // A sort of many rows takes a moment: the list says it is busy meanwhile.
  connect(model, &TResultsModel::Working, list, [list] { list->viewport()->setCursor(Qt::BusyCursor); });
  // Working may come several times before one Settled, as when the user types on during a scan. A
  // widget's cursor does not stack, so one unset is enough.
  connect(model, &TResultsModel::Settled, list, [list] { list->viewport()->unsetCursor(); });
  bar->installEventFilter(this);
  PlaceField();
}

QString TResultsFinder::SelectedRowsText() const {
  QString text;
  const TResultRows& rows = Model->CrawlRows();
  for (const int row : SelectedListRows(List)) {
    // A view row is a place in the sorted and filtered list and must be translated before the
    // crawl's rows are read.
    const std::size_t index = Model->RowIndex(row);
    text += DisplayLine(rows.Title(index)) + u'\t' + DisplayLine(rows.Url(index)) + u'\n';
  }
  return text;
}

void TResultsFinder::CopySelectedRows() const {
  const QString text = SelectedRowsText();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void TResultsFinder::PlaceField() {
  // Beside the buttons (330 pixels) the progress line keeps about 220.
  const int width = std::clamp(Bar->width() - 330 - 220, MinimumFieldWidth, FieldWidth);
  // A bar 1000 wide gives 450, cut to 260, at x 732; one 750 wide gives 200, at x 542. Below 690
  // the field stays at 140.
  FilterEdit->setGeometry(Bar->width() - width - 8, 5, width, 23);
}

bool TResultsFinder::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == Bar) PlaceField();
  return QObject::eventFilter(watched, event);
}
