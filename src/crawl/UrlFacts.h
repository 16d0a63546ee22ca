#pragma once
// What a crawl settled of one URL it met: fetched or not, listed or why not. One record for
// every consumer: the engine hands it to its front end (TCrawlObserver::UrlSettled) and to
// its recorder, the store keeps it, and the audit report is written from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crawl/HttpClient.h"

// Why a URL is not listed, or that it is.
enum class TUrlVerdict {
  Listed,
  Robots,      // robots.txt disallows it (never requested)
  NoIndex,     // a robots meta tag or X-Robots-Tag
  Canonical,   // its canonical URL is another page (Target)
  Redirect,    // it leads to another URL (Target): a redirect, a refresh, another origin, a page listed already
  Status,      // no 2xx answer
  Failed,      // no whole response (Failure)
  NotText,     // no text media type
  Filter,      // left out by the URL filter (never requested)
  Depth,       // beyond the depth limit (never requested)
  TooLong,     // longer than the URL limit (never requested)
  NotReached,  // queued but never requested (a limit or a stop ended the crawl first)
};

struct TUrlFacts {
  std::string Url;       // as met, in normal form
  std::string FinalUrl;  // after the redirects followed; empty: Url answered, or never requested
  int Status = 0;        // the final response's status; 0: none
  TUrlVerdict Verdict = TUrlVerdict::Listed;
  // Listed only because the crawl lists every page: why the rules for search engines would
  // not list it (Target then says where it leads); Listed otherwise.
  TUrlVerdict ListedAnyway = TUrlVerdict::Listed;
  std::string Target;    // Canonical, Redirect (also as ListedAnyway): where it leads
  THttpFailure Failure = THttpFailure::None;  // Failed: why
  int Depth = 0;
  std::string Title;     // UTF-8; empty when not read
  std::optional<std::int64_t> Lastmod;  // the lastmod of its row (seconds since 1970)
  std::string ContentType;
  std::optional<std::int64_t> Bytes;       // of the body received
  std::optional<std::int64_t> ResponseMs;  // from the request sent to its end
  std::string Referrer;  // the page it was met on, when not requested (Filter, Depth, TooLong)

  bool Listed() const { return Verdict == TUrlVerdict::Listed; }
};

// Why a URL is not listed, in the report's words: "robots.txt", "noindex",
// "canonical → URL", "redirect → URL", "status", "failed: reason", "not text", "filter",
// "depth", "too long", "not reached"; empty for a listed URL.
std::string NotListedReason(TUrlVerdict verdict, std::string_view target, THttpFailure failure);
inline std::string NotListedReason(const TUrlFacts& facts) {
  return NotListedReason(facts.Verdict, facts.Target, facts.Failure);
}
// Whether a link to the URL is broken: it answered 4xx or 5xx, or failed.
inline bool IsBrokenLinkTarget(TUrlVerdict verdict, int status) {
  return verdict == TUrlVerdict::Failed || status >= 400;
}
