#pragma once
// Polite crawling: the pause between the starts of two requests to one host, and the URLs
// put back after a 429 or 503 answer until their Retry-After time has come.

#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "crawl/CrawlQueue.h"

// Retry-After without a usable value waits this long; a longer one is cut to the maximum.
constexpr std::uint32_t DefaultRetryAfterMs = 10000;
constexpr std::uint32_t MaxRetryAfterMs = 120000;

// The wait a Retry-After value asks for: delay-seconds or an HTTP date (against nowUnix).
std::uint32_t RetryAfterMs(std::string_view value, std::int64_t nowUnix);

class THostPacer {
 public:
  // A fresh crawl: every host forgotten, delayMs between requests to each.
  void Reset(std::uint32_t delayMs);
  // The host of url asks for at least this pause (robots.txt Crawl-delay).
  void RaiseHostDelay(std::string_view url, std::uint32_t delayMs);
  // Milliseconds until a request to url's host may start; 0: now.
  std::uint32_t WaitBeforeStart(std::string_view url, std::uint32_t now) const;
  void RequestStarted(std::string_view url, std::uint32_t now);

 private:
  struct THost {
    std::uint32_t DelayMs = 0;
    bool Started = false;
    std::uint32_t LastStart = 0;
  };
  std::uint32_t Delay = 0;
  std::map<std::string, THost, std::less<>> Hosts;
};

// Queue entries that wait for their retry time, with the number of retries each URL had.
class TRetryQueue {
 public:
  void Reset(int maxRetries);
  // Puts entry aside until now + waitMs; false (and nothing kept) when its URL has had
  // all its retries.
  bool Schedule(const TQueueEntry& entry, std::uint32_t now, std::uint32_t waitMs);
  // The entries whose time has come, in the order they were put aside.
  std::deque<TQueueEntry> TakeDue(std::uint32_t now);
  // Milliseconds until the next entry is due; none when nothing waits.
  std::optional<std::uint32_t> NextDueIn(std::uint32_t now) const;
  bool Empty() const { return Waiting.empty(); }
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
