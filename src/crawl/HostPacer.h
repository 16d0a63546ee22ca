#pragma once
// Polite crawling: the pause between the starts of two requests to one host, the hold of a
// host that answered busy with Retry-After, and the URLs put back after a 429 or 503 answer
// until their retry time has come.

#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/HostTable.h"

#include "crawl/CrawlQueue.h"

// Retry-After without a usable value waits this long; a longer one is cut to the maximum.
constexpr std::uint32_t DefaultRetryAfterMs = 10000;
constexpr std::uint32_t MaxRetryAfterMs = 120000;

// The wait a Retry-After value asks for: delay-seconds or an HTTP date (against nowUnix).
std::uint32_t RetryAfterMs(std::string_view value, std::int64_t nowUnix);

// Works on the host records: the pause a host asks for between requests, and its back-off.
class THostPacer {
 public:
  explicit THostPacer(THostTable& hosts) : Hosts(hosts) {}

  // A fresh crawl (the host records are cleared apart): delayMs between requests to each host.
  void Reset(std::uint32_t delayMs);
  // The host asks for at least this pause (robots.txt Crawl-delay).
  static void RaiseHostDelay(THostRecord& host, std::uint32_t delayMs);
  // Milliseconds until a request to the host may start; 0: now.
  std::uint32_t WaitBeforeStart(const THostRecord& host, std::uint32_t now) const;
  void RequestStarted(THostRecord& host, std::uint32_t now);

  // The back-off: a busy answer with Retry-After holds every request to the host for waitMs
  // from now (a longer hold that runs already stays).
  void HoldHost(THostRecord& host, std::uint32_t now, std::uint32_t waitMs);
  // The host is held now (a hold that has run out still counts until it is released).
  static bool Holds(const THostRecord& host) { return host.Held; }
  // Ends the holds that have run out; their entries, in the order they met the hold.
  std::vector<THeldEntry> TakeReleased(std::uint32_t now);
  // Milliseconds until the next hold runs out; none when no host is held.
  std::optional<std::uint32_t> NextReleaseIn(std::uint32_t now) const;
  bool AnyHeld() const { return !HeldRoots.empty(); }
  // Ends every hold at once, its entries dropped; how many there were.
  std::size_t DropHeldEntries();

 private:
  THostTable& Hosts;
  std::uint32_t Delay = 0;
  std::vector<std::string> HeldRoots;  // the hosts held now, in the order they were held
};

// Queue entries that wait for their retry time, with the number of retries each URL had.
class TRetryQueue {
 public:
  void Reset(int maxRetries);
  // Counts one more retry of url; false when it has had all its retries.
  bool CountRetry(std::string_view url);
  // Puts entry aside until now + waitMs; false (and nothing kept) when its URL has had
  // all its retries.
  bool Schedule(const TQueueEntry& entry, std::uint32_t now, std::uint32_t waitMs);
  // The entries whose time has come, in the order they were put aside.
  std::deque<TQueueEntry> TakeDue(std::uint32_t now);
  // Milliseconds until the next entry is due; none when nothing waits.
  std::optional<std::uint32_t> NextDueIn(std::uint32_t now) const;
  bool Empty() const { return Waiting.empty(); }
  void Clear() { Waiting.clear(); }  // the retries counted so far stay counted
  std::size_t Size() const { return Waiting.size(); }

 private:
  struct TWaiting {
    TQueueEntry Entry;
    std::uint32_t Since, WaitMs;
  };
  int MaxRetries = 3;
  std::deque<TWaiting> Waiting;
  std::map<std::string, int, std::less<>> Attempts;
};
