#pragma once
// TRobotsGate: the robots.txt of every host the crawl reaches. The first URL of a host starts
// the fetch of its robots.txt on a client of its own; the queue entries of that host wait
// here until the answer, then go back to the crawl.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crawl/HttpClient.h"
#include "discovery/RobotsAnswer.h"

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
  using TReleaseEvent = std::function<void(std::vector<std::string> released)>;

  using TMakeClient = std::function<std::unique_ptr<THttpClient>()>;

  TRobotsGate(TMakeClient makeClient, TReleaseEvent onReleased);
  ~TRobotsGate();
  TRobotsGate(const TRobotsGate&) = delete;
  TRobotsGate& operator=(const TRobotsGate&) = delete;

  // Applied to each robots.txt client before its request (user agent, proxy).
  std::function<void(THttpClient&)> Configure;

  // A fresh crawl: every host and every waiting entry forgotten, fetches aborted.
  void Reset();
  // What may be done with url now. Pending keeps entry until the host's answer.
  TRobotsCheck Check(std::string_view url, const std::string& entry);
  // A robots.txt request is still under way.
  bool Fetching() const;
  // Whether the rules of url's host are known and allow it (a redirect target is followed
  // only then).
  bool KnownAllowed(std::string_view url) const;
  // Ends every robots.txt request on the wire for longer than timeoutMs (by the clients'
  // clock): its host counts as not answering.
  void AbortStalled(std::uint32_t now, std::uint32_t timeoutMs);
  // The Crawl-delay of url's host, once its rules are known.
  std::optional<double> CrawlDelaySeconds(std::string_view url) const;
  // For each host whose robots.txt could not be read, the words the user is told.
  const std::vector<std::string>& Messages() const { return BlockedMessages; }
  // How the robots.txt request of url's host ended: its failure (the watchdog's abort is a
  // time-out) and the final status, once answered.
  std::pair<THttpFailure, int> FetchEnd(std::string_view url) const;

 private:
  struct THost {
    bool Answered = false;
    TRobotsAnswer Answer;
    std::unique_ptr<THttpClient> Client;
    std::string Body;
    std::vector<std::string> Waiting;
    bool Stalled = false;  // aborted by AbortStalled
    THttpFailure Failure = THttpFailure::None;
    int Status = 0;
  };
  void StartFetch(const std::string& hostRoot, THost& host);
  void FetchDone(const std::string& hostRoot, THttpClient& client, std::uint64_t requestId);

  TMakeClient MakeClient;
  TReleaseEvent OnReleased;
  std::map<std::string, THost, std::less<>> Hosts;
  std::vector<std::string> BlockedMessages;
};
