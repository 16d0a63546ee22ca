#pragma once
// The widths of the results list's two columns as the list grows. At the design width the
// columns keep their design widths (the user may drag them). Wider, the title column gains
// three tenths of the growth, so long titles show, and the last column widens twice as fast
// as the list until it reaches the right edge; from there on it fills the rest of the list.

#include <QObject>

class QTableView;
class QWidget;

class TResultColumns : public QObject {
 public:
  static constexpr int DesignTitleWidth = 200;
  static constexpr int DesignUrlWidth = 250;

  TResultColumns(QTableView* list, int designListWidth);
  void Apply();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTableView* List;
  QWidget* Viewport;
  int DesignListWidth;
  int AppliedListWidth = -1;
};
