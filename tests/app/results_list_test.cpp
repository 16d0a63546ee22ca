// The results list as a desk: the filter field, sorting both ways in natural order, copying
// several rows, the columns' layout kept through the header's state, and the site tree.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "app/BarChart.h"
#include "app/ResultsFinder.h"
#include "app/ResultsHeader.h"
#include "app/ResultsModel.h"
#include "app/SiteTree.h"
#include "app/SiteTreeModel.h"
#include "app/SiteTreePage.h"

namespace {

// Reads the display text of the top-level rows in the model's order. Given the list view's own
// model it sees the rows as filtered and sorted; given a tree model it does not go down into the
// children.
QStringList Column(const QAbstractItemModel* model, int column) {
  QStringList texts;
  for (int row = 0; row < model->rowCount(); ++row) texts << model->index(row, column).data().toString();
  return texts;
}

}  // namespace

class TResultsListTest : public TWindowTest {
 protected:
  // Puts rows in without a crawl. A row must be in the engine's results before RowAdded gets its
  // index, and the flush shows the rows at once, so a test can read the list straight after the
  // call.
  void AddRows(const std::vector<TResultRow>& rows) {
    for (const TResultRow& row : rows) {
      Form->Engine().Results().push_back(row);
      Form->RowAdded(Form->Engine().Results().size() - 1);
    }
    Form->ResultsModel().FlushPendingRows();
  }
  QStringList Titles() const { return Column(Form->ListView1->model(), 0); }
  // The list is refiltered asynchronously, hence the wait. A failed ASSERT in a helper leaves just
  // the helper: the test is marked as failed, but its body runs on.
  void Filter(const QString& text) {
    Form->Finder->FilterEdit->setText(text);
    ASSERT_TRUE(WaitForList());
  }
  void Sort(int column, Qt::SortOrder order) {
    Form->ListView1->horizontalHeader()->setSortIndicator(column, order);
    ASSERT_TRUE(WaitForList());
  }
};

TEST_F(TResultsListTest, TheFilterMatchesTitleOrUrlAsTypedWithCaseIgnored) {
  MakeWindow();
  // The accented title is written as two literals because a hex escape takes in as many hex digits
  // as follow: without the break, the "c" of "clair" would become part of it.
  AddRows({{"Alpha page", "http://h.invalid/one"},
           {"beta", "http://h.invalid/ALPHA/two"},
           {"Gamma", "http://h.invalid/three"},
           {"\xC3\x89" "clair", "http://h.invalid/e"}});
  struct TCase {
    QString Typed;
    QStringList Shown;
  };
  // "alpha" finds the first row by its title and the second by the "/ALPHA/" in its URL. The empty
  // text at the end lifts the filter and brings back the four rows in arrival order.
  const TCase cases[] = {{"alpha", {"Alpha page", "beta"}},
                         {"ALPHA", {"Alpha page", "beta"}},
                         {"three", {"Gamma"}},
                         {QString::fromUtf8("\xC3\xA9" "CLAIR"), {QString::fromUtf8("\xC3\x89" "clair")}},
                         {"nowhere", {}},
                         {"", {"Alpha page", "beta", "Gamma", QString::fromUtf8("\xC3\x89" "clair")}}};
  for (const TCase& c : cases) {
    Filter(c.Typed);
    EXPECT_EQ(Titles(), c.Shown) << c.Typed.toStdString();
  }

  // Rows that arrive while a filter is set are shown only when they match; the site map
  // is saved from every row.
  Filter("alpha");
  AddRows({{"late alpha", "http://h.invalid/4"}, {"late other", "http://h.invalid/5"}});
  EXPECT_EQ(Titles(), QStringList({"Alpha page", "beta", "late alpha"}));
  EXPECT_EQ(Form->ResultsModel().RowsForSitemap().size(), 6u);

  // Ctrl+F goes to the field.
  Form->ListView1->setFocus();
  QTest::keyClick(Form->ListView1, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(Form->Finder->FilterEdit->hasFocus());
  EXPECT_EQ(Form->Finder->FilterEdit->objectName(), "FilterEdit");
}

// The list's own order is natural, as the locale folds letters; the saved site map keeps
// its byte order.
TEST_F(TResultsListTest, SortingIsNaturalBothWaysAndTiesKeepTheirArrivalOrder) {
  MakeWindow();
  struct TPair {
    const char* Before;
    const char* After;
  };
  // A comparison by bytes would get each pair the wrong way round: "Page 10" before "Page 2" since
  // "1" is below "2", "Banana" before "apple" since capitals come first, and the accented letter
  // after the plain "e".
  const TPair pairs[] = {{"Page 2", "Page 10"}, {"\xC3\x89" "a", "eb"}, {"apple", "Banana"}, {"page 1", "Page 2"},
                         {"Chapter 9 b", "Chapter 10 a"}};
  for (const TPair& pair : pairs) {
    for (const bool reversed : {false, true}) {
      Form->RowsCleared();
      Form->Engine().Results().clear();
      const TResultRow first{reversed ? pair.After : pair.Before, "http://h.invalid/1"};
      const TResultRow second{reversed ? pair.Before : pair.After, "http://h.invalid/2"};
      AddRows({first, second});
      const QStringList ascending = {QString::fromUtf8(pair.Before), QString::fromUtf8(pair.After)};
      Sort(0, Qt::AscendingOrder);
      EXPECT_EQ(Titles(), ascending) << pair.Before;
      Sort(0, Qt::DescendingOrder);
      EXPECT_EQ(Titles(), QStringList({ascending[1], ascending[0]})) << pair.Before;
    }
  }

  Form->RowsCleared();
  Form->Engine().Results().clear();
  AddRows({{"same", "http://h.invalid/b"}, {"Page 10", "http://h.invalid/c"}, {"SAME", "http://h.invalid/a"},
           {"Page 2", "http://h.invalid/d", 1700000000}});
  Sort(0, Qt::AscendingOrder);
  EXPECT_EQ(Titles(), QStringList({"Page 2", "Page 10", "same", "SAME"}));
  Sort(0, Qt::DescendingOrder);
  EXPECT_EQ(Titles(), QStringList({"same", "SAME", "Page 10", "Page 2"}));  // ties as they arrived
  Sort(2, Qt::DescendingOrder);  // by date: rows without one last
  EXPECT_EQ(Titles().first(), "Page 2");
  // 1700000000 seconds from the start of 1970 is 2023-11-14 22:13:20 UTC; the cell leaves the
  // seconds off.
  EXPECT_EQ(Form->ListView1->model()->index(0, 2).data().toString(), "2023-11-14 22:13");
  Sort(-1, Qt::AscendingOrder);
  EXPECT_EQ(Titles(), QStringList({"same", "Page 10", "SAME", "Page 2"}));

  // Rows that arrive while a sort is under way join at the end once it is shown.
  Form->ListView1->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
  AddRows({{"arrived meanwhile", "http://h.invalid/z"}});
  ASSERT_TRUE(WaitForList());
  EXPECT_EQ(Titles(), QStringList({"Page 2", "Page 10", "same", "SAME", "arrived meanwhile"}));
  Form->RowsCleared();
  Form->Engine().Results().clear();
  EXPECT_EQ(Form->ListView1->horizontalHeader()->sortIndicatorSection(), -1);  // a new list arrives unsorted
  AddRows({{"same", "http://h.invalid/b"}, {"Page 10", "http://h.invalid/c"}, {"SAME", "http://h.invalid/a"},
           {"Page 2", "http://h.invalid/d", 1700000000}});

  Sort(0, Qt::DescendingOrder);
  // The saved rows run upwards although the list is sorted downwards, and "Page 10" precedes "Page
  // 2" because "1" and "2" are compared as characters. "same" stays ahead of "SAME", as they
  // arrived.
  const TResultRows saved = Form->ResultsModel().RowsForSitemap();
  std::vector<std::string> savedTitles;
  for (std::size_t k = 0; k < saved.size(); ++k) savedTitles.emplace_back(saved.Title(k));
  EXPECT_EQ(savedTitles, (std::vector<std::string>{"Page 10", "Page 2", "same", "SAME"}));
}

TEST_F(TResultsListTest, CtrlCCopiesTheSelectedRowsAsTitleTabUrlLines) {
  MakeWindow();
  AddRows({{"One", "http://h.invalid/1"}, {"Two\tTab", "http://h.invalid/2"}, {"Three", "http://h.invalid/3"}});
  QTableView* list = Form->ListView1;
  auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(list->model()->index(row, 0)).center());
  };
  // Row 2 is picked before row 1, yet both copies go from top to bottom. Ctrl+C turns the tab
  // inside "Two\tTab" into a space, so that a line has one tab, between title and URL, and it ends
  // each line with a newline; the menu's copy puts none after the last URL.
  click(2, Qt::NoModifier);
  click(1, Qt::ControlModifier);
  QGuiApplication::clipboard()->setText("unchanged");
  list->setFocus();
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Two Tab\thttp://h.invalid/2\nThree\thttp://h.invalid/3\n");
  Form->copyurl1->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://h.invalid/2\nhttp://h.invalid/3");
}

namespace {
// The widths of the columns in view, which fill the list.
int ShownWidth(const QHeaderView* header) {
  int width = 0;
  for (int column = 0; column < header->count(); ++column)
    if (!header->isSectionHidden(column)) width += header->sectionSize(column);
  return width;
}
}  // namespace

TEST_F(TResultsListTest, AHiddenColumnStaysHiddenThroughTheHeaderState) {
  MakeWindow();
  Form->resize(1024, 700);
  QCoreApplication::processEvents();
  Form->ListHeader->SetColumnShown(2, false);
  QHeaderView* header = Form->ListView1->horizontalHeader();
  // moveSection takes positions on screen, not column numbers, so the place of column 1 is looked
  // up first.
  header->moveSection(header->visualIndex(1), 0);  // URL first
  QCoreApplication::processEvents();
  EXPECT_EQ(ShownWidth(header), Form->ListView1->viewport()->width());
  const QByteArray state = Form->ListHeader->State();

  Form.reset();
  MakeWindow();
  Form->resize(1024, 700);
  QCoreApplication::processEvents();
  header = Form->ListView1->horizontalHeader();
  // A new window starts with the column in view, so when it is hidden further down, Restore has
  // done it. A state that cannot be read is refused with false and leaves the columns alone.
  EXPECT_FALSE(header->isSectionHidden(2));
  EXPECT_FALSE(Form->ListHeader->Restore(QByteArray("not a header state")));
  EXPECT_FALSE(header->isSectionHidden(2));
  ASSERT_TRUE(Form->ListHeader->Restore(state));
  EXPECT_TRUE(header->isSectionHidden(2));
  EXPECT_EQ(header->logicalIndex(0), 1);
  EXPECT_FALSE(Form->ListHeader->ColumnsMenu()->actions()[2]->isChecked());
  QCoreApplication::processEvents();
  EXPECT_EQ(ShownWidth(header), Form->ListView1->viewport()->width());

  // Shown again, it comes back with room of its own.
  Form->ListHeader->SetColumnShown(2, true);
  QCoreApplication::processEvents();  // the header stretches its last section on a zero timer
  EXPECT_GE(header->sectionSize(2), 60);
  EXPECT_EQ(ShownWidth(header), Form->ListView1->viewport()->width());

  // The last column in view cannot be hidden.
  for (int column = 0; column < header->count(); ++column) Form->ListHeader->SetColumnShown(column, false);
  EXPECT_EQ(header->count() - header->hiddenSectionCount(), 1);
}

TEST(SiteTreeTest, FoldersCountThePagesBelowThemAndDepthsAreCounted) {
  const TResultRows rows = {{"", "http://h.invalid/"},
                            {"", "http://h.invalid/a.html"},
                            {"", "http://h.invalid/docs/"},
                            {"", "http://h.invalid/docs/x.html"},
                            {"", "http://h.invalid/docs/sub/y.html"},
                            {"", "http://h.invalid/docs/sub/?q=a/b"},
                            {"", "https://other.invalid:8443/"}};
  TSiteTree tree;
  for (std::size_t row = 0; row < rows.size(); ++row) tree.AddRow(rows, row);
  tree.Finish();
  TSiteTreeModel model(rows);
  // The model becomes the owner of a copy, so "tree" itself is still there for the depth counts at
  // the end.
  model.Show(std::make_unique<TSiteTree>(tree));

  ASSERT_EQ(model.rowCount(), 2);
  const QModelIndex site = model.index(0, 0);
  EXPECT_EQ(site.data().toString(), "http://h.invalid");
  EXPECT_EQ(model.index(0, 1).data().toInt(), 6);
  EXPECT_EQ(model.index(1, 0).data().toString(), "https://other.invalid:8443");
  EXPECT_EQ(model.index(1, 1).data().toInt(), 1);
  // Under the site: its folder, then its other page; its own page is the site's.
  ASSERT_EQ(model.rowCount(site), 2);
  const QModelIndex docs = model.index(0, 0, site);
  EXPECT_EQ(docs.data().toString(), "docs/");
  // Four pages: "docs/" itself, "x.html" and the two in "sub/". A folder's own page is part of its
  // number but gets no row below it.
  EXPECT_EQ(model.index(0, 1, site).data().toInt(), 4);
  EXPECT_EQ(docs.data(Qt::ToolTipRole).toString(), "http://h.invalid/docs/");
  EXPECT_EQ(model.index(1, 0, site).data().toString(), "a.html");
  EXPECT_EQ(model.parent(docs), site);
  ASSERT_EQ(model.rowCount(docs), 2);
  const QModelIndex sub = model.index(0, 0, docs);
  EXPECT_EQ(sub.data().toString(), "sub/");
  EXPECT_EQ(model.index(0, 1, docs).data().toInt(), 2);
  EXPECT_EQ(model.index(1, 0, docs).data().toString(), "x.html");
  EXPECT_EQ(Column(&model, 0).size(), 2);
  QStringList subPages;
  for (int row = 0; row < model.rowCount(sub); ++row) subPages << model.index(row, 0, sub).data().toString();
  // The slash in "a/b" belongs to the query, so it opens no folder, and the page is listed under
  // "sub/" by its query alone.
  EXPECT_EQ(subPages, QStringList({"y.html", "?q=a/b"}));
  EXPECT_EQ(model.parent(model.index(0, 0, sub)), sub);

  // From depth 0 on: the two site roots; "a.html" and "docs/"; "docs/x.html" and
  // "docs/sub/?q=a/b"; "docs/sub/y.html". A closing slash or a query adds no level.
  EXPECT_EQ(tree.PagesByDepth(), (std::vector<std::uint32_t>{2, 2, 2, 1}));
}

TEST_F(TResultsListTest, TheSiteTreeTabShowsTheRowsAndForgetsThemWhenTheyAreCleared) {
  MakeWindow();
  AddRows({{"Home", "http://h.invalid/"}, {"A", "http://h.invalid/a/b.html"}, {"C", "http://h.invalid/a/c.html"}});
  Form->PageControl1->setCurrentWidget(Form->SiteTreeTab);
  ASSERT_TRUE(WaitFor([&] { return !Form->SiteTreeTab->Building(); }, 5000));
  const TSiteTreeModel& tree = Form->SiteTreeTab->Model();
  ASSERT_EQ(tree.rowCount(), 1);
  EXPECT_EQ(tree.index(0, 1).data().toInt(), 3);
  EXPECT_TRUE(Form->SiteTreeTab->TreeView->isExpanded(tree.index(0, 0)));
  // Three bars: depth 0 has the home page and depth 2 the two pages in "a/". Depth 1 has no page
  // but keeps its place, which is why the two pages are found at index 2.
  const TBarChart::TBars depths = Form->SiteTreeTab->DepthChart->Bars();
  ASSERT_EQ(depths.size(), 3u);
  EXPECT_EQ(depths[0].second, 1u);
  EXPECT_EQ(depths[2].second, 2u);

  // New rows show a moment later, with the open folders still open.
  Form->SiteTreeTab->TreeView->expand(tree.index(0, 0, tree.index(0, 0)));
  AddRows({{"D", "http://h.invalid/a/d.html"}});
  // The count of 4 shows that the new tree is in place; Building() could still be false before the
  // rebuild begins. The folder's index is then asked for afresh, as one taken earlier may not
  // outlive the change.
  ASSERT_TRUE(WaitFor([&] { return tree.rowCount() == 1 && tree.index(0, 1).data().toInt() == 4; }, 5000));
  EXPECT_TRUE(Form->SiteTreeTab->TreeView->isExpanded(tree.index(0, 0, tree.index(0, 0))));

  Form->Engine().Results().clear();
  Form->RowsCleared();
  EXPECT_EQ(tree.rowCount(), 0);
}
