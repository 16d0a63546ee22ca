#pragma once
// IndexNow (indexnow.org): tells search engines which URLs of a site are new, changed or
// gone. The key file on the site is fetched and checked first; then the URLs go to the
// endpoint as JSON, at most 10,000 to a request, and each answer is told in the user's
// words. A 429 is waited out once (its Retry-After, at most a minute), then given up.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "crawl/CrawlEngine.h"

constexpr std::size_t IndexNowBatchUrls = 10000;
constexpr int IndexNowLongestWaitSeconds = 60;
constexpr std::size_t IndexNowKeyFileMaxBytes = 1024;

struct TIndexNowRequest {
  std::string Key;
  std::string KeyLocation;  // empty: the key file at the site's root (DefaultKeyLocation)
  std::string Endpoint;     // empty: DefaultIndexNowEndpoint
  std::string SiteOrigin;   // "scheme://host[:port]/" of the URLs
  std::vector<std::string> Urls;
  THttpSettings Http;
  long TimeoutSeconds = 30;
  // Waits the seconds a 429 asked for; sleeps when empty.
  std::function<void(int seconds)> Wait;
};

struct TIndexNowOutcome {
  bool Submitted = false;        // every URL was taken
  std::size_t UrlsTaken = 0;     // the URLs of the batches taken, from the first on
  std::vector<std::string> Messages;  // what happened, in the user's words, without the key
};

TIndexNowOutcome SubmitToIndexNow(const TIndexNowRequest& request);

// {"host":…,"key":…,"keyLocation":…,"urlList":[…]}
std::string IndexNowJson(std::string_view host, std::string_view key, std::string_view keyLocation,
                         const std::vector<std::string>& urls, std::size_t first, std::size_t count);
// The seconds a Retry-After value asks for (a number of seconds or an HTTP date, now in
// seconds since 1970), at most IndexNowLongestWaitSeconds; none when it is unreadable.
std::optional<int> RetryAfterSeconds(std::string_view value, std::int64_t now);
