#pragma once
// The results list's header: its columns fill the list's width at every size, and the user
// may hide and show them (the header's context menu, "ColumnsMenu") and drag them into
// another order. A text column's width is its share of the room the others leave, so a
// wider list widens the title and URL in proportion; other columns keep their width; the
// last column in view takes what is left. A width the user drags becomes the new share.
// State and Restore carry the layout (order, widths, hidden columns) between runs.

#include <QByteArray>
#include <QObject>
#include <vector>

class QMenu;
class QTableView;
class QWidget;

class TResultsHeader : public QObject {
 public:
  explicit TResultsHeader(QTableView* list);

  // The header's layout as QHeaderView::saveState gives it.
  QByteArray State() const;
  // Takes a layout State gave (of this or an earlier run); false, and nothing changed, when
  // it cannot be used.
  bool Restore(const QByteArray& state);
  void SetColumnShown(int column, bool shown);
  // Sets the columns' widths for the list's width now.
  void Fit();
  QMenu* ColumnsMenu() { return Menu; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowColumnsMenu(const QPoint& position);
  bool Stretches(int column) const;

  QTableView* List;
  QWidget* Viewport;
  QMenu* Menu;
  std::vector<double> Widths;  // exact widths of the last fit, by logical column
  int FittedWidth = -1;
  bool Fitting = false;
};
