// Adding and sorting 100,000 result rows through the results list's model, with a table
// view attached as in the window. Goal: under 300 ms for each.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <memory>
#include <random>
#include <string>

#include "app/ResultsModel.h"
#include "output/ResultRows.h"
#include "text/CharTables.h"

namespace {

constexpr std::size_t RowCount = 100000;

TResultRows MakeRows() {
  std::mt19937 random(20070801u);
  const char* words[] = {"about", "Bakery", "contact", "_drafts", "Events", "faq", "Gallery", "news", "Shop", "team"};
  TResultRows rows;
  rows.reserve(RowCount);
  for (std::size_t k = 0; k < RowCount; ++k) {
    std::string title = std::string(words[random() % 10]) + " " + words[random() % 10] + " " + std::to_string(random());
    std::string url = "http://www.example.com/" + std::string(words[random() % 10]) + "/" + std::to_string(random()) +
                      ".html";
    rows.push_back({std::move(title), std::move(url)});
  }
  return rows;
}

struct TView {
  TResultRows Rows;
  TResultsModel Model{Rows};
  QTableView View;
  TView() {
    View.setModel(&Model);
    View.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    View.verticalHeader()->setDefaultSectionSize(18);
    View.resize(715, 162);
    View.show();
  }
};

// A crawl's rows arriving one by one, shown in one batch.
void BM_AddRowsThroughModel(benchmark::State& state) {
  const TResultRows source = MakeRows();
  for (auto _ : state) {
    state.PauseTiming();
    auto view = std::make_unique<TView>();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    TUrlFacts facts;
    facts.Status = 200;
    facts.ContentType = "text/html; charset=utf-8";
    for (std::size_t k = 0; k < source.size(); ++k) {
      view->Rows.push_back(source[k]);
      view->Model.RowAdded(k);
      facts.Url = view->Rows.Url(k);
      facts.Bytes = static_cast<std::int64_t>(k);
      view->Model.UrlSettled(facts);  // as the window gets them, right after the row
    }
    view->Model.FlushPendingRows();
    QCoreApplication::processEvents();  // the view lays out and paints the new rows
    benchmark::DoNotOptimize(view->Model.rowCount());
    state.PauseTiming();
    view.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_AddRowsThroughModel)->Unit(benchmark::kMillisecond)->Iterations(5);

// A header click on 100,000 unsorted rows, by title and by URL, until the order is shown.
void BM_SortRowsThroughModel(benchmark::State& state) {
  const int column = static_cast<int>(state.range(0));
  const TResultRows source = MakeRows();
  TView view;
  for (auto _ : state) {
    state.PauseTiming();
    view.Model.RowsCleared();
    view.Rows = source;
    for (std::size_t k = 0; k < source.size(); ++k) view.Model.RowAdded(k);
    view.Model.FlushPendingRows();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    view.Model.sort(column, Qt::AscendingOrder);
    while (view.Model.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(view.Model.RowIndex(0));
  }
}
BENCHMARK(BM_SortRowsThroughModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  CharTables();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
