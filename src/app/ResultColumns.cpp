#include "app/ResultColumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

TResultColumns::TResultColumns(QTableView* list, int designListWidth)
    : QObject(list), List(list), DesignListWidth(designListWidth) {
  // The viewport is resized after the list, so its width is the new one here.
  list->viewport()->installEventFilter(this);
}

void TResultColumns::Apply() {
  QHeaderView* header = List->horizontalHeader();
  if (!List->model() || List->model()->columnCount() < 2) return;
  const int listWidth = List->width();
  if (listWidth == AppliedListWidth) return;  // only a change of width refits; drags stay
  AppliedListWidth = listWidth;
  const int extra = std::max(0, listWidth - DesignListWidth);
  header->setStretchLastSection(false);
  const int title = DesignTitleWidth + extra * 3 / 10;
  List->setColumnWidth(0, title);
  const int url = DesignUrlWidth + extra * 2;
  if (extra > 0 && title + url >= List->viewport()->width()) {
    header->setStretchLastSection(true);  // fills to the edge, also when a scroll bar comes or goes
  } else {
    List->setColumnWidth(1, url);
  }
}

bool TResultColumns::eventFilter(QObject* watched, QEvent* event) {
  if (watched == List->viewport() && event->type() == QEvent::Resize) Apply();
  return QObject::eventFilter(watched, event);
}
