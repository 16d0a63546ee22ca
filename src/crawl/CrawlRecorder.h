#pragma once
// What a crawl leaves behind for a later one, as the engine sees it: the recorder is told
// every queue entry, hand-out and finished request, and can recall what an earlier run
// found of a page. The crawl store implements it; the engine knows nothing of how it keeps
// them. All calls arrive on the engine's thread. Without a recorder the engine records
// nothing and every crawl starts from zero.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/CrawlQueue.h"
#include "crawl/ListingRules.h"
#include "output/PageExtras.h"
#include "crawl/UrlFacts.h"
#include "output/ResultRows.h"

// A listed page's language versions and images as the page declared them (before the site
// map settles the sets), and which of the two its run gathered: a later 304 or resume gives
// the site map the same, and asks the page again when this run gathers what that one did not.
struct TRecordedExtras {
  bool HasAlternates = false;
  bool HasImages = false;
  TPageExtras Page;
  bool operator==(const TRecordedExtras&) const = default;
};

// What one request found: the facts a later run compares against. Filled by the engine
// when the request has ended (a page read, a failure, a retry given up).
struct TPageRecord {
  TQueueEntry Entry;         // as it was handed out
  std::string FinalUrl;      // after the redirects followed; empty: the requested URL answered
  int Status = 0;            // the final response's status; 0: no whole response (a failure)
  bool HasText = false;      // a page that was read (the listing decision below applies)
  bool NotModified = false;  // answered 304: the stored title, fingerprint and links stand
  TListingReason Reason = TListingReason::Listed;  // when HasText
  bool Listed = false;       // a row was added for it (Listed, and not listed already)
  std::string Title;         // UTF-8
  std::string ETag;          // the response's header values as sent; empty when none
  std::string LastModified;
  std::string Fingerprint;   // what a reader of the page sees, 16 raw bytes; empty: none made
  std::optional<std::int64_t> Lastmod;  // the lastmod the page was given (seconds since 1970)
  // The page's links on the site that passed admission (visited or not), in page order, in
  // normal form.
  std::vector<std::string> Links;
  TRecordedExtras Extras;  // when listed
  // The page's links on the site that the filter or the depth limit kept out (visited or
  // not); the facts of those never requested follow through UrlSettled.
  std::vector<std::string> LeftOutLinks;
  // The text of each link of Links and then LeftOutLinks (bounded, UTF-8), when gathered;
  // empty otherwise.
  std::vector<std::string> LinkTexts;
};

// What the store holds of a URL from earlier runs (and this one so far).
struct TStoredPage {
  int Depth = 0;
  int Status = 0;
  std::string FinalUrl;
  bool HasText = false;
  TListingReason Reason = TListingReason::Listed;
  bool Listed = false;  // listed by the run that fetched it last
  std::string Title;
  std::string ETag;
  std::string LastModified;
  std::string Fingerprint;
  // Seconds since 1970 (UTC); none when never so.
  std::optional<std::int64_t> Lastmod;      // the lastmod given at the last fetch
  std::optional<std::int64_t> FirstSeen;    // the first run that met the URL (queued or fetched)
  std::optional<std::int64_t> LastChanged;  // the last fetch whose fingerprint differed from the one before
  std::optional<std::int64_t> LastFetched;
  std::vector<std::string> Links;  // as recorded with the page, in page order
  TRecordedExtras Extras;
  // What the full answer was, for a 304's report row: its type and size stand as they were.
  std::string ContentType;
  std::optional<std::int64_t> Bytes;
};

// How a run ended.
enum class TRunOutcome {
  Complete,     // the dispatcher found nothing left to do (also at the page or request limit)
  Interrupted,  // paused and never continued (Ctrl+C, SIGTERM, the window closed)
};

// The state a resumed crawl starts from: what the stored run had queued, visited and listed.
struct TCrawlSeed {
  std::vector<TQueueEntry> Queue;     // entries not yet finished (handed out or not)
  std::vector<std::string> Visited;   // URLs handed out, final URLs and listed URLs
  std::vector<TResultRow> Rows;       // the rows listed so far, in arrival order
  std::vector<TRecordedExtras> RowExtras;  // beside Rows, one for each
};

class TCrawlRecorder {
 public:
  virtual ~TCrawlRecorder() = default;

  // An entry entered the queue (it stays recorded until its request has ended).
  virtual void EntryQueued(const TQueueEntry& entry) = 0;
  // A URL counts as visited from now (handed out, a final URL, a URL listed after a redirect).
  virtual void UrlVisited(std::string_view url) = 0;
  // The request of a handed-out entry ended; its facts; the entry leaves the queue.
  virtual void EntryFinished(TPageRecord page) = 0;
  // A row was listed (its index in TCrawlEngine::Results() is the row's place), with the
  // page's extras as the site map takes them.
  virtual void RowListed(const TResultRow& row, const TRecordedExtras& extras) = 0;
  // What the crawl settled of a URL (TCrawlObserver::UrlSettled): after EntryFinished for a
  // URL requested, alone for one left out.
  virtual void UrlSettled(const TUrlFacts& facts) = 0;
  // The run ended; the recorder commits everything.
  virtual void RunEnded(TRunOutcome outcome) = 0;
  // What earlier runs found of a URL; none when it was never fetched.
  virtual std::optional<TStoredPage> RecallPage(std::string_view url) = 0;
};
