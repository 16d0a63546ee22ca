#pragma once
// THostTable: one record per host the crawl reaches (scheme, host and port, as robots.txt
// counts hosts), holding everything the crawl keeps of that host: its robots.txt, the pause
// between its requests and its back-off after a busy answer. TRobotsGate and THostPacer work
// on these records; neither keeps hosts of its own.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/CrawlQueue.h"
#include "crawl/HostRoot.h"
#include "crawl/HttpClient.h"
#include "discovery/RobotsAnswer.h"

// The host's robots.txt: its request, its answer and the queue entries that wait for it.
struct THostRobots {
  bool Asked = false;     // its request was started
  bool Answered = false;
  TRobotsAnswer Answer;
  std::unique_ptr<THttpClient> Client;
  std::string Body;
  std::vector<TQueueEntry> Waiting;
  bool Stalled = false;  // aborted by the watchdog
  THttpFailure Failure = THttpFailure::None;
  int Status = 0;
  // A 429 answer: the request is made again after its Retry-After time, as a page's would be.
  int BusyAnswers = 0;
  bool RetryWaiting = false;
  std::uint32_t RetrySince = 0, RetryWaitMs = 0;
};

// A queue entry that met its host's back-off; Refetch: it is fetched again although visited
// (a retry, or an entry put back by a pause).
struct THeldEntry {
  TQueueEntry Entry;
  bool Refetch = false;
};

struct THostRecord {
  std::string Root;  // "scheme://host[:port]/"
  THostRobots Robots;
  // The pause between the starts of two requests.
  std::uint32_t DelayMs = 0;  // asked for by the host (Crawl-delay)
  bool Started = false;
  std::uint32_t LastStart = 0;
  // The back-off: a busy answer with Retry-After holds every request to the host until
  // HeldSince + HeldMs; the entries that meet the hold wait here.
  bool Held = false;
  std::uint32_t HeldSince = 0, HeldMs = 0;
  std::vector<THeldEntry> HeldEntries;
};

class THostTable {
 public:
  THostTable() = default;
  ~THostTable();
  THostTable(const THostTable&) = delete;
  THostTable& operator=(const THostTable&) = delete;

  // The record of url's host, made when the host is new.
  THostRecord& Of(std::string_view url);
  THostRecord* Find(std::string_view url);
  const THostRecord* Find(std::string_view url) const;
  // A fresh crawl: every host forgotten; robots.txt requests still running are aborted
  // without reporting.
  void Clear();

  auto begin() { return Records.begin(); }
  auto end() { return Records.end(); }
  auto begin() const { return Records.begin(); }
  auto end() const { return Records.end(); }

 private:
  std::map<std::string, THostRecord, std::less<>> Records;
};
