#pragma once
// What a store remembers of IndexNow submissions: the state of each URL as it was last
// submitted, so that the next submission names only what changed since (new, changed or
// gone), whatever happened in between (a failed submission leaves the record as it was, and
// its URLs are submitted next time).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TCrawlStore;

struct TSubmissionEntry {
  std::int64_t UrlId = 0;
  std::string Url;
  std::string State;  // what the page is now (its fingerprint, else its ETag and date); empty when gone
  bool Gone = false;  // submitted before, no longer listed
};

struct TSubmissionPlan {
  std::vector<TSubmissionEntry> Entries;  // the listed ones in listing order, then the gone ones
  bool HasPrevious = false;               // something was submitted before
  std::vector<std::string> Urls() const;
};

// The URLs of the store's current run (which must have ended complete) that are new or
// changed since their last submission, and those submitted before that it no longer lists.
// None when the store could not be read.
std::optional<TSubmissionPlan> PlanSubmission(TCrawlStore& store);
// Records the first `taken` entries of plan as submitted at `now` (seconds since 1970).
bool RecordSubmission(TCrawlStore& store, const TSubmissionPlan& plan, std::size_t taken, std::int64_t now);
