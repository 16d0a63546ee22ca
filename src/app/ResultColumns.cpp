#include "app/ResultColumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

TResultColumns::TResultColumns(QTableView* list, int designListWidth)
    : QObject(list), List(list), Viewport(list->viewport()), DesignListWidth(designListWidth) {
  // The viewport is resized after the list, so its width is the new one here.
  Viewport->installEventFilter(this);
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
  // Only a pointer comparison: the filter also sees the events of a list being destroyed.
  if (event->type() == QEvent::Resize && watched == Viewport) Apply();
  return QObject::eventFilter(watched, event);
}
