#pragma once
// TPageReader: reads the crawl's fetched pages (TPageReading) for the engine. The threaded
// reader does it on a thread of its own, one page after the other, so that the event loop
// goes on receiving the next pages meanwhile and the window stays responsive while a large
// page is read; nothing else of the crawl runs there. The inline reader reads within Read
// (the scripted tests, which deliver every event themselves, use it).
//
// Results come back through TakeDone in the order the pages were given, so a crawl lists
// and queues exactly as if each page were read the moment it arrived.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "discovery/PageReading.h"

struct TPageJob {
  std::uint64_t Ticket = 0;  // the engine's mark of the page; never 0
  std::string Body;          // handed back with the result, for its storage to be reused
  std::string ContentType;
  TPageFacts Facts;          // storage from an earlier result, reused
};

struct TPageDone {
  std::uint64_t Ticket = 0;
  std::string Body;
  TPageFacts Facts;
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

  // Called when a result becomes ready, on the reader's thread: it may only post.
  std::function<void()> OnDone;
};

using TPageReaderFactory = std::function<std::unique_ptr<TPageReader>()>;

std::unique_ptr<TPageReader> MakeThreadedPageReader();
std::unique_ptr<TPageReader> MakeInlinePageReader();

// Reads one job with reading into a result; an exception marks the result failed.
TPageDone ReadPageJob(TPageReading& reading, TPageJob&& job);
