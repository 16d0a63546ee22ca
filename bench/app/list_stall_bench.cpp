// How long the window's event loop is held up while the results list of 1,000,000 rows is
// filtered, sorted both ways and shown as a site tree. A 5 ms timer notes the gaps between
// its ticks; the longest gap of each action, less the interval, is the stall. Goal: at most
// 100 ms for each. Prints one line per action: its stall and how long it took to finish,
// and the memory the rows' facts (the columns beyond title, URL and date) take.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "app/ResultsModel.h"
#include "app/SiteTreeModel.h"
#include "app/SiteTreePage.h"
#include "output/ResultRows.h"
#include "text/CharTables.h"

namespace {

constexpr std::size_t RowCount = 1000000;
constexpr int TickMs = 5;

// The rows as a crawl lists them, each with the facts settled of it.
void MakeRows(TResultRows& rows, TResultsModel& model) {
  std::mt19937 random(20070801u);
  const char* words[] = {"about", "Bakery", "contact", "_drafts", "\xC3\x89v\xC3\xA9nements", "faq", "Gallery",
                         "news", "Shop", "team"};
  const char* types[] = {"text/html; charset=utf-8", "text/html", "application/xhtml+xml"};
  rows.reserve(RowCount);
  TUrlFacts facts;
  for (std::size_t k = 0; k < RowCount; ++k) {
    std::string title = std::string(words[random() % 10]) + " " + words[random() % 10] + " Page " +
                        std::to_string(random() % 100000);
    std::string url = "http://www.example.com/" + std::string(k % 3 == 0 ? "deep/er/" : "") +
                      words[random() % 10] + "/" + words[random() % 10] + "/" + std::to_string(k) + ".html";
    std::optional<std::int64_t> lastmod;
    if (k % 4 != 0) lastmod = 1700000000 + static_cast<std::int64_t>(random() % 50000000);
    facts.Url = url;
    rows.push_back({std::move(title), std::move(url), lastmod});
    facts.Status = 200;
    facts.Depth = static_cast<int>(random() % 12);
    facts.ContentType = types[random() % 3];
    facts.Bytes = static_cast<std::int64_t>(random() % 200000);
    facts.ResponseMs = static_cast<std::int64_t>(random() % 3000);
    facts.ListedAnyway = k % 50 == 0 ? TUrlVerdict::NoIndex : TUrlVerdict::Listed;
    model.UrlSettled(facts);
  }
}

// The process's resident memory in MB.
double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Runs action, then the event loop until done() is true; prints the longest gap between ticks.
void Measure(const char* name, const std::function<void()>& action, const std::function<bool()>& done) {
  QElapsedTimer clock;
  qint64 last = 0, longest = 0;
  QTimer ticker;
  ticker.setInterval(TickMs);
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  ticker.start();
  clock.start();
  QCoreApplication::processEvents();
  last = clock.elapsed();
  const qint64 begun = last;
  action();  // its own time on the loop counts as a stall too
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, TickMs);
  const qint64 now = clock.elapsed();
  longest = std::max(longest, now - last);
  std::printf("%-34s longest stall %4lld ms, done in %6lld ms\n", name, static_cast<long long>(std::max<qint64>(0, longest - TickMs)),
              static_cast<long long>(now - begun));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  CharTables();
  QApplication app(argc, argv);
  TResultRows rows;
  TResultsModel model(rows);
  const double before = ResidentMb();
  MakeRows(rows, model);
  std::printf("rows with their facts: %.0f MB resident more; facts %zu bytes a row (%.1f MB)\n",
              ResidentMb() - before, TRowFacts::RowBytes(),
              static_cast<double>(TRowFacts::RowBytes() * RowCount) / (1024.0 * 1024.0));
  QTableView view;
  view.setModel(&model);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.verticalHeader()->setDefaultSectionSize(18);
  view.resize(1000, 400);
  view.show();
  for (std::size_t k = 0; k < rows.size(); ++k) model.RowAdded(k);
  Measure("show 1,000,000 rows", [&] { model.FlushPendingRows(); }, [] { return true; });

  auto settled = [&] { return !model.Busy(); };
  Measure("filter \"news\"", [&] { model.SetFilter("news"); }, settled);
  Measure("filter \"\xC3\xA9v\xC3\xA9\" (not ASCII)", [&] { model.SetFilter("\xC3\xA9v\xC3\xA9"); }, settled);
  Measure("filter cleared", [&] { model.SetFilter(QString()); }, settled);
  Measure("sort by title, ascending", [&] { model.sort(0, Qt::AscendingOrder); }, settled);
  Measure("sort by title, descending", [&] { model.sort(0, Qt::DescendingOrder); }, settled);
  Measure("sort by URL, ascending", [&] { model.sort(1, Qt::AscendingOrder); }, settled);
  Measure("sort by last modified", [&] { model.sort(2, Qt::AscendingOrder); }, settled);
  Measure("sort by listed or why not", [&] { model.sort(4, Qt::AscendingOrder); }, settled);
  Measure("sort by response time", [&] { model.sort(7, Qt::DescendingOrder); }, settled);
  Measure("filter \"shop\" over the sorted list", [&] { model.SetFilter("shop"); }, settled);

  TSiteTreePage page(rows, &model);
  page.resize(700, 300);
  Measure("site tree build", [&] { page.show(); }, [&] { return !page.Building(); });
  std::printf("site tree: %zu folders, %zu rows\n", page.Model().Tree().FolderCount(),
              page.Model().Tree().RowsAdded());
  return 0;
}
