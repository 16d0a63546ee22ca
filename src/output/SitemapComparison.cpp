/*
 * Holds the URLs of a published site map against a crawl's rows and turns the outcome into a
 * summary, two CSV texts and the paths to put them at. The comparison runs both ways: published
 * URLs are looked up in the crawl while they are gathered into a set, then the crawl's rows are
 * looked up in that set. Pages the map lacks are kept as row numbers, so NotInSitemapCsv needs the
 * same rows in the same order.
 */
#include "output/SitemapComparison.h"

#include "output/CsvField.h"
#include "output/Gzip.h"

namespace {
constexpr std::size_t NotComparableExampleCount = 5;

// "scheme://host[:port]/" of a URL in normal form, which always has a path.
std::string_view OriginRootOf(std::string_view url) {
  const std::size_t authority = url.find("://");
  if (authority == std::string_view::npos) return {};
  const std::size_t path = url.find('/', authority + 3);
  return path == std::string_view::npos ? url : url.substr(0, path + 1);
}
}  // namespace

TSitemapComparison CompareWithPublishedSitemap(const std::vector<std::string>& published, const TCrawlListing& crawl) {
  TSitemapComparison comparison;
  // Compares letter case as the crawl did, or a page could land in both lists for its case alone.
  TSortedStringList inPublished(crawl.LetterCase);
  for (const std::string& url : published) {
    // A page of another origin is never listed by this crawl, so its absence says nothing.
    if (OriginRootOf(url) != crawl.OriginRoot) {
      if (comparison.NotComparableExamples.size() < NotComparableExampleCount)
        comparison.NotComparableExamples.push_back(url);
      ++comparison.NotComparable;
      continue;
    }
    if (!inPublished.Add(url)) continue;
    if (!crawl.Listed.Contains(url)) comparison.NotCrawled.push_back({url, crawl.Visited.Contains(url)});
  }
  const TResultRows& rows = *crawl.Rows;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!inPublished.Contains(rows.Url(i))) comparison.NotInSitemap.push_back(i);
  return comparison;
}

std::string ComparisonSummaryText(const TSitemapComparison& comparison) {
  return std::to_string(comparison.NotCrawled.size()) + " in the published site map not found by the crawl, " +
         std::to_string(comparison.NotInSitemap.size()) + " listed pages missing from it";
}

std::string NotCrawledCsv(const TSitemapComparison& comparison) {
  std::string out = "url,crawl\r\n";
  for (const TSitemapComparison::TNotCrawled& page : comparison.NotCrawled) {
    AppendCsvField(out, page.Url);
    out += page.Requested ? ",not listed\r\n" : ",not reached\r\n";
  }
  return out;
}

std::string NotInSitemapCsv(const TSitemapComparison& comparison, const TResultRows& rows) {
  std::string out = "url,title\r\n";
  for (const std::size_t row : comparison.NotInSitemap) {
    AppendCsvField(out, rows.Url(row));
    out += ',';
    AppendCsvField(out, rows.Title(row));
    out += "\r\n";
  }
  return out;
}

std::string ComparisonListPath(std::string_view path, std::string_view suffix) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameBegin = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view stem = path.substr(nameBegin);
  if (IsGzipPath(stem)) stem.remove_suffix(3);
  // With ".gz" gone first, "map.xml.gz" ends as "map"; the dot > 0 test keeps a name such as
  // ".map" whole.
  if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
  std::string result(path.substr(0, nameBegin));
  result += stem;
  result += suffix;
  return result;
}
