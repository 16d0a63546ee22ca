#pragma once
// Whether a site's robots.txt names its site map: search engines learn of a site map from
// the robots.txt "Sitemap:" line (or their own consoles), no longer from pings.

#include <string>
#include <string_view>

#include "crawl/CrawlEngine.h"

// True when a "Sitemap:" line of robotsText (the field name in any letter case) names url.
bool RobotsTxtNamesSitemap(std::string_view robotsText, std::string_view url);

struct TSitemapLineCheck {
  bool Named = false;     // robots.txt names the site map
  std::string Note;       // why robots.txt could not be read, when it could not
  std::string Line;       // "Sitemap: <url>"
};

// Fetches origin's robots.txt (redirects followed on the site's host, at most five) and
// tells whether it names publishedUrl.
TSitemapLineCheck CheckRobotsSitemapLine(std::string_view origin, const std::string& publishedUrl,
                                         const THttpSettings& http, long timeoutSeconds);
// "robots.txt names the site map: Sitemap: …" or "Add this line to robots.txt: Sitemap: …".
std::string SitemapLineMessage(const TSitemapLineCheck& check);
