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

// Writes the site map to the file set at path, or to standard output; says which files
// were written unless quiet.
bool SaveSitemap(const TCliOptions& options, const TCrawlEngine& engine, const std::string& startingUrl) {
  const std::size_t pageCount = engine.IndexedList().Count();
  if (options.OutputPath.empty()) {
    const std::string bytes =
        BuildSitemapBytes(engine.Results(), pageCount, options.Format, options.Sort, TodayDateText());
    if (TSaveResult saved = WriteSitemapBytes({}, bytes); !saved.Ok) {
      PrintError(saved.Error);
      return false;
    }
    // Standard output is one stream: it cannot be split, but the user learns why a search
    // engine may refuse it.
    const bool splittable = options.Format == TSitemapFormat::Xml || options.Format == TSitemapFormat::Text;
    const TSitemapLimits limits;
    if (splittable && (engine.Results().size() > limits.MaxRows || bytes.size() > limits.MaxBytes))
      PrintError("the site map exceeds 50,000 pages or 52,428,800 bytes; give -o FILE to split it into parts");
    return true;
  }
  const TSitemapSet set =
      BuildSitemapFileSet(engine.Results(), pageCount, options.Format, options.Sort, TodayDateText(),
                          options.OutputPath, SitemapLocationPrefix(startingUrl, options.SitemapUrl));
  if (!set.Ok()) {
    PrintError(set.Error);
    return false;
  }
  if (TSaveResult saved = SaveSitemapSet(set); !saved.Ok) {
    PrintError(saved.Error);
    return false;
  }
  if (!options.Quiet) {
    for (const TFileBytes& file : set.Files) std::fprintf(stderr, "Written: %s\n", file.Path.c_str());
  }
  return true;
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
  // A host whose robots.txt could not be read is a warning even for a quiet run.
  for (const std::string& message : engine.RobotsMessages()) PrintError(message);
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
    std::fprintf(stderr, "%s\n", CrawlSummaryText(engine.Results().size(), engine.Progress().Counts).c_str());
    std::fflush(stderr);
  }

  if (!SaveSitemap(options, engine, startingUrl)) return CliExit::OutputFailed;
  return interrupted ? CliExit::Interrupted : CliExit::Ok;
}
