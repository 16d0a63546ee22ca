#pragma once
// The engine's progress report: plain numbers and names, no words for a person. Each front
// end turns it into its own texts (CrawlOutcome.h has the texts they share).

#include <cstddef>
#include <cstdint>
#include <string>

#include "crawl/HttpClient.h"

// Requests that ended without listing a page, and links that were not queued, by reason.
struct TCrawlCounts {
  std::size_t NotFound = 0;  // ended at its final header: status 404 (a broken link)
  std::size_t NotText = 0;   // ended at its final header: no text media type
  // Left out by robots.txt: disallowed, or the host's file unreadable (an answer that is no
  // robots.txt, such as 5xx). A host whose robots.txt request failed (no answer) counts its
  // URLs as failed requests, by that failure.
  std::size_t Robots = 0;
  // Fetched but not indexable, by reason: the redirect ended off the site or at a page
  // already listed, no 2xx status, noindex, a canonical URL naming another page, a final URL
  // on another origin of the site (another scheme or port) than the site map's.
  std::size_t Redirected = 0, Status = 0, NoIndex = 0, Canonical = 0, OtherOrigin = 0;
  // Failed requests: nothing of them is listed or searched for links.
  std::size_t Refused = 0;
  std::size_t HostNotFound = 0;
  std::size_t Tls = 0;
  std::size_t TimedOut = 0;  // aborted by the watchdog, or a time-out of the client itself
  std::size_t Reset = 0;
  std::size_t Truncated = 0;
  std::size_t ProxyAuth = 0;         // the proxy refused the credentials (407)
  std::size_t HeaderTooLarge = 0;
  std::size_t RedirectRefused = 0;   // off the site, another scheme, empty or unparsable
  std::size_t TooManyRedirects = 0;  // a loop or a chain over the client's maximum
  std::size_t RetriesExhausted = 0;  // still answered 429 or 503 after every retry
  std::size_t OtherFailure = 0;
  std::size_t RenderFailed = 0;  // the browser engine crashed, hung or ran out of time on the page
  // Rendering: the pages whose HTML looks like a shell (counted whether or not they are
  // rendered), the pages rendered, and the requests of rendered pages that were refused.
  std::size_t ShellPages = 0, Rendered = 0, RenderBlocked = 0;
  // Left out by the limits.
  std::size_t UrlTooLong = 0;   // links longer than MaxUrlBytes, not admitted
  std::size_t QueueFull = 0;    // links not admitted while the queue held its maximum
  std::size_t PageLimit = 0;    // entries dropped or requests discarded once the page limit was reached
  std::size_t RequestLimit = 0; // entries dropped once the request limit was reached
  // Links not followed because they would log a crawl with a login out, each URL once.
  std::size_t LogoutLinks = 0;

  // Counts a failed request under its reason.
  void AddFailure(THttpFailure failure) {
    switch (failure) {
      case THttpFailure::None: break;
      case THttpFailure::Refused: ++Refused; break;
      case THttpFailure::HostNotFound: ++HostNotFound; break;
      case THttpFailure::Tls: ++Tls; break;
      case THttpFailure::TimedOut: ++TimedOut; break;
      case THttpFailure::Reset: ++Reset; break;
      case THttpFailure::Truncated: ++Truncated; break;
      case THttpFailure::ProxyAuth: ++ProxyAuth; break;
      case THttpFailure::HeaderTooLarge: ++HeaderTooLarge; break;
      case THttpFailure::RedirectRefused: ++RedirectRefused; break;
      case THttpFailure::TooManyRedirects: ++TooManyRedirects; break;
      default: ++OtherFailure; break;
    }
  }
  std::size_t Failed() const {
    return Refused + HostNotFound + Tls + TimedOut + Reset + Truncated + ProxyAuth + HeaderTooLarge +
           RedirectRefused + TooManyRedirects + RetriesExhausted + OtherFailure + RenderFailed;
  }
  std::size_t LeftOut() const { return NotFound + NotText + UrlTooLong + QueueFull + PageLimit + RequestLimit; }
  std::size_t NotIndexable() const { return Redirected + Status + NoIndex + Canonical + OtherOrigin; }
};

// What moved the engine to report.
enum class TProgressCause {
  Started,       // a fresh Start: nothing done yet
  ClientState,   // a client changed state (LastClientState)
  PageDone,      // a request's completion was processed (LastUrl)
  Tick,          // the once-a-second timer
};

// How the request of the starting URL ended, for saying why nothing was indexed.
struct TStartOutcome {
  bool Done = false;                          // its completion was processed
  THttpFailure Failure = THttpFailure::None;  // a failed request
  int Status = 0;                             // the final response's status
  std::string ContentType;                    // and its content type
  // Left out by robots.txt: its rules, or its host's robots.txt unreadable. Done, Failure and
  // Status then tell how that robots.txt request ended.
  bool RobotsDenied = false;
  const char* NotIndexable = nullptr;         // why the listing test left it out, if it did
};

struct TCrawlProgress {
  std::size_t Rows = 0;     // results rows listed
  std::size_t Indexed = 0;  // pages indexed (listed pages, each URL once)
  std::size_t Queued = 0;
  std::size_t Visited = 0;
  int BusyClients = 0;      // of the first ClientCount clients, those not ready
  std::string LastUrl;      // the URL of the page completed last
  const char* LastClientState = "httpReady";  // state name of the client that changed last
  std::int64_t ElapsedMs = 0;                 // since the last fresh Start
  TCrawlCounts Counts;
  TStartOutcome Start;
  bool PageLimitReached = false;   // the crawl ended because the rows reached the page limit
  bool QueueLimitReached = false;  // links were left out because the queue was full
  bool RequestLimitReached = false;  // the crawl ended because it made its most requests
};
