#pragma once
// Which lastmod a page is given. With a store the page's fingerprint tells when it changed:
// its lastmod is the time of the fetch in which the fingerprint last changed. A page seen
// for the first time gets its Last-Modified header if it sent one, else none (search
// engines want no date rather than a wrong one). A header is never taken when it lies in
// the future, nor when it is later than the change it should date.

#include <cstdint>
#include <optional>

enum class TLastmodSource {
  Content,  // the fingerprint's changes (needs a store)
  Header,   // the Last-Modified header as sent (the behaviour without a store)
  None,     // no lastmod at all
};

// Times are seconds since 1970 (UTC).
struct TLastmodFacts {
  std::int64_t FetchTime = 0;                 // of this fetch
  std::optional<std::int64_t> Header;         // this response's Last-Modified
  bool SeenBefore = false;                    // an earlier fetch of the page is stored
  bool Changed = false;                       // its fingerprint differs from the stored one (never for a 304)
  std::optional<std::int64_t> PreviousLastmod;  // the lastmod given at the earlier fetch
  std::optional<std::int64_t> PreviousFetch;    // the time of the earlier fetch
};

std::optional<std::int64_t> DecideLastmod(TLastmodSource source, const TLastmodFacts& facts);
