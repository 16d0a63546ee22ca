#pragma once
// The storage of the pages on their way through the reader: a finished page's facts, link
// candidates and small body buffer are kept for the next pages handed over, so that the
// strings of their links, titles and bodies are written into memory already in use (and
// owned by the thread that made it) instead of being allocated for every page and freed
// on another thread. Bounded: at most MaxSets sets, none from an unusually large page.

#include <cstddef>
#include <string>
#include <vector>

#include "crawl/PageReader.h"

class TPageStoragePool {
 public:
  // At most this many sets are kept: enough for every page the pool can have in flight.
  static constexpr std::size_t MaxSets = 16;
  // A set whose link list held more is not kept (a huge index page's thousands of strings).
  static constexpr std::size_t MaxKeptLinks = 1024;

  // Fills job's storage (facts, candidates) and gives body a buffer, when sets are kept.
  void Lend(TPageJob& job, std::string& body);
  // A finished page's storage; body must have been given back to the body pool already,
  // so that it is small.
  void TakeBack(TPageDone& done);

 private:
  struct TSet {
    TPageFacts Facts;
    TStringList Candidates;
    std::string Body;
  };
  std::vector<TSet> Sets;
};
