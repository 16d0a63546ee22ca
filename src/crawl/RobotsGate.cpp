#include "crawl/RobotsGate.h"

#include <exception>
#include <utility>

TRobotsGate::TRobotsGate(TMakeClient makeClient, TReleaseEvent onReleased)
    : MakeClient(std::move(makeClient)), OnReleased(std::move(onReleased)) {}

TRobotsGate::~TRobotsGate() { Reset(); }

void TRobotsGate::Reset() {
  for (auto& [root, host] : Hosts) {
    if (!host.Client) continue;
    host.Client->OnRequestDone = nullptr;
    host.Client->Abort();
  }
  Hosts.clear();
  BlockedMessages.clear();
}

TRobotsCheck TRobotsGate::Check(std::string_view url, const std::string& entry) {
  const std::string root = RobotsHostRootOf(url);
  auto found = Hosts.find(root);
  const bool fresh = found == Hosts.end();
  if (fresh) {
    found = Hosts.emplace(root, THost{}).first;
    StartFetch(root, found->second);
  }
  THost& host = found->second;
  if (!host.Answered) {
    host.Waiting.push_back(entry);
    return fresh ? TRobotsCheck::FetchStarted : TRobotsCheck::Pending;
  }
  switch (host.Answer.Verdict) {
    case TRobotsVerdict::HostBlocked: return TRobotsCheck::HostBlocked;
    case TRobotsVerdict::AllowAll: return TRobotsCheck::Allowed;
    case TRobotsVerdict::ObeyRules: break;
  }
  return host.Answer.Rules.IsUrlAllowed(url) ? TRobotsCheck::Allowed : TRobotsCheck::Disallowed;
}

void TRobotsGate::StartFetch(const std::string& hostRoot, THost& host) {
  host.Client = MakeClient();
  THttpClient& client = *host.Client;
  if (Configure) Configure(client);
  client.URL = RobotsTxtUrlOf(hostRoot);
  client.LocationChangeMaxCount = RobotsMaxRedirects;
  client.RedirectAllowed = nullptr;  // a robots.txt may live on another host
  // One byte beyond the cap, so that the parser can tell a line cut by the cap (dropped)
  // from a file that ends there.
  client.MaxBodyBytes = RobotsMaxBytes + 1;
  client.SetReceiveStream(&host.Body);
  client.OnRequestDone = [this, hostRoot](THttpClient& sender, std::uint64_t requestId, THttpFailure) {
    FetchDone(hostRoot, sender, requestId);
  };
  try {
    client.GetASync();
  } catch (const std::exception&) {
    // A fresh client is never busy; should it refuse all the same, the host counts as not
    // answering, which the completion below can no longer say.
    host.Answered = true;
    host.Answer = RobotsAnswerFor(hostRoot, 0, {}, "the request could not be started");
    BlockedMessages.push_back(host.Answer.Message);
  }
}

void TRobotsGate::FetchDone(const std::string& hostRoot, THttpClient& client, std::uint64_t requestId) {
  const auto found = Hosts.find(hostRoot);
  if (found == Hosts.end() || found->second.Client.get() != &client || found->second.Answered) return;
  if (requestId != client.RequestId()) return;
  THost& host = found->second;
  // A redirect chain that ends in a loop or too long is a robots.txt that is not there.
  const THttpFailure failure = client.Failure();
  const bool redirectFailure =
      failure == THttpFailure::TooManyRedirects || failure == THttpFailure::RedirectRefused;
  const int status = failure == THttpFailure::None || redirectFailure ? client.StatusCode() : 0;
  host.Answer = RobotsAnswerFor(hostRoot, status, host.Body, host.Stalled ? "timed out" : HttpFailureText(failure));
  host.Failure = host.Stalled ? THttpFailure::TimedOut : redirectFailure ? THttpFailure::None : failure;
  host.Status = status;
  host.Answered = true;
  std::string().swap(host.Body);
  if (host.Answer.Verdict == TRobotsVerdict::HostBlocked) BlockedMessages.push_back(host.Answer.Message);
  std::vector<std::string> released = std::move(host.Waiting);
  host.Waiting.clear();
  if (OnReleased) OnReleased(std::move(released));
}

void TRobotsGate::AbortStalled(std::uint32_t now, std::uint32_t timeoutMs) {
  for (auto& [root, host] : Hosts) {
    if (host.Answered || host.Stalled) continue;
    const std::uint32_t sent = host.Client->SentTick();
    if (sent == 0 || now - sent <= timeoutMs) continue;
    host.Stalled = true;
    host.Client->Abort();  // its completion, posted, gives the host its answer
  }
}

std::pair<THttpFailure, int> TRobotsGate::FetchEnd(std::string_view url) const {
  const auto found = Hosts.find(RobotsHostRootOf(url));
  if (found == Hosts.end() || !found->second.Answered) return {THttpFailure::None, 0};
  return {found->second.Failure, found->second.Status};
}

bool TRobotsGate::KnownAllowed(std::string_view url) const {
  const auto found = Hosts.find(RobotsHostRootOf(url));
  if (found == Hosts.end() || !found->second.Answered) return false;
  switch (found->second.Answer.Verdict) {
    case TRobotsVerdict::HostBlocked: return false;
    case TRobotsVerdict::AllowAll: return true;
    case TRobotsVerdict::ObeyRules: break;
  }
  return found->second.Answer.Rules.IsUrlAllowed(url);
}

bool TRobotsGate::Fetching() const {
  for (const auto& [root, host] : Hosts) {
    if (!host.Answered) return true;
  }
  return false;
}

std::optional<double> TRobotsGate::CrawlDelaySeconds(std::string_view url) const {
  const auto found = Hosts.find(RobotsHostRootOf(url));
  if (found == Hosts.end() || !found->second.Answered) return std::nullopt;
  return found->second.Answer.Rules.CrawlDelaySeconds();
}
