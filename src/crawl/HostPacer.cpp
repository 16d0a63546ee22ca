#include "crawl/HostPacer.h"

#include <algorithm>
#include <charconv>

#include "discovery/RobotsRules.h"
#include "output/HttpDate.h"
#include "text/StrMan.h"

namespace {
std::string HostKey(std::string_view url) { return RobotsHostRootOf(url); }
}  // namespace

std::uint32_t RetryAfterMs(std::string_view value, std::int64_t nowUnix) {
  value = TrimBlanks(value);
  std::int64_t seconds = -1;
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
    if (value.size() > 9) return MaxRetryAfterMs;
    std::from_chars(value.data(), value.data() + value.size(), seconds);
  } else if (const auto date = ParseHttpDate(value)) {
    seconds = std::max<std::int64_t>(0, *date - nowUnix);
  }
  if (seconds < 0) return DefaultRetryAfterMs;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(seconds * 1000, MaxRetryAfterMs));
}

void THostPacer::Reset(std::uint32_t delayMs) {
  Delay = delayMs;
  Hosts.clear();
}

void THostPacer::RaiseHostDelay(std::string_view url, std::uint32_t delayMs) {
  THost& host = Hosts[HostKey(url)];
  host.DelayMs = std::max(host.DelayMs, delayMs);
}

std::uint32_t THostPacer::WaitBeforeStart(std::string_view url, std::uint32_t now) const {
  const auto found = Hosts.find(HostKey(url));
  if (found == Hosts.end() || !found->second.Started) return 0;
  const std::uint32_t delay = std::max(Delay, found->second.DelayMs);
  const std::uint32_t since = now - found->second.LastStart;
  return since >= delay ? 0 : delay - since;
}

void THostPacer::RequestStarted(std::string_view url, std::uint32_t now) {
  if (Delay == 0 && Hosts.empty()) return;  // no pause asked for anywhere: nothing to track
  THost& host = Hosts[HostKey(url)];
  host.Started = true;
  host.LastStart = now;
}

void TRetryQueue::Reset(int maxRetries) {
  MaxRetries = maxRetries;
  Waiting.clear();
  Attempts.clear();
}

bool TRetryQueue::Schedule(const TQueueEntry& entry, std::uint32_t now, std::uint32_t waitMs) {
  int& attempts = Attempts[entry.Url];
  if (attempts >= MaxRetries) return false;
  ++attempts;
  Waiting.push_back({entry, now, waitMs});
  return true;
}

std::deque<TQueueEntry> TRetryQueue::TakeDue(std::uint32_t now) {
  std::deque<TQueueEntry> due;
  std::erase_if(Waiting, [&](TWaiting& waiting) {
    if (now - waiting.Since < waiting.WaitMs) return false;
    due.push_back(std::move(waiting.Entry));
    return true;
  });
  return due;
}

std::optional<std::uint32_t> TRetryQueue::NextDueIn(std::uint32_t now) const {
  std::optional<std::uint32_t> next;
  for (const TWaiting& waiting : Waiting) {
    const std::uint32_t age = now - waiting.Since;
    const std::uint32_t left = age >= waiting.WaitMs ? 0 : waiting.WaitMs - age;
    if (!next || left < *next) next = left;
  }
  return next;
}
