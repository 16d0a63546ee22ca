#include "cli/CliRun.h"

#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "cli/CliObserver.h"
#include "cli/InterruptPipe.h"
#include "cli/ProgressLine.h"
#include "cli/SitemapExport.h"
#include "crawl/CrawlEngine.h"
#include "crawl/DateText.h"

namespace {

constexpr int RedrawIntervalMs = 100;     // at most ten redraws a second
constexpr int AbortDrainLimitMs = 3000;   // how long the aborted requests may take to report

void PrintError(const std::string& message) { std::fprintf(stderr, "varnholt-sitemap: %s\n", message.c_str()); }

// After a pause every aborted request still posts its completion, which lists what that
// page had received so far; give those completions a bounded moment to arrive.
void DrainAbortedRequests(const TCrawlEngine& engine) {
  if (engine.CountActiveClients() == 0) return;
  QEventLoop drain;
  QTimer poll;
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&poll, &QTimer::timeout, &drain, [&] {
    if (engine.CountActiveClients() == 0 || waited.elapsed() > AbortDrainLimitMs) drain.quit();
  });
  poll.start(5);
  drain.exec();
}

std::string PageCountText(std::size_t pages) {
  return std::to_string(pages) + (pages == 1 ? " page" : " pages") + " indexed";
}

}  // namespace

int RunCliCrawl(const TCliOptions& options) {
  std::string startingUrl = options.StartingUrl;
  if (!TCrawlEngine::ValidateStartingUrl(startingUrl)) {
    std::fprintf(stderr, "%s\n", "Please enter valid URL address in \"Starting URL\" field");
    return CliExit::UrlRefused;
  }
  if (std::string problem = OutputPathProblem(options.OutputPath); !problem.empty()) {
    PrintError(problem);
    return CliExit::OutputFailed;
  }
  std::signal(SIGPIPE, SIG_IGN);  // a closed standard output is reported as a write error

  TCliObserver observer;
  TCrawlEngine engine(observer);
  engine.SetTimeoutSeconds(options.TimeoutSeconds);
  engine.SetClientCount(options.Threads);
  engine.SetStartingUrlText(startingUrl);
  TCrawlSettings crawl = options.Crawl;
  crawl.StartingUrl = startingUrl;

  QEventLoop loop;
  bool interrupted = false;
  observer.OnCrawlEnded = [&loop] { loop.quit(); };
  TInterruptPipe interrupts([&] {
    if (interrupted) return;
    interrupted = true;
    engine.StopAllClients();
    loop.quit();
  });

  const bool showProgress = !options.Quiet && ::isatty(STDERR_FILENO);
  TProgressLine progressLine(STDERR_FILENO);
  QTimer redraw;
  if (showProgress) {
    QObject::connect(&redraw, &QTimer::timeout, &loop,
                     [&] { progressLine.Draw(FormatProgress(engine.Progress())); });
    redraw.start(RedrawIntervalMs);
  }

  engine.Start(crawl, options.Http);
  if (!observer.Ended()) loop.exec();
  redraw.stop();
  if (interrupted) DrainAbortedRequests(engine);
  progressLine.Clear();

  const std::size_t pageCount = engine.IndexedList().Count();
  if (!options.Quiet) {
    if (interrupted)
      std::fprintf(stderr, "Crawl interrupted: %s so far\n", PageCountText(pageCount).c_str());
    else
      std::fprintf(stderr, "Indexing pages has been finished!\n%s\n", PageCountText(pageCount).c_str());
    // A site map without a single page is almost always a wrong address or a server that
    // did not answer; say so, since the crawl itself reports no failed request.
    if (!interrupted && pageCount == 0)
      std::fprintf(stderr, "No page was indexed: the starting page %s could not be fetched or holds no text.\n",
                   startingUrl.c_str());
    std::fflush(stderr);
  }

  const std::string bytes =
      BuildSitemapBytes(engine.Results(), pageCount, options.Format, options.Sort, TodayDateText());
  if (TSaveResult saved = WriteSitemapBytes(options.OutputPath, bytes); !saved.Ok) {
    PrintError(saved.Error);
    return CliExit::OutputFailed;
  }
  return interrupted ? CliExit::Interrupted : CliExit::Ok;
}
