#pragma once
// One HTTP request and its answer, waited for: what telling search engines about a written
// site map needs (a key file, robots.txt, an IndexNow POST). Bounded in time and in the bytes
// kept; redirects are never followed here (the caller decides about a Location). Proxy,
// user agent and trusted certificates as the crawl's.

#include <cstddef>
#include <string>

#include "crawl/CrawlEngine.h"

struct THttpExchangeRequest {
  std::string Url;
  std::string Body;          // sent as a POST when not empty
  std::string ContentType;   // of the body
  long TimeoutSeconds = 30;  // for the whole exchange, connecting included
  std::size_t MaxBodyBytes = 64 * 1024;  // more is not kept (BodyTooLarge)
};

struct THttpExchangeAnswer {
  bool Answered = false;  // a status line arrived; else Error says why
  int Status = 0;
  std::string Body;        // at most MaxBodyBytes
  bool BodyTooLarge = false;
  std::string Location;    // of a redirect, resolved against the URL
  std::string RetryAfter;  // the header's value, as sent
  std::string Error;       // what went wrong when not answered
};

THttpExchangeAnswer ExchangeHttp(const THttpExchangeRequest& request, const THttpSettings& http);
