#pragma once
// Finding and copying in the results list: the filter field ("FilterEdit", at the right of
// the button row; Ctrl+F goes to it) narrows the list to the rows whose title or URL contains
// what is typed, and Ctrl+C in the list copies the selected rows as lines of title, tab, URL.

#include <QObject>
#include <QString>
#include <vector>

class QLineEdit;
class QTableView;
class TResultsModel;

class TResultsFinder : public QObject {
 public:
  // The field is placed in bar, at its right edge; window takes Ctrl+F.
  TResultsFinder(QWidget* window, QWidget* bar, QTableView* list, TResultsModel* model);

  // The selected rows in the list's order, each "title<TAB>URL" and a line break.
  QString SelectedRowsText() const;
  void CopySelectedRows() const;
  // Puts the field at the bar's right edge, narrower in a narrow window.
  void PlaceField();
  QLineEdit* FilterEdit = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* Bar;
  QTableView* List;
  TResultsModel* Model;
};

// The rows of the list selected in view, in the list's order.
std::vector<int> SelectedListRows(const QTableView* view);
