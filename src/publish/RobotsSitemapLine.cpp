/*
 * Fetches a site's robots.txt and looks in it for a "Sitemap:" line with a given URL, so that a
 * user can be told whether the line is there or has to be added. CheckRobotsSitemapLine follows
 * redirects itself and hands the body of a 200 answer to RobotsTxtNamesSitemap; SitemapLineMessage
 * turns the resulting check into a sentence.
 */
#include "publish/RobotsSitemapLine.h"

#include "discovery/UrlParts.h"
#include "publish/HttpExchange.h"
#include "text/AsciiText.h"

namespace {

constexpr std::size_t RobotsTxtMaxBytes = 512 * 1024;  // what search engines read of it
constexpr int MostRedirects = 5;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool RobotsTxtNamesSitemap(std::string_view robotsText, std::string_view url) {
  // A byte order mark would stick to the first field name and keep a "Sitemap" there from
  // matching.
  if (robotsText.starts_with("\xEF\xBB\xBF")) robotsText.remove_prefix(3);
  while (!robotsText.empty()) {
    const std::size_t end = robotsText.find('\n');
    std::string_view line = robotsText.substr(0, end);
    // The last line may lack a newline: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    robotsText.remove_prefix(end == std::string_view::npos ? robotsText.size() : end + 1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::size_t colon = line.find(':');
    // The first colon splits, so the one in "https:" stays in the value.
    if (colon == std::string_view::npos || !EqualsLowerAscii(Trimmed(line.substr(0, colon)), "sitemap")) continue;
    if (Trimmed(line.substr(colon + 1)) == url) return true;
  }
  return false;
}

TSitemapLineCheck CheckRobotsSitemapLine(std::string_view origin, const std::string& publishedUrl,
                                         const THttpSettings& http, long timeoutSeconds) {
  TSitemapLineCheck check;
  check.Line = "Sitemap: " + publishedUrl;
  std::string root(origin);
  if (root.empty() || root.back() != '/') root += '/';
  const std::string host = SplitUrl(root).Host;
  std::string url = root + "robots.txt";
  // Hops 0 to 5 make at most six requests; a sixth redirect, or one to another host, falls through
  // to the Note with its status.
  for (int hop = 0;; ++hop) {
    THttpExchangeRequest get;
    get.Url = url;
    get.TimeoutSeconds = timeoutSeconds;
    get.MaxBodyBytes = RobotsTxtMaxBytes;
    const THttpExchangeAnswer answer = ExchangeHttp(get, http);
    if (!answer.Answered) {
      check.Note = "robots.txt could not be read (" + answer.Error + ")";
      return check;
    }
    if (answer.Status >= 300 && answer.Status < 400 && !answer.Location.empty() && hop < MostRedirects &&
        EqualsAsciiNoCase(SplitUrl(answer.Location).Host, host)) {
      url = answer.Location;
      continue;
    }
    if (answer.Status == 404 || answer.Status == 410) {
      check.Note = "the site has no robots.txt";
    } else if (answer.Status != 200) {
      check.Note = "robots.txt could not be read (the site answered " + std::to_string(answer.Status) + ")";
    } else {
      // A file cut at the limit is read as far as it came, as search engines do.
      check.Named = RobotsTxtNamesSitemap(answer.Body, publishedUrl);
    }
    return check;
  }
}

std::string SitemapLineMessage(const TSitemapLineCheck& check) {
  if (check.Named) return "robots.txt names the site map: " + check.Line;
  // Also said when robots.txt could not be read; the reason stays in check.Note.
  return "Add this line to robots.txt: " + check.Line;
}
