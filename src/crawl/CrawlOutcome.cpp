#include "crawl/CrawlOutcome.h"

#include "crawl/CrawlEngine.h"
#include "crawl/MediaType.h"
#include "discovery/Url.h"

namespace {

// "host" or "host:port" of the starting URL, as written in its normal form.
std::string AuthorityOf(std::string_view startingUrl) {
  const TUrl url = TUrl::FromText(startingUrl);
  if (url.IsEmpty()) return std::string(startingUrl);
  const std::string& text = url.Text();
  const std::size_t begin = url.Scheme().size() + 3;  // after "://"
  return text.substr(begin, text.size() - url.PathAndQuery().size() - begin);
}

}  // namespace

std::string NothingIndexedReason(const TCrawlProgress& progress, std::string_view startingUrl) {
  const TStartOutcome& start = progress.Start;
  const std::string url(startingUrl);
  if (!start.Done) return "the starting page " + url + " was not fetched";
  switch (start.Failure) {
    case THttpFailure::None: break;
    case THttpFailure::Refused: return "connection refused by " + AuthorityOf(startingUrl);
    case THttpFailure::HostNotFound: return "host not found: " + std::string(TUrl::FromText(startingUrl).Host());
    case THttpFailure::TimedOut: return "no answer from " + AuthorityOf(startingUrl) + " within the time-out";
    default: return std::string(HttpFailureText(start.Failure)) + " at " + url;
  }
  if (start.Status == 404) return "the starting page " + url + " answered 404 (not found)";
  if (!start.ContentType.empty() && start.Status != 0 && !IsPageMediaType(start.ContentType))
    return "the starting page " + url + " is not a text page (" + start.ContentType + ")";
  return "the starting page " + url + " holds no text (HTTP status " + std::to_string(start.Status) + ")";
}

std::string LimitNote(const TCrawlProgress& progress, std::size_t maxPages) {
  std::string note;
  const TCrawlCounts& counts = progress.Counts;
  if (progress.PageLimitReached)
    note += "The page limit of " + std::to_string(maxPages) + " pages was reached; " +
            std::to_string(counts.PageLimit) + " URLs were left out.";
  if (progress.QueueLimitReached) {
    if (!note.empty()) note += ' ';
    note += "The queue was full (" + std::to_string(maxPages * QueuePerPageLimit) + " URLs); " +
            std::to_string(counts.QueueFull) + " links were left out.";
  }
  if (counts.UrlTooLong != 0) {
    if (!note.empty()) note += ' ';
    note += std::to_string(counts.UrlTooLong) + " links longer than " + std::to_string(MaxUrlBytes) +
            " bytes were left out.";
  }
  return note;
}
