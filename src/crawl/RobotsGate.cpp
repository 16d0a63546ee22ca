#include "crawl/RobotsGate.h"

#include "crawl/HostPacer.h"

#include <ctime>
#include <exception>
#include <utility>

TRobotsGate::TRobotsGate(THostTable& hosts, TMakeClient makeClient, std::function<std::uint32_t()> clock,
                         TReleaseEvent onReleased)
    : Hosts(hosts), MakeClient(std::move(makeClient)), Clock(std::move(clock)), OnReleased(std::move(onReleased)) {}

TRobotsGate::~TRobotsGate() {
  // The records may outlive the gate: no fetch of theirs reports to it any more.
  for (auto& [root, host] : Hosts) {
    if (host.Robots.Client) host.Robots.Client->OnRequestDone = nullptr;
  }
}

void TRobotsGate::Reset(int maxRetries) {
  BlockedMessages.clear();
  MaxRetries = maxRetries;
}

std::optional<std::uint32_t> TRobotsGate::RestartDue(std::uint32_t now) {
  std::optional<std::uint32_t> next;
  for (auto& [root, host] : Hosts) {
    THostRobots& robots = host.Robots;
    if (!robots.RetryWaiting) continue;
    const std::uint32_t age = now - robots.RetrySince;
    if (age < robots.RetryWaitMs) {
      const std::uint32_t left = robots.RetryWaitMs - age;
      if (!next || left < *next) next = left;
      continue;
    }
    robots.RetryWaiting = false;
    StartFetch(host);
  }
  return next;
}

TRobotsCheck TRobotsGate::Check(THostRecord& host, const TQueueEntry& entry) {
  const std::string_view url = entry.Url;
  const bool fresh = !host.Robots.Asked;
  if (fresh) StartFetch(host);
  THostRobots& robots = host.Robots;
  if (!robots.Answered) {
    robots.Waiting.push_back(entry);
    return fresh ? TRobotsCheck::FetchStarted : TRobotsCheck::Pending;
  }
  switch (robots.Answer.Verdict) {
    case TRobotsVerdict::HostBlocked: return TRobotsCheck::HostBlocked;
    case TRobotsVerdict::AllowAll: return TRobotsCheck::Allowed;
    case TRobotsVerdict::ObeyRules: break;
  }
  return robots.Answer.Rules.IsUrlAllowed(url) ? TRobotsCheck::Allowed : TRobotsCheck::Disallowed;
}

void TRobotsGate::StartFetch(THostRecord& host) {
  THostRobots& robots = host.Robots;
  robots.Asked = true;
  robots.Client = MakeClient();
  THttpClient& client = *robots.Client;
  if (Configure) Configure(client);
  client.URL = RobotsTxtUrlOf(host.Root);
  client.LocationChangeMaxCount = RobotsMaxRedirects;
  client.RedirectAllowed = nullptr;  // a robots.txt may live on another host
  // One byte beyond the cap, so that the parser can tell a line cut by the cap (dropped)
  // from a file that ends there.
  client.MaxBodyBytes = RobotsMaxBytes + 1;
  client.SetReceiveStream(&robots.Body);
  client.OnRequestDone = [this, hostRoot = host.Root](THttpClient& sender, std::uint64_t requestId, THttpFailure) {
    FetchDone(hostRoot, sender, requestId);
  };
  try {
    client.GetASync();
  } catch (const std::exception&) {
    // A fresh client is never busy; should it refuse all the same, the host counts as not
    // answering, which the completion below can no longer say.
    robots.Answered = true;
    robots.Answer = RobotsAnswerFor(host.Root, 0, {}, "the request could not be started");
    BlockedMessages.push_back(robots.Answer.Message);
  }
}

void TRobotsGate::FetchDone(const std::string& hostRoot, THttpClient& client, std::uint64_t requestId) {
  THostRecord* host = Hosts.Find(hostRoot);
  if (host == nullptr || host->Robots.Client.get() != &client || host->Robots.Answered) return;
  if (requestId != client.RequestId()) return;
  THostRobots& robots = host->Robots;
  // A redirect chain that ends in a loop or too long is a robots.txt that is not there.
  const THttpFailure failure = client.Failure();
  const bool redirectFailure =
      failure == THttpFailure::TooManyRedirects || failure == THttpFailure::RedirectRefused;
  const int status = failure == THttpFailure::None || redirectFailure ? client.StatusCode() : 0;
  // 429: the server cannot answer now, which says nothing about its rules. The request is
  // made again after Retry-After, as a page's; once the retries are used up the host counts
  // as not answering.
  if (status == 429 && robots.BusyAnswers < MaxRetries) {
    ++robots.BusyAnswers;
    robots.RetryWaiting = true;
    robots.RetrySince = Clock();
    robots.RetryWaitMs = RetryAfterMs(client.ResponseHeader("Retry-After"), std::time(nullptr));
    robots.Body.clear();
    if (OnRetryLater) OnRetryLater(robots.RetryWaitMs);
    return;
  }
  robots.Answer = RobotsAnswerFor(hostRoot, status, robots.Body, robots.Stalled ? "timed out" : HttpFailureText(failure));
  robots.Failure = robots.Stalled ? THttpFailure::TimedOut : redirectFailure ? THttpFailure::None : failure;
  robots.Status = status;
  robots.Answered = true;
  std::string().swap(robots.Body);
  if (robots.Answer.Verdict == TRobotsVerdict::HostBlocked) BlockedMessages.push_back(robots.Answer.Message);
  std::vector<TQueueEntry> released = std::move(robots.Waiting);
  robots.Waiting.clear();
  if (OnReleased) OnReleased(std::move(released));
}

void TRobotsGate::AbortStalled(std::uint32_t now, std::uint32_t timeoutMs) {
  for (auto& [root, host] : Hosts) {
    THostRobots& robots = host.Robots;
    if (!robots.Asked || robots.Answered || robots.Stalled || robots.RetryWaiting) continue;
    const std::uint32_t sent = robots.Client->SentTick();
    if (sent == 0 || now - sent <= timeoutMs) continue;
    robots.Stalled = true;
    robots.Client->Abort();  // its completion, posted, gives the host its answer
  }
}

std::pair<THttpFailure, int> TRobotsGate::FetchEnd(std::string_view url) const {
  const THostRecord* host = Hosts.Find(url);
  if (host == nullptr || !host->Robots.Answered) return {THttpFailure::None, 0};
  return {host->Robots.Failure, host->Robots.Status};
}

bool TRobotsGate::KnownAllowed(std::string_view url) const {
  const THostRecord* host = Hosts.Find(url);
  if (host == nullptr || !host->Robots.Answered) return false;
  switch (host->Robots.Answer.Verdict) {
    case TRobotsVerdict::HostBlocked: return false;
    case TRobotsVerdict::AllowAll: return true;
    case TRobotsVerdict::ObeyRules: break;
  }
  return host->Robots.Answer.Rules.IsUrlAllowed(url);
}

bool TRobotsGate::Fetching() const {
  for (const auto& [root, host] : Hosts) {
    if (host.Robots.Asked && !host.Robots.Answered) return true;
  }
  return false;
}

std::optional<double> TRobotsGate::CrawlDelaySeconds(const THostRecord& host) const {
  if (!host.Robots.Answered) return std::nullopt;
  return host.Robots.Answer.Rules.CrawlDelaySeconds();
}
