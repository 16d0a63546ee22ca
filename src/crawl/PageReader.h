#pragma once
// TPageReader: reads the crawl's fetched pages (TPageReading) for the engine. The threaded
// reader does it on threads of its own, several pages at once, so that the event loop goes
// on receiving the next pages meanwhile and the window stays responsive while a large page
// is read; nothing else of the crawl runs there. The inline reader reads within Read, one
// page after the other (the scripted tests, which deliver every event themselves, use it).
//
// Results come back through TakeDone in the order the pages were given, and are what the
// inline reader finds for that order, so a crawl lists and queues exactly as if each page
// were read the moment it arrived.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "discovery/LinkAdmission.h"
#include "discovery/PageReading.h"
#include "text/StringLists.h"

// The rules a page's links are tested against where the page is read: the engine's as they
// were when the page was handed over. Made on the engine's thread and never changed after,
// one is shared by the reader threads: every const method here is safe on several threads
// at once, and the skip extensions are reached through their lookups only.
class TLinkRules {
 public:
  TLinkRules(TAdmissionSettings settings, TSortedStringList skipExt)
      : Admission(std::move(settings)), SkipExt(std::move(skipExt)) {}

  const TAdmissionSettings& Settings() const { return Admission; }
  // Lookups alone: the list's First() and begin() fill caches (text/StringLists.h).
  TSortedStringLookup SkipExtensions() const { return SkipExt; }

 private:
  const TAdmissionSettings Admission;
  const TSortedStringList SkipExt;
};

// What reading a page gives beyond its facts: its link candidates (FindLinkCandidates),
// found when the job names link rules.
struct TPageLinks {
  std::shared_ptr<const TLinkRules> Rules;  // the rules they were found with; null: none found
  TStringList Candidates;
  TStringList LogoutSkipped;  // candidates left alone because they log out
};

struct TPageJob {
  std::uint64_t Ticket = 0;  // the engine's mark of the page; never 0
  std::string Body;          // handed back with the result, for its storage to be reused
  std::string ContentType;
  bool Fingerprint = false;  // the page's fingerprint is wanted (TPageFacts::TextAndLinks)
  std::string PageUrl;       // the URL that answered: what the links resolve against
  int Depth = 0;
  TPageFacts Facts;          // storage from an earlier result, reused
  TPageLinks Links;          // Rules: the rules to test the links against; Candidates: storage
  bool GatherAlternates = false;  // read the page's language versions and images too, resolved
  bool GatherImages = false;
  // The links the page marks nofollow are dropped (its X-Robots-Tag said nofollow: all).
  bool RespectNofollow = false;
  bool NofollowHeader = false;
};

struct TPageDone {
  std::uint64_t Ticket = 0;
  std::string Body;
  TPageFacts Facts;
  TPageLinks Links;
  bool Failed = false;  // reading threw (out of memory, ...): the page is skipped
};

class TPageReader {
 public:
  virtual ~TPageReader() = default;

  virtual void Read(TPageJob job) = 0;
  // The next result in order, once it is ready.
  virtual std::optional<TPageDone> TakeDone() = 0;
  // Blocks until every page given is read (their results wait for TakeDone).
  virtual void WaitAll() = 0;

  // Called when the next result in order becomes ready, on a reader thread: it may only
  // post. Once until TakeDone is called again.
  std::function<void()> OnDone;
};

using TPageReaderFactory = std::function<std::unique_ptr<TPageReader>()>;

// With threads reader threads; without, as many as the machine's cores allow, at most 3.
std::unique_ptr<TPageReader> MakeThreadedPageReader(int threads);
std::unique_ptr<TPageReader> MakeThreadedPageReader();
std::unique_ptr<TPageReader> MakeInlinePageReader();

// Reads one job with reading into a result, with its link candidates when it names link
// rules; an exception marks the result failed.
TPageDone ReadPageJob(TPageReading& reading, TPageJob&& job);
