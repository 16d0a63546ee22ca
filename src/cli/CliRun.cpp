#include "cli/CliRun.h"

#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "cli/CliObserver.h"
#include "cli/CliPublish.h"
#include "cli/CliState.h"
#include "cli/InterruptPipe.h"
#include "cli/ProgressJson.h"
#include "cli/ProgressLine.h"
#include "cli/SitemapCompare.h"
#include "cli/SitemapExport.h"
#include "output/SaveFile.h"
#include "store/AuditReportFiles.h"
#include "store/RunChanges.h"
#include "crawl/CrawlEngine.h"
#include "crawl/CrawlOutcome.h"
#include "crawl/HostRoot.h"
#include "crawl/StartingUrl.h"
#include "discovery/Url.h"
#include "render/BrowserLocation.h"
#include "render/ChromiumRenderer.h"

namespace {

constexpr int RedrawIntervalMs = 100;  // at most ten redraws a second
constexpr int JsonIntervalMs = 1000;   // --progress json: about once a second

void PrintError(const std::string& message) { std::fprintf(stderr, "varnholt-sitemap: %s\n", message.c_str()); }

// Problems a site brought about (what the site map's language versions and images left out,
// what of its own site map could not be read), bounded so that a hostile site cannot flood
// the terminal; more says what the rest are.
void PrintProblems(const std::vector<std::string>& problems, const char* more) {
  constexpr std::size_t MostShown = 100;
  for (std::size_t i = 0; i < problems.size() && i < MostShown; ++i) PrintError(problems[i]);
  if (problems.size() > MostShown) PrintError("... and " + std::to_string(problems.size() - MostShown) + " more " + more);
}

// Ends the process once the site map is out. A crawl of a large site leaves millions of
// list entries, and handing each back to the allocator took seconds after Ctrl+C; the
// operating system takes the whole heap back at once.
[[noreturn]] void EndProcess(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Reads the cookie file into the login and says what was skipped; false when it cannot be read.
bool TakeCookieFile(TCliOptions& options) {
  if (options.CookiesPath.empty()) return true;
  const TCookieFileRead read = TCookieJar::ReadFile(options.CookiesPath, static_cast<std::int64_t>(std::time(nullptr)));
  if (!read.Jar) {
    PrintError("--cookies: " + read.Problem);
    return false;
  }
  const std::string file = "the cookie file " + options.CookiesPath + ": ";
  if (read.BadLines != 0)
    PrintError("warning: " + file + Counted(read.BadLines, "line", "lines") + " could not be read and " +
               (read.BadLines == 1 ? "was" : "were") + " skipped (the first is line " +
               std::to_string(read.FirstBadLine) + ")");
  if (read.Expired != 0 && !options.Quiet)
    PrintError("warning: " + file + Counted(read.Expired, "cookie has", "cookies have") + " expired");
  if (read.PublicSuffix != 0)
    PrintError("warning: " + file + Counted(read.PublicSuffix, "cookie", "cookies") +
               " for a public suffix refused");
  auto login = options.Http.Login ? std::make_shared<THttpLogin>(*options.Http.Login) : std::make_shared<THttpLogin>();
  login->Cookies = read.Jar;
  options.Http.Login = std::move(login);
  return true;
}

void PrintProgressJson(const std::string& site, const char* state, const TCrawlProgress& progress) {
  std::fprintf(stderr, "%s\n", ProgressJsonLine(site, state, progress).c_str());
  std::fflush(stderr);
}

std::string PageCountText(std::size_t pages) {
  return std::to_string(pages) + (pages == 1 ? " page" : " pages") + " indexed";
}

// The audit report's files asked for, from what the store holds of the run; false when one
// could not be written (each failure is told).
bool WriteReports(const TCliOptions& options, TCrawlStore* store) {
  if (options.ReportPath.empty() && options.BrokenLinksPath.empty()) return true;
  if (store == nullptr || !store->Usable()) {
    PrintError("no crawl store: the report is not written");
    return false;
  }
  store->Commit();
  std::string problem;
  std::unique_ptr<TStoreReports> reports = TStoreReports::Open(store->Path(), problem);
  if (!reports) {
    PrintError(problem);
    return false;
  }
  bool written = true;
  const auto save = [&](const std::string& path, auto saveFile) {
    if (path.empty()) return;
    if (const TSaveResult saved = saveFile(*reports, store->CurrentRunId(), path); !saved.Ok) {
      PrintError(saved.Error);
      written = false;
    }
  };
  save(options.ReportPath, SaveUrlReport);
  save(options.BrokenLinksPath, SaveBrokenLinks);
  return written;
}

}  // namespace

int RunCliCrawl(const TCliOptions& givenOptions) {
  TCliOptions options = givenOptions;  // a resumed crawl takes its stored settings
  const TStartingUrlCheck check = CheckStartingUrl(options.StartingUrl);
  if (!check.Usable()) {
    PrintError("the starting URL \"" + options.StartingUrl + "\" was refused: " + check.Problem);
    return CliExit::UrlRefused;
  }
  const std::string& startingUrl = check.Url;
  // The report files are single files: checked as a site map that is never split.
  for (const auto& [path, format] : {std::pair{options.OutputPath, options.Format},
                                     std::pair{options.ReportPath, TSitemapFormat::HtmlUrl},
                                     std::pair{options.BrokenLinksPath, TSitemapFormat::HtmlUrl}}) {
    if (std::string problem = OutputPathProblem(path, format); !problem.empty()) {
      PrintError(problem);
      return CliExit::OutputFailed;
    }
  }
  TCrawlServices services;
  if (options.Crawl.Render.Mode != TRenderMode::Never) {
    services.MakeRenderer = ChromiumRendererFactory();
    if (!services.MakeRenderer) {
      PrintError(NoBrowserEngineMessage);
      return CliExit::BadArguments;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);  // a closed standard output is reported as a write error
  if (!TakeCookieFile(options)) return CliExit::BadArguments;
  if (options.Http.Login && !options.Http.Login->User.empty() && TUrl::FromText(startingUrl).Scheme() == "http")
    PrintError("warning: " + HostRootOf(TUrl::FromText(startingUrl).Text()) +
               " is plain HTTP: the user name and password travel unencrypted");

  TCliState state = OpenCliState(options, startingUrl);
  if (state.Exit >= 0) return state.Exit;
  TCrawlStore* store = state.Store.get();
  // Everything the store holds is committed before the process ends.
  auto endProcess = [&state](int status) {
    CloseCliState(state);
    EndProcess(status);
  };

  TCliObserver observer;
  TCrawlEngine engine(observer, DefaultSkipExtensionsText, std::move(services));
  engine.SetRecorder(store);
  engine.SetTimeoutSeconds(options.TimeoutSeconds);
  engine.SetClientCount(options.Threads);
  engine.SetMaxPages(options.MaxPages);
  TCrawlSettings crawl = options.Crawl;
  crawl.StartingUrl = startingUrl;
  crawl.Lastmod = LastmodSourceFor(options.Lastmod, state.Persistent());
  if (!options.ChangesPath.empty() && store == nullptr)
    PrintError("no crawl store: what changed cannot be told, and " + options.ChangesPath + " is not written");
  const std::int64_t crawlStarted = std::time(nullptr);

  QEventLoop loop;
  bool interrupted = false;
  observer.OnCrawlEnded = [&loop] { loop.quit(); };
  // The signal only pauses the crawl; the site map is written once the loop has ended.
  // A paused request's completion changes nothing, so there is nothing to wait for.
  std::function<void()> abortComparison;  // set while the published site map is read
  TInterruptPipe interrupts([&] {
    if (abortComparison) return abortComparison();
    if (interrupted) return;
    interrupted = true;
    engine.StopAllClients();
    loop.quit();
  });

  const bool showProgress = !options.Quiet && !options.ProgressJson && ::isatty(STDERR_FILENO);
  TProgressLine progressLine(STDERR_FILENO);
  QTimer redraw;
  if (showProgress) {
    QObject::connect(&redraw, &QTimer::timeout, &loop,
                     [&] { progressLine.Draw(FormatProgress(engine.Progress())); });
    redraw.start(RedrawIntervalMs);
  }
  QTimer jsonProgress;
  if (options.ProgressJson) {
    QObject::connect(&jsonProgress, &QTimer::timeout, &loop,
                     [&] { PrintProgressJson(startingUrl, "crawling", engine.Progress()); });
    jsonProgress.start(JsonIntervalMs);
  }
  // A quiet stretch of the crawl still commits its last pages within a second.
  QTimer commit;
  if (store != nullptr) {
    QObject::connect(&commit, &QTimer::timeout, &loop, [store] { store->CommitIfDue(); });
    commit.start(static_cast<int>(TCrawlStore::BatchMs));
  }

  if (state.Seed) engine.Resume(crawl, options.Http, *state.Seed);
  else engine.Start(crawl, options.Http);
  state.Seed.reset();
  if (!observer.Ended()) loop.exec();
  redraw.stop();
  jsonProgress.stop();
  commit.stop();
  progressLine.Clear();
  if (interrupted && store != nullptr) store->RunEnded(TRunOutcome::Interrupted);
  const bool resumable = interrupted && state.Persistent() && store->Usable();
  const bool reportsWritten = WriteReports(options, store);

  const TCrawlProgress progress = engine.Progress();
  const std::size_t pageCount = engine.IndexedList().Count();
  if (options.ProgressJson)
    PrintProgressJson(startingUrl, pageCount == 0 ? "nothing-indexed" : interrupted ? "interrupted" : "finished",
                      progress);
  // Not a single page: the site was down or the address is wrong. An existing site map is
  // left as it is, and the reason is said even with -q; it names the starting host's
  // robots.txt when that was it.
  if (pageCount == 0) {
    PrintError("nothing indexed: " +
               (interrupted ? std::string("interrupted before the first page arrived")
                            : NothingIndexedReason(progress, startingUrl)) +
               ".");
    if (resumable) std::fprintf(stderr, "Run the same command with --resume to continue this crawl.\n");
    endProcess(reportsWritten ? CliExit::NothingIndexed : CliExit::OutputFailed);
  }
  if (progress.Start.Status == 401) PrintError("warning: " + LoginNeededText(startingUrl));
  // A host whose robots.txt could not be read is a warning even for a quiet run.
  for (const std::string& message : engine.RobotsMessages()) PrintError(message);
  // A complete crawl with a store tells what changed since the last complete one.
  std::string changesText;
  bool changesFailed = false;
  if (!interrupted && state.Persistent() && store->Usable()) {
    const TRunChanges changes = CompareWithPreviousRun(
        *store, {engine.Results(), engine.IndexedList(), engine.ChangedList(), engine.RobotsLeftOutList(), crawlStarted},
        !options.ChangesPath.empty());
    changesText = "; " + RunChangesText(changes);
    if (!options.ChangesPath.empty()) {
      if (TSaveResult saved = SaveFileBytes(options.ChangesPath, ChangesCsv(changes.Pages)); !saved.Ok) {
        PrintError(saved.Error);
        changesFailed = true;
      }
    }
  }
  // The site's own site map, held against a complete crawl only: a part of a crawl lacks
  // pages for no fault of the site map.
  TCliComparison comparison;
  if (!options.CompareSitemap.empty()) {
    if (interrupted) {
      PrintError("the crawl was interrupted: it is not compared with the published site map");
    } else {
      comparison = CompareWithPublishedSitemap(options, engine, [&](std::function<void()> abort) {
        abortComparison = std::move(abort);
      });
      PrintProblems(ComparisonWarnings(comparison), "problems of the published site map");
    }
  }
  if (!options.Quiet) {
    if (interrupted) {
      std::fprintf(stderr, "Crawl interrupted: %s so far\n", PageCountText(pageCount).c_str());
      if (resumable) std::fprintf(stderr, "Run the same command with --resume to continue this crawl.\n");
    } else {
      std::fprintf(stderr, "Indexing pages has been finished!\n%s\n", PageCountText(pageCount).c_str());
    }
    std::fprintf(stderr, "%s%s%s\n", CrawlSummaryText(engine.Results().size(), progress.Counts).c_str(),
                 changesText.c_str(), ComparisonSummary(comparison).c_str());
    if (const std::string note = LimitNote(progress, engine.MaxPages()); !note.empty())
      std::fprintf(stderr, "Note: %s\n", note.c_str());
    for (const std::string& message : engine.RenderMessages()) PrintError(message);
    if (const std::string note = RenderingNote(progress.Counts, options.Crawl.Render.Mode); !note.empty())
      std::fprintf(stderr, "%s\n", note.c_str());
    std::fflush(stderr);
  }

  const TSitemapExtras* extras = engine.SitemapExtras();
  if (!options.Quiet) PrintProblems(engine.SitemapExtrasProblems(), "left out of the site map");
  engine.SetRecorder(nullptr);
  // A submission of what changed records what it submitted in the store, after the output.
  const bool submits = !options.IndexNowKey.empty() && !interrupted;
  if (!submits) CloseCliState(state);
  TInterruptPipe::EndProcessOnInterrupt(CliExit::Interrupted);
  const bool exported = ExportSitemap(options, engine.Results(), pageCount, startingUrl, extras);
  const bool listsSaved = SaveComparisonLists(options, comparison, engine.Results());
  if (!exported || !listsSaved || changesFailed || !reportsWritten) endProcess(CliExit::OutputFailed);
  if (interrupted) {
    if (!options.IndexNowKey.empty()) PrintError("not submitted to IndexNow: the crawl was interrupted");
    endProcess(CliExit::Interrupted);
  }
  TellSitemapLine(options, startingUrl);
  const int status = submits ? SubmitChanges(options, startingUrl, state.Persistent() ? state.Store.get() : nullptr,
                                              engine.Results()) : CliExit::Ok;
  CloseCliState(state);
  EndProcess(status);
}
