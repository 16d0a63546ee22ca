#include "crawl/PageReader.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

TPageDone ReadPageJob(TPageReading& reading, TPageJob&& job) {
  TPageDone done;
  done.Ticket = job.Ticket;
  done.Facts = std::move(job.Facts);
  done.Links = std::move(job.Links);
  try {
    reading.GatherExtras(job.GatherAlternates, job.GatherImages);
    reading.RespectNofollow(job.RespectNofollow);
    reading.Read(job.Body, job.ContentType, done.Facts, job.Fingerprint);
    if (job.RespectNofollow && job.NofollowHeader) done.Facts.Links.clear();
    if (job.GatherAlternates || job.GatherImages) ResolvePageExtras(job.PageUrl, done.Facts.BaseHref, done.Facts.Extras);
    if (done.Links.Rules) {
      const TLinkRules& rules = *done.Links.Rules;
      done.Links.LogoutSkipped.clear();
      FindLinkCandidates(done.Facts.Links, job.PageUrl, job.Depth, rules.Settings(), rules.SkipExtensions(),
                         done.Links.Candidates, done.Facts.BaseHref, &done.Links.LogoutSkipped);
    }
  } catch (const std::exception&) {
    done.Failed = true;
  }
  done.Body = std::move(job.Body);
  return done;
}

namespace {

class TInlinePageReader final : public TPageReader {
 public:
  void Read(TPageJob job) override { Done.push_back(ReadPageJob(Reading, std::move(job))); }
  std::optional<TPageDone> TakeDone() override {
    if (Done.empty()) return std::nullopt;
    TPageDone done = std::move(Done.front());
    Done.pop_front();
    return done;
  }
  void WaitAll() override {}

 private:
  TPageReading Reading;
  std::deque<TPageDone> Done;
};

// Reads pages on threads of its own, several at once, in the order given; a small one at
// once on the caller's when nothing is waiting to be read or taken (handing it over would
// cost more than reading it). Every page is read on its own (TCarryMode::PerPage) and the
// results are composed in the order given (TPageCarry), so they are what one reading of
// every page in that order finds. Each page being read holds copies of its size, so the
// pages read at once are kept within a byte budget: a page waits until it fits, unless
// nothing else is being read.
class TThreadedPageReader final : public TPageReader {
 public:
  // Below this a page is read on the caller's thread when the reader is idle: about what
  // the tokenizer reads in the time two thread wake-ups take.
  static constexpr std::size_t InlineBytes = 16u << 10;
  // The bytes of the pages being read at once, beyond a single larger page.
  static constexpr std::size_t ReadBudgetBytes = 3u << 20;

  explicit TThreadedPageReader(int threads) {
    for (int k = 0; k < threads; ++k) {
      Readings.push_back(std::make_unique<TPageReading>(TCarryMode::PerPage));
      Idle.push_back(Readings.back().get());
    }
    for (int k = 0; k < threads; ++k) Workers.emplace_back([this] { Work(); });
  }

  ~TThreadedPageReader() override {
    {
      const std::lock_guard lock(Mutex);
      Quit = true;
    }
    JobReady.notify_all();
    for (std::thread& worker : Workers) worker.join();
  }

  void Read(TPageJob job) override {
    std::unique_lock lock(Mutex);
    const std::uint64_t place = FirstPlace + Results.size();
    Results.emplace_back();
    if (job.Body.size() < InlineBytes && Jobs.empty() && Results.size() == 1 && AllIdle()) {
      ReadAndKeep(lock, std::move(job), place);
      return;
    }
    Jobs.push_back(TPlacedJob{std::move(job), place});
    lock.unlock();
    JobReady.notify_one();
  }

  std::optional<TPageDone> TakeDone() override {
    std::optional<TPageDone> done;
    {
      const std::lock_guard lock(Mutex);
      Told = false;  // results that come from now on are told again
      if (FirstPlace == ReadyEnd) return std::nullopt;
      done = std::move(Results.front());
      Results.pop_front();
      ++FirstPlace;
    }
    // A page whose reading failed is skipped; its facts may hold an earlier page's.
    if (!done->Failed) Carry.Apply(done->Facts);
    return done;
  }

  void WaitAll() override {
    std::unique_lock lock(Mutex);
    AllRead.wait(lock, [this] { return Jobs.empty() && AllIdle(); });
  }

 private:
  struct TPlacedJob {
    TPageJob Job;
    std::uint64_t Place = 0;  // of its result in the order given
  };

  bool AllIdle() const { return Idle.size() == Readings.size(); }
  // Whether the next job may be read now: a reading is free and the page fits the budget.
  bool NextJobFits() const {
    if (Jobs.empty() || Idle.empty()) return false;
    return BytesInRead == 0 || BytesInRead + Jobs.front().Job.Body.size() <= ReadBudgetBytes;
  }

  // Reads job with a reading taken from Idle and the mutex released meanwhile; the result
  // goes to its place. Returns whether more results can be taken now.
  bool ReadAndKeep(std::unique_lock<std::mutex>& lock, TPageJob&& job, std::uint64_t place) {
    TPageReading* reading = Idle.back();
    Idle.pop_back();
    const std::size_t bytes = job.Body.size();
    BytesInRead += bytes;
    lock.unlock();
    TPageDone done = ReadPageJob(*reading, std::move(job));
    lock.lock();
    Results[place - FirstPlace] = std::move(done);
    Idle.push_back(reading);
    BytesInRead -= bytes;
    const std::uint64_t before = ReadyEnd;
    while (ReadyEnd - FirstPlace < Results.size() && Results[ReadyEnd - FirstPlace].has_value()) ++ReadyEnd;
    return ReadyEnd != before;
  }

  void Work() {
    std::unique_lock lock(Mutex);
    for (;;) {
      JobReady.wait(lock, [this] { return Quit || NextJobFits(); });
      if (Quit) return;
      TPlacedJob placed = std::move(Jobs.front());
      Jobs.pop_front();
      // The next page may fit beside this one: another thread may start it.
      if (NextJobFits()) JobReady.notify_one();
      const bool more = ReadAndKeep(lock, std::move(placed.Job), placed.Place);
      // A page that did not fit may fit now.
      if (!Jobs.empty()) JobReady.notify_one();
      if (Jobs.empty() && AllIdle()) AllRead.notify_all();
      // One call until the results are taken, and only when the next one in order is
      // ready: a caller busy elsewhere is not told per page.
      if (more && OnDone && !Told) {
        Told = true;
        lock.unlock();
        OnDone();
        lock.lock();
      }
    }
  }

  std::mutex Mutex;
  std::condition_variable JobReady;
  std::condition_variable AllRead;
  std::deque<TPlacedJob> Jobs;
  // The results in the order given, from place FirstPlace on; empty until read.
  std::deque<std::optional<TPageDone>> Results;
  std::uint64_t FirstPlace = 0;
  std::uint64_t ReadyEnd = 0;  // the results from FirstPlace up to here are read
  std::vector<std::unique_ptr<TPageReading>> Readings;
  std::vector<TPageReading*> Idle;  // the readings no thread reads with now
  std::size_t BytesInRead = 0;      // of the pages being read
  TPageCarry Carry;                 // used by the taker only
  bool Told = false;                // OnDone was called for results not yet taken
  bool Quit = false;
  std::vector<std::thread> Workers;  // last: they start once everything above exists
};

}  // namespace

std::unique_ptr<TPageReader> MakeThreadedPageReader(int threads) {
  return std::make_unique<TThreadedPageReader>(std::max(threads, 1));
}

std::unique_ptr<TPageReader> MakeThreadedPageReader() {
  // The event loop keeps a core; the pages of a crawl rarely keep more than three busy.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return MakeThreadedPageReader(std::clamp(cores - 1, 1, 3));
}
std::unique_ptr<TPageReader> MakeInlinePageReader() { return std::make_unique<TInlinePageReader>(); }
