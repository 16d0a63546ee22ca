#pragma once
// TRobotsGate: the robots.txt of every host the crawl reaches, kept in the host's record
// (HostTable.h). The first URL of a host starts the fetch of its robots.txt on a client of
// its own; the queue entries of that host wait in the record until the answer, then go back
// to the crawl.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crawl/HostTable.h"
#include "crawl/HttpClient.h"

enum class TRobotsCheck {
  Allowed,
  Disallowed,   // the host's rules forbid the URL
  HostBlocked,  // the host's robots.txt could not be read: nothing of it is fetched
  Pending,      // the robots.txt is being fetched; the entry waits here
  FetchStarted, // as Pending, and this call started the fetch
};

class TRobotsGate {
 public:
  // released: the entries that waited for a host whose answer came, in arrival order.
  using TReleaseEvent = std::function<void(std::vector<TQueueEntry> released)>;

  using TMakeClient = std::function<std::unique_ptr<THttpClient>()>;

  TRobotsGate(THostTable& hosts, TMakeClient makeClient, std::function<std::uint32_t()> clock,
              TReleaseEvent onReleased);
  ~TRobotsGate();
  TRobotsGate(const TRobotsGate&) = delete;
  TRobotsGate& operator=(const TRobotsGate&) = delete;

  // Applied to each robots.txt client before its request (user agent, proxy).
  std::function<void(THttpClient&)> Configure;

  // Told when a robots.txt request waits to be made again, in how many milliseconds; the
  // owner then calls RestartDue.
  std::function<void(std::uint32_t waitMs)> OnRetryLater;

  // A fresh crawl (the host records are cleared with their fetches): no message kept. A
  // robots.txt answered 429 is asked again at most maxRetries times.
  void Reset(int maxRetries);
  // Makes the robots.txt requests again whose retry time has come; the milliseconds until the
  // next one that still waits, none when none waits.
  std::optional<std::uint32_t> RestartDue(std::uint32_t now);
  // What may be done with the entry's URL, of the host of record host, now. Pending keeps entry until
  // the host's answer.
  TRobotsCheck Check(THostRecord& host, const TQueueEntry& entry);
  // A robots.txt request is still under way.
  bool Fetching() const;
  // Whether the rules of url's host are known and allow it (a redirect target is followed
  // only then).
  bool KnownAllowed(std::string_view url) const;
  // Ends every robots.txt request on the wire for longer than timeoutMs (by the clients'
  // clock): its host counts as not answering.
  void AbortStalled(std::uint32_t now, std::uint32_t timeoutMs);
  // The Crawl-delay of the host, once its rules are known.
  std::optional<double> CrawlDelaySeconds(const THostRecord& host) const;
  // For each host whose robots.txt could not be read, the words the user is told.
  const std::vector<std::string>& Messages() const { return BlockedMessages; }
  // How the robots.txt request of url's host ended: its failure (the watchdog's abort is a
  // time-out) and the final status, once answered.
  std::pair<THttpFailure, int> FetchEnd(std::string_view url) const;

 private:
  void StartFetch(THostRecord& host);
  void FetchDone(const std::string& hostRoot, THttpClient& client, std::uint64_t requestId);

  THostTable& Hosts;
  TMakeClient MakeClient;
  std::function<std::uint32_t()> Clock;
  TReleaseEvent OnReleased;
  int MaxRetries = 3;
  std::vector<std::string> BlockedMessages;
};
