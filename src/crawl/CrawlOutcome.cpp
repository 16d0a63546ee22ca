/*
 * Turns the outcome and counters of a crawl into the English sentences shown to the user: why
 * nothing was listed, the summary, the limits reached, the rendering note and the elapsed time.
 * Every function builds its text from its arguments alone and changes none of the crawl's state.
 * The summary embeds the failure list, which is empty when no failure was counted. Where several
 * explanations could fit, the order of the tests decides which one is told.
 */
#include "crawl/CrawlOutcome.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "crawl/CrawlEngine.h"
#include "crawl/MediaType.h"
#include "discovery/Url.h"

namespace {

// "host" or "host:port" of the starting URL, as written in its normal form.
std::string AuthorityOf(std::string_view startingUrl) {
  const TUrl url = TUrl::FromText(startingUrl);
  // Text that does not parse is given back whole, so the message still names something; the
  // offsets below need a parsed URL.
  if (url.IsEmpty()) return std::string(startingUrl);
  const std::string& text = url.Text();
  const std::size_t begin = url.Scheme().size() + 3;  // after "://"
  return text.substr(begin, text.size() - url.PathAndQuery().size() - begin);
}

// "1 link was", "2 links were": the count with its noun and verb in agreement.
std::string CountWas(std::size_t count, const std::string& one, const std::string& many) {
  // Zero takes the plural, as in "0 links were".
  return std::to_string(count) + " " + (count == 1 ? one + " was" : many + " were");
}

}  // namespace

// The tests run from the earliest obstacle to the latest: robots.txt, no fetch at all, a failed
// connection, then what the answer itself said. Moving one changes which reason wins when several
// hold.
std::string NothingIndexedReason(const TCrawlProgress& progress, std::string_view startingUrl) {
  const TStartOutcome& start = progress.Start;
  const std::string url(startingUrl);
  // Must come before the test of Done: NoteStartLeftOutByRobots leaves Done false when the
  // robots.txt request ended without a failure, and the page would be reported merely as not
  // fetched.
  if (start.RobotsDenied && start.Failure == THttpFailure::None) {
    // A 2xx status means that robots.txt was read and its rules exclude the page. With any other
    // status the host was blocked without rules to go by, so a 503 gives "could not be read (HTTP
    // status 503)".
    if (start.Status >= 200 && start.Status < 300) return "robots.txt does not allow the starting page " + url;
    return "the robots.txt of the starting page " + url + " could not be read (" +
           (start.Status == 0 ? std::string("no answer") : "HTTP status " + std::to_string(start.Status)) + ")";
  }
  if (!start.Done) return "the starting page " + url + " was not fetched";
  // Only None leaves the switch; every other failure returns here, so the tests below can rely on
  // a request that ended without one.
  switch (start.Failure) {
    case THttpFailure::None: break;
    case THttpFailure::Refused: return "connection refused by " + AuthorityOf(startingUrl);
    case THttpFailure::HostNotFound: return "host not found: " + std::string(TUrl::FromText(startingUrl).Host());
    case THttpFailure::TimedOut: return "no answer from " + AuthorityOf(startingUrl) + " within the time-out";
    case THttpFailure::BadProxy:
    case THttpFailure::ProxyAuth:
    case THttpFailure::InvalidUrl: return std::string(HttpFailureText(start.Failure)) + " at " + url;
    default:
      // Any other failure of the robots.txt request is one of that file: the page itself was
      // never asked for. (The settings' failures above are no fault of the site.)
      if (start.RobotsDenied)
        return "the robots.txt of the starting page " + url + " could not be read (" + HttpFailureText(start.Failure) + ")";
      return std::string(HttpFailureText(start.Failure)) + " at " + url;
  }
  // The busy and login answers are tested before NotIndexable, whose general reason would
  // otherwise hide the more useful message.
  if (start.Status == 429 || start.Status == 503)
    return "the starting page " + url + " was still busy (HTTP status " + std::to_string(start.Status) +
           ") after every retry";
  if (start.Status == 401) return LoginNeededText(url);
  if (start.NotIndexable != nullptr)
    return "the starting page " + url + " is not indexable (" + start.NotIndexable + ")";
  // Reached only by a 404 for which no listing reason was noted.
  if (start.Status == 404) return "the starting page " + url + " answered 404 (not found)";
  // Without a content type or a status there is nothing to judge the media type by, so such an
  // answer falls through to the last message.
  if (!start.ContentType.empty() && start.Status != 0 && !IsPageMediaType(start.ContentType))
    return "the starting page " + url + " is not a text page (" + start.ContentType + ")";
  return "the starting page " + url + " holds no text (HTTP status " + std::to_string(start.Status) + ")";
}

std::string LoginNeededText(std::string_view startingUrl) {
  return "the starting page " + std::string(startingUrl) + " answered 401: a login is needed";
}

std::string FailureReasonsText(const TCrawlCounts& counts) {
  std::vector<std::pair<std::size_t, std::string>> reasons{
      {counts.Refused, HttpFailureText(THttpFailure::Refused)},
      {counts.HostNotFound, HttpFailureText(THttpFailure::HostNotFound)},
      {counts.Tls, HttpFailureText(THttpFailure::Tls)},
      {counts.TimedOut, HttpFailureText(THttpFailure::TimedOut)},
      {counts.Reset, HttpFailureText(THttpFailure::Reset)},
      {counts.Truncated, HttpFailureText(THttpFailure::Truncated)},
      {counts.ProxyAuth, HttpFailureText(THttpFailure::ProxyAuth)},
      {counts.HeaderTooLarge, HttpFailureText(THttpFailure::HeaderTooLarge)},
      {counts.RedirectRefused, HttpFailureText(THttpFailure::RedirectRefused)},
      {counts.TooManyRedirects, HttpFailureText(THttpFailure::TooManyRedirects)},
      {counts.RetriesExhausted, "still busy (429 or 503) after every retry"},
      {counts.OtherFailure, HttpFailureText(THttpFailure::Other)},
      {counts.RenderFailed, "render failed"},
  };
  // Puts the commonest reason first. The sort is stable, so equal counts keep the table's order
  // and the same counters always give the same text.
  std::stable_sort(reasons.begin(), reasons.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string text;
  for (const auto& [count, words] : reasons) {
    // Stopping at the first zero is right only because the counts are sorted in descending order:
    // nothing but zeros can follow.
    if (count == 0) break;
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + words;
  }
  return text;
}

// With EveryCount the zero counts are written too, except for logout links and the individual
// failure reasons; otherwise a part appears only when its count is not zero.
std::string CrawlSummaryText(std::size_t listed, const TCrawlCounts& counts, TSummaryStyle style) {
  const bool every = style == TSummaryStyle::EveryCount;
  auto n = [](std::size_t value) { return std::to_string(value); };
  std::string text = n(listed) + (listed == 1 ? " page" : " pages") + " listed";
  // Broken links matter to a webmaster, so 404 answers are told apart from other pages left out.
  if (every || counts.NotFound != 0) text += ", " + n(counts.NotFound) + " not found (404)";
  if (every || counts.Robots != 0) text += ", " + n(counts.Robots) + " left out by robots.txt";
  if (every || counts.NotIndexable() != 0) {
    // The total comes from NotIndexable() and the detail from this table, so both must cover the
    // same counters for the figures to add up.
    const std::pair<std::size_t, const char*> reasons[] = {{counts.Redirected, "redirected"},
                                                           {counts.Status, "status"},
                                                           {counts.NoIndex, "noindex"},
                                                           {counts.Canonical, "canonical"},
                                                           {counts.OtherOrigin, "other origin"}};
    std::string detail;
    for (const auto& [count, words] : reasons) {
      // The table is unsorted, so a zero is skipped rather than ending the loop: 2 redirected and
      // 1 noindex give "2 redirected, 1 noindex".
      if (!every && count == 0) continue;
      if (!detail.empty()) detail += ", ";
      detail += n(count) + " " + words;
    }
    text += ", " + n(counts.NotIndexable()) + " not indexable (" + detail + ")";
  }
  if (every || counts.Failed() != 0) {
    const std::string failures = FailureReasonsText(counts);
    // The brackets are dropped when no reason has a count, so EveryCount can end in a plain "0
    // failed".
    text += ", " + n(counts.Failed()) + " failed" + (failures.empty() ? "" : " (" + failures + ")");
  }
  // Only a crawl with a login skips them; the others' summary stays as it was.
  if (counts.LogoutLinks != 0)
    text += ", " + n(counts.LogoutLinks) + (counts.LogoutLinks == 1 ? " logout link" : " logout links") + " not followed";
  return text;
}

// Each limit adds one sentence, parted from the one before by a space; the result is empty when
// none was met. The request and queue limits are worked out from maxPages, so it must be the value
// the crawl ran with.
std::string LimitNote(const TCrawlProgress& progress, std::size_t maxPages) {
  std::string note;
  const TCrawlCounts& counts = progress.Counts;
  if (progress.PageLimitReached)
    note += "The page limit of " + std::to_string(maxPages) + (maxPages == 1 ? " page" : " pages") +
            " was reached; " + CountWas(counts.PageLimit, "URL", "URLs") + " left out.";
  if (progress.RequestLimitReached) {
    if (!note.empty()) note += ' ';
    note += "The request limit of " + std::to_string(maxPages * RequestsPerPageLimit) + " requests was reached; " + CountWas(counts.RequestLimit, "URL", "URLs") + " left out.";
  }
  if (progress.QueueLimitReached) {
    if (!note.empty()) note += ' ';
    note += "The queue was full (" + std::to_string(maxPages * QueuePerPageLimit) + " URLs); " +
            CountWas(counts.QueueFull, "link", "links") + " left out.";
  }
  if (counts.UrlTooLong != 0) {
    if (!note.empty()) note += ' ';
    // Goes between noun and verb, hence its place in both forms passed to CountWas: "2 links
    // longer than ... bytes were left out."
    const std::string longer = " longer than " + std::to_string(MaxUrlBytes) + " bytes";
    note += CountWas(counts.UrlTooLong, "link" + longer, "links" + longer) + " left out.";
  }
  return note;
}

std::string RenderingNote(const TCrawlCounts& counts, TRenderMode mode) {
  // WantsRendering counts shell pages before it looks at the mode, so the count is there even when
  // rendering is off, and the hint can be given.
  if (mode == TRenderMode::Never) {
    if (counts.ShellPages == 0) return {};
    return std::to_string(counts.ShellPages) + (counts.ShellPages == 1 ? " page seems" : " pages seem") +
           " to need JavaScript: --render-js auto renders them";
  }
  // In the other modes the sentence is written even when both counts are zero.
  return std::to_string(counts.Rendered) + (counts.Rendered == 1 ? " page" : " pages") + " rendered; " +
         std::to_string(counts.RenderBlocked) + (counts.RenderBlocked == 1 ? " request" : " requests") +
         " of rendered pages blocked";
}

std::string FormatElapsed(std::int64_t elapsedMs) {
  // Part seconds are cut off, not rounded: 59999 ms counts as 59 s. A negative time shows as zero.
  const std::int64_t total = elapsedMs < 0 ? 0 : elapsedMs / 1000;
  // 3725000 ms is 3725 s: 1 hour, 62 % 60 = 2 minutes and 5 seconds, written "1:02:05".
  const std::int64_t hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  char text[48];
  // Below an hour the minutes lead and are not padded: 65 s gives "1:05" and zero gives "0:00".
  if (hours > 0)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(seconds));
  return text;
}
