/*
 * Works out when requests may start, from a millisecond clock the callers pass in as now.
 * THostPacer keeps pause and hold in the host records and lists only the roots of held hosts,
 * which it looks up again when holds are released or dropped. TRetryQueue separately keeps entries
 * waiting for a retry and a count per URL. Neither has a timer: callers ask how long to wait, then
 * collect what is due.
 */
#include "crawl/HostPacer.h"

#include <algorithm>
#include <charconv>

#include "output/HttpDate.h"
#include "text/StrMan.h"

std::uint32_t RetryAfterMs(std::string_view value, std::int64_t nowUnix) {
  value = TrimBlanks(value);
  // -1 marks a value that is neither digits nor a date, and leads to the default wait.
  std::int64_t seconds = -1;
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
    // Nine digits at most keep the parse and the multiplication by 1000 far inside 64 bits. "5"
    // gives 5000 ms, while "300" is cut to 120000.
    if (value.size() > 9) return MaxRetryAfterMs;
    std::from_chars(value.data(), value.data() + value.size(), seconds);
  } else if (const auto date = ParseHttpDate(value)) {
    // A date already past means no wait, not the default.
    seconds = std::max<std::int64_t>(0, *date - nowUnix);
  }
  if (seconds < 0) return DefaultRetryAfterMs;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(seconds * 1000, MaxRetryAfterMs));
}

void THostPacer::Reset(std::uint32_t delayMs) {
  Delay = delayMs;
  HeldRoots.clear();
}

void THostPacer::RaiseHostDelay(THostRecord& host, std::uint32_t delayMs) {
  host.DelayMs = std::max(host.DelayMs, delayMs);
}

std::uint32_t THostPacer::WaitBeforeStart(const THostRecord& host, std::uint32_t now) const {
  if (!host.Started) return 0;
  const std::uint32_t delay = std::max(Delay, host.DelayMs);
  // Unsigned subtraction stays right when the clock wraps: a start at 4294967291 and now at 5 give
  // 10 ms. With a delay of 500, 490 remain.
  const std::uint32_t since = now - host.LastStart;
  return since >= delay ? 0 : delay - since;
}

void THostPacer::RequestStarted(THostRecord& host, std::uint32_t now) {
  host.Started = true;
  host.LastStart = now;
}

void THostPacer::HoldHost(THostRecord& host, std::uint32_t now, std::uint32_t waitMs) {
  // With 10000 ms held and 4000 gone, 6000 are left: a new wait of 5000 changes nothing, one of
  // 8000 restarts the hold from now.
  if (host.Held) {
    const std::uint32_t age = now - host.HeldSince;
    if (age < host.HeldMs && host.HeldMs - age >= waitMs) return;
  } else {
    // Only a host not yet held is added, so each root is listed once even when its hold is
    // extended.
    HeldRoots.push_back(host.Root);
  }
  host.Held = true;
  host.HeldSince = now;
  host.HeldMs = waitMs;
}

std::vector<THeldEntry> THostPacer::TakeReleased(std::uint32_t now) {
  std::vector<THeldEntry> released;
  std::erase_if(HeldRoots, [&](const std::string& root) {
    THostRecord* host = Hosts.Find(root);
    // The record was cleared in the meantime, so only the root is left to forget.
    if (host == nullptr) return true;
    if (now - host->HeldSince < host->HeldMs) return false;
    // Released roots leave the list as the flag is cleared; Held and HeldRoots must change
    // together, or HoldHost would list a host twice or not at all.
    host->Held = false;
    for (THeldEntry& held : host->HeldEntries) released.push_back(std::move(held));
    host->HeldEntries.clear();
    return true;
  });
  return released;
}

std::size_t THostPacer::DropHeldEntries() {
  std::size_t dropped = 0;
  for (const std::string& root : HeldRoots) {
    THostRecord* host = Hosts.Find(root);
    if (host == nullptr) continue;
    dropped += host->HeldEntries.size();
    host->HeldEntries.clear();
    host->Held = false;
  }
  HeldRoots.clear();
  return dropped;
}

std::optional<std::uint32_t> THostPacer::NextReleaseIn(std::uint32_t now) const {
  std::optional<std::uint32_t> next;
  for (const std::string& root : HeldRoots) {
    const THostRecord* host = Hosts.Find(root);
    if (host == nullptr) continue;
    const std::uint32_t age = now - host->HeldSince;
    // A hold that has run out but is not yet released counts as 0 instead of wrapping to a huge
    // wait.
    const std::uint32_t left = age >= host->HeldMs ? 0 : host->HeldMs - age;
    if (!next || left < *next) next = left;
  }
  return next;
}

void TRetryQueue::Reset(int maxRetries) {
  MaxRetries = maxRetries;
  Waiting.clear();
  Attempts.clear();
}

bool TRetryQueue::CountRetry(std::string_view url) {
  // A URL seen for the first time starts at 0. With MaxRetries 3, three calls return true and the
  // fourth false, without counting further.
  int& attempts = Attempts[std::string(url)];
  if (attempts >= MaxRetries) return false;
  ++attempts;
  return true;
}

bool TRetryQueue::Schedule(const TQueueEntry& entry, std::uint32_t now, std::uint32_t waitMs) {
  if (!CountRetry(entry.Url)) return false;
  Waiting.push_back({entry, now, waitMs});
  return true;
}

std::deque<TQueueEntry> TRetryQueue::TakeDue(std::uint32_t now) {
  std::deque<TQueueEntry> due;
  std::erase_if(Waiting, [&](TWaiting& waiting) {
    // Each entry has its own wait, so a later one may be due before an earlier one and the whole
    // queue is checked.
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
