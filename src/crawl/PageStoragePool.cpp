/*
 * Moves page storage in and out of a last-in, first-out stack, so the set returned last is lent
 * first.
 */
#include "crawl/PageStoragePool.h"

#include <utility>

void TPageStoragePool::Lend(TPageJob& job, std::string& body) {
  if (Sets.empty()) return;
  TSet& set = Sets.back();
  job.Facts = std::move(set.Facts);
  job.Links.Candidates = std::move(set.Candidates);
  body = std::move(set.Body);
  body.clear();
  Sets.pop_back();
}

void TPageStoragePool::TakeBack(TPageDone& done) {
  // The comparison is strict: a page with exactly 1024 links is still kept.
  if (Sets.size() >= MaxSets || done.Facts.Links.size() > MaxKeptLinks ||
      done.Links.Candidates.size() > MaxKeptLinks) {
    return;
  }
  Sets.push_back(TSet{std::move(done.Facts), std::move(done.Links.Candidates), std::move(done.Body)});
}
