#pragma once
// The "Problems" tab: the URLs of the crawl a webmaster has to look at (TProblemsModel), with
// the page that links to each, a pop-up that lists every page linking the URL, and the
// report that holds them all. A line above the list counts them, and says when the crawl
// kept no store: URLs left out without a request are then not all told, and the pages that
// link to a URL are not known.

#include <QWidget>

#include "crawl/UrlFacts.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class TProblemsModel;

class TProblemsPage : public QWidget {
 public:
  explicit TProblemsPage(QWidget* parent = nullptr);

  TProblemsModel& Model() { return *Problems; }
  void UrlSettled(const TUrlFacts& facts);
  void CrawlStarted(bool withStore);
  // The count line, kept up to date as URLs come.
  void ShowCount();
  // The URL of the first selected row; empty when none.
  QString SelectedUrl() const;

  QLabel* Note = nullptr;                     // "ProblemsNote"
  QTableView* View = nullptr;                 // "ProblemsView"
  QPushButton* ReportButton = nullptr;        // "ProblemsReportButton": "Report…"
  QMenu* Menu = nullptr;                      // "ProblemsMenu", a row's pop-up
  QAction* LinkingPagesEntry = nullptr;       // "ProblemsLinkingPagesEntry"
  QAction* CopyUrlEntry = nullptr;            // "ProblemsCopyUrlEntry"

 private:
  TProblemsModel* Problems = nullptr;
  bool WithStore = true;
};
