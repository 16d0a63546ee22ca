#pragma once
// The engine's progress report: plain numbers and names, no words for a person. Each front
// end turns it into its own texts.

#include <cstddef>
#include <cstdint>
#include <string>

// Requests that ended without listing a page, by reason. Rules added later count here too.
struct TCrawlCounts {
  std::size_t NotText = 0;   // ended at its header: status 404 or no text content type
  std::size_t TimedOut = 0;  // aborted by the watchdog
  std::size_t Robots = 0;    // left out by robots.txt: disallowed, or the host's file unreadable
  // Fetched but not indexable, by reason: the redirect ended off the site or at a page
  // already listed, no 2xx status, noindex, a canonical URL naming another page.
  std::size_t Redirected = 0, Status = 0, NoIndex = 0, Canonical = 0;
  std::size_t Failed = 0;    // still answered 429 or 503 after every retry

  std::size_t NotIndexable() const { return Redirected + Status + NoIndex + Canonical; }
};

// What moved the engine to report.
enum class TProgressCause {
  Started,       // a fresh Start: nothing done yet
  ClientState,   // a client changed state (LastClientState)
  PageDone,      // a request's completion was processed (LastUrl)
  Tick,          // the once-a-second timer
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
};
