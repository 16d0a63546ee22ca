#pragma once
// What changed since the last complete crawl: each URL that either crawl listed is new,
// changed, unchanged or gone (listed then and not now), a gone one with the reason it is no
// longer listed. The counts go into the summary line and the window's end message, the rows
// into the CSV file of --changes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TChangeKind { New, Changed, Unchanged, Gone };

enum class TGoneReason {
  None,                // not gone
  NotFound,            // 404
  GoneStatus,          // 410
  Redirect,            // it redirects (or refreshes at once) to another page
  NoIndex,             // a robots meta tag or X-Robots-Tag forbids indexing
  CanonicalElsewhere,  // its canonical URL is another page
  Robots,              // robots.txt disallows it now
  NotReached,          // not fetched this time (no link led to it, a limit, a failure, another error status)
};
constexpr std::size_t GoneReasonCount = 8;

// "new", "changed", "unchanged", "gone".
const char* ChangeKindText(TChangeKind kind);
// "404", "410", "redirect", "noindex", "canonical elsewhere", "robots.txt", "not reached"; "" for None.
const char* GoneReasonText(TGoneReason reason);

// Why this crawl did not list a page the last one listed.
enum class TUnlistedCause {
  NotFetched,  // never requested, or no whole response
  Status,      // an answer that is no 2xx (Status says which)
  Redirected,  // a redirect off the site or origin, or an instant refresh
  NoIndex,
  Canonical,
  Robots,      // left out by robots.txt
};

// What the two crawls know of one URL.
struct TPageComparison {
  bool ListedBefore = false;  // by the last complete crawl
  bool ListedNow = false;
  bool FingerprintChanged = false;  // when listed by both: what a reader sees is not the same
  TUnlistedCause Cause = TUnlistedCause::NotFetched;  // when ListedBefore and not ListedNow
  int Status = 0;  // of this crawl's final response; 0: none
};

struct TChange {
  TChangeKind Kind = TChangeKind::New;
  TGoneReason Reason = TGoneReason::None;
};

// None for a URL that neither crawl listed.
std::optional<TChange> ClassifyChange(const TPageComparison& page);

// One row of the changes file.
struct TPageChange {
  std::string Url;
  TChange Change;
  std::optional<std::int64_t> PreviousLastmod;  // seconds since 1970 (UTC)
  std::optional<std::int64_t> Lastmod;
  int Status = 0;  // 0: none
};

struct TChangeCounts {
  std::size_t New = 0;
  std::size_t Changed = 0;
  std::size_t Unchanged = 0;
  std::size_t Gone = 0;
  std::array<std::size_t, GoneReasonCount> GoneBy{};  // indexed by TGoneReason

  void Add(const TChange& change);
  bool operator==(const TChangeCounts&) const = default;
};

// "2 new, 1 changed, 40 unchanged, 3 gone (404: 1, noindex: 1, not reached: 1)".
std::string ChangeSummaryText(const TChangeCounts& counts);

// The CSV file (UTF-8, lines ending CR LF as RFC 4180 says): the header line
// "url,change,reason,previous_lastmod,lastmod,status", then a line per change; dates in the
// W3C form the site map uses, empty when none; the status empty when none.
std::string ChangesCsv(const std::vector<TPageChange>& changes);
