/*
 * Builds the published address of the written site map, looks it up in robots.txt, and turns the
 * crawl's result into an IndexNow request. The address joins a location prefix to the output's
 * file name, and an empty address ends the robots.txt step early. A submission runs in a fixed
 * order: choose the URLs, send them, record what was taken, then report.
 */
#include "cli/CliPublish.h"

#include <cstdio>
#include <ctime>
#include <unordered_set>

#include "cli/CliRun.h"
#include "crawl/HostRoot.h"
#include "output/SitemapSet.h"
#include "publish/IndexNowSubmission.h"
#include "publish/RobotsSitemapLine.h"
#include "store/CrawlStore.h"
#include "store/Submissions.h"

namespace {

void PrintError(const std::string& message) { std::fprintf(stderr, "varnholt-sitemap: %s\n", message.c_str()); }

// "out/map.xml" gives "map.xml"; a path without a slash is returned whole, and one ending in a
// slash gives an empty name.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string PublishedSitemapUrl(const TCliOptions& options, const std::string& startingUrl) {
  if (options.OutputPath.empty()) return {};
  return SitemapLocationPrefix(startingUrl, options.SitemapUrl) + FileName(options.OutputPath);
}

void TellSitemapLine(const TCliOptions& options, const std::string& startingUrl) {
  const std::string published = PublishedSitemapUrl(options, startingUrl);
  if (options.Quiet || published.empty()) return;
  const TSitemapLineCheck check =
      CheckRobotsSitemapLine(HostRootOf(startingUrl), published, options.Http, options.TimeoutSeconds);
  if (!check.Note.empty()) std::fprintf(stderr, "Note: %s\n", check.Note.c_str());
  std::fprintf(stderr, "%s\n", SitemapLineMessage(check).c_str());
}

int SubmitChanges(const TCliOptions& options, const std::string& startingUrl, TCrawlStore* store,
                  const TResultRows& rows) {
  TIndexNowRequest request;
  request.Key = options.IndexNowKey;
  request.KeyLocation = options.IndexNowKeyLocation;
  request.Endpoint = options.IndexNowEndpoint;
  request.SiteOrigin = HostRootOf(startingUrl);
  request.Http = options.Http;
  request.TimeoutSeconds = options.TimeoutSeconds;

  // Stays empty when the store is null or not usable, which selects the fallback list below and
  // also rules out recording.
  std::optional<TSubmissionPlan> plan;
  if (store != nullptr && store->Usable()) plan = PlanSubmission(*store);
  if (plan) {
    request.Urls = plan->Urls();
  } else {
    PrintError("note: without a crawl store every listed URL is submitted to IndexNow, which asks for the new, "
               "changed and removed ones only");
    // Holds views rather than copies, so the rows must stay unchanged while the loop runs. A URL
    // found in two rows is added once, at its first place.
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (seen.insert(rows.Url(i)).second) request.Urls.emplace_back(rows.Url(i));
  }
  const TIndexNowOutcome outcome = SubmitToIndexNow(request);
  // Depends on the count taken, not on Submitted, so a submission that fails after some URLs were
  // accepted still records those. A failed recording only warns; the exit status stays the same.
  if (plan && outcome.UrlsTaken > 0 && !RecordSubmission(*store, *plan, outcome.UrlsTaken, std::time(nullptr)))
    PrintError("warning: the state file could not record the submission; its URLs are submitted again next time");
  for (const std::string& message : outcome.Messages) {
    // Quiet silences the messages of a success only; those of a failure are still printed.
    if (outcome.Submitted && !options.Quiet) std::fprintf(stderr, "%s\n", message.c_str());
    else if (!outcome.Submitted) PrintError(message);
  }
  return outcome.Submitted ? CliExit::Ok : CliExit::NotSubmitted;
}
