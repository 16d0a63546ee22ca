/*
 * Holds a crawl against the site map its site publishes and turns the outcome into warnings, a
 * summary phrase and two CSV files. CompareWithPublishedSitemap fetches the published files,
 * waiting in a local event loop, and fills a TCliComparison that the other functions only read.
 * Its Compared flag steers them: when it is false, the summary is empty and no list is saved,
 * while the warnings still tell why.
 */
#include "cli/SitemapCompare.h"

#include <QEventLoop>
#include <cstdio>

#include "crawl/PublishedSitemapFetch.h"
#include "crawl/StandardServices.h"
#include "output/SaveFile.h"

TCliComparison CompareWithPublishedSitemap(const TCliOptions& options, const TCrawlEngine& engine,
                                           const std::function<void(std::function<void()> abort)>& onReading) {
  TCrawlServices services;
  FillStandardServices(services);
  TPublishedSitemapSettings settings;
  settings.Http = options.Http;
  settings.TimeoutMs = engine.TimeoutMs();
  settings.OriginRoot = engine.SiteOriginRoot();
  TPublishedSitemapReader reader(services.MakeClient, settings);
  QEventLoop loop;
  bool aborted = false;
  onReading([&] {
    aborted = true;
    reader.Abort();
  });
  reader.Start(options.CompareSitemap, [&loop] { loop.quit(); });
  // If the reading is done by the time Start returns, quit came before exec and had no effect, so
  // exec would never return.
  if (!reader.Done()) loop.exec();
  // The abort function refers to reader and aborted, which end with this function, so the caller
  // has to drop it here.
  onReading({});

  TCliComparison result;
  const TPublishedSitemap& published = reader.Result();
  result.Problems = published.Problems;
  if (aborted) result.Problems.push_back("reading interrupted");
  result.Incomplete = aborted || published.FilesUnread > 0;
  // An interrupted reading is not compared even when files were read. Two files read and one
  // unread, without an interruption, give Compared and Incomplete both true.
  result.Compared = published.FilesRead > 0 && !aborted;
  if (!result.Compared) return result;
  const TCrawlListing crawl{&engine.Results(), engine.IndexedList(), engine.VisitedList(), engine.SiteOriginRoot(),
                            engine.IndexedList().LetterCase()};
  // This is the overload that takes URLs and a listing, not a recursion.
  result.Comparison = CompareWithPublishedSitemap(published.Urls, crawl);
  return result;
}

std::vector<std::string> ComparisonWarnings(const TCliComparison& comparison) {
  std::vector<std::string> warnings;
  for (const std::string& problem : comparison.Problems) warnings.push_back("published site map: " + problem);
  const TSitemapComparison& compared = comparison.Comparison;
  if (compared.NotComparable > 0) {
    std::string text = std::to_string(compared.NotComparable) +
                       (compared.NotComparable == 1 ? " URL of the published site map is" : " URLs of the published site map are") +
                       " on another host than the crawl's site map lists, and not comparable (";
    for (std::size_t i = 0; i < compared.NotComparableExamples.size(); ++i)
      text += (i > 0 ? ", " : "") + compared.NotComparableExamples[i];
    // The examples can be fewer than the URLs counted: 3 examples for 5 URLs end in ", ...)".
    warnings.push_back(text + (compared.NotComparableExamples.size() < compared.NotComparable ? ", ...)" : ")"));
  }
  if (!comparison.Compared)
    warnings.push_back("nothing of the published site map could be read: the crawl is not compared with it");
  else if (comparison.Incomplete)
    warnings.push_back("the published site map could be read only in part: pages counted as missing from it may "
                       "be listed in the parts not read");
  return warnings;
}

std::string ComparisonSummary(const TCliComparison& comparison) {
  if (!comparison.Compared) return {};
  return "; " + ComparisonSummaryText(comparison.Comparison);
}

bool SaveComparisonLists(const TCliOptions& options, const TCliComparison& comparison, const TResultRows& rows) {
  if (!comparison.Compared) return true;
  const std::string& beside = options.ReportPath.empty() ? options.OutputPath : options.ReportPath;
  const std::vector<TFileBytes> files{
      {ComparisonListPath(beside, "-not-crawled.csv"), NotCrawledCsv(comparison.Comparison)},
      {ComparisonListPath(beside, "-not-in-sitemap.csv"), NotInSitemapCsv(comparison.Comparison, rows)},
  };
  bool saved = true;
  for (const TFileBytes& file : files) {
    // A failed save does not end the loop: the other list is still tried, and the result is false.
    if (const TSaveResult result = SaveFileBytes(file.Path, file.Bytes); !result.Ok) {
      std::fprintf(stderr, "varnholt-sitemap: %s\n", result.Error.c_str());
      saved = false;
    } else if (!options.Quiet) {
      std::fprintf(stderr, "Written: %s\n", file.Path.c_str());
    }
  }
  return saved;
}
