#include "crawl/PageReader.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

TPageDone ReadPageJob(TPageReading& reading, TPageJob&& job) {
  TPageDone done;
  done.Ticket = job.Ticket;
  done.Facts = std::move(job.Facts);
  try {
    reading.Read(job.Body, job.ContentType, done.Facts);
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

// Reads a large page on its own thread; a small one at once on the caller's when nothing
// is waiting to be read or taken (handing it over would cost more than reading it). Either
// way the same TPageReading reads, one page at a time, in the order given: whoever reads
// holds Reading.
class TThreadedPageReader final : public TPageReader {
 public:
  // Below this a page is read on the caller's thread when the reader is idle: about what
  // the tokenizer reads in the time two thread wake-ups take.
  static constexpr std::size_t InlineBytes = 16u << 10;

  TThreadedPageReader() : Worker([this] { Work(); }) {}

  ~TThreadedPageReader() override {
    {
      const std::lock_guard lock(Mutex);
      Quit = true;
    }
    JobReady.notify_one();
    Worker.join();
  }

  void Read(TPageJob job) override {
    std::unique_lock lock(Mutex);
    if (job.Body.size() < InlineBytes && Jobs.empty() && Done.empty() && !Reading) {
      ReadAndKeep(lock, std::move(job));
      const bool more = !Jobs.empty();
      lock.unlock();
      if (more) JobReady.notify_one();
      return;
    }
    Jobs.push_back(std::move(job));
    lock.unlock();
    JobReady.notify_one();
  }

  std::optional<TPageDone> TakeDone() override {
    const std::lock_guard lock(Mutex);
    Told = false;  // results that come from now on are told again
    if (Done.empty()) return std::nullopt;
    TPageDone done = std::move(Done.front());
    Done.pop_front();
    return done;
  }

  void WaitAll() override {
    std::unique_lock lock(Mutex);
    AllRead.wait(lock, [this] { return Jobs.empty() && !Reading; });
  }

 private:
  // Reads job with Reading held and the mutex released meanwhile; its result joins Done.
  void ReadAndKeep(std::unique_lock<std::mutex>& lock, TPageJob&& job) {
    Reading = true;
    lock.unlock();
    TPageDone done = ReadPageJob(Pages, std::move(job));
    lock.lock();
    Done.push_back(std::move(done));
    Reading = false;
  }

  void Work() {
    std::unique_lock lock(Mutex);
    for (;;) {
      JobReady.wait(lock, [this] { return Quit || (!Jobs.empty() && !Reading); });
      if (Quit) return;
      TPageJob job = std::move(Jobs.front());
      Jobs.pop_front();
      ReadAndKeep(lock, std::move(job));
      if (Jobs.empty()) AllRead.notify_all();
      // One call until the results are taken: a caller busy elsewhere is not told per page.
      if (OnDone && !Told) {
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
  std::deque<TPageJob> Jobs;
  std::deque<TPageDone> Done;
  TPageReading Pages;  // read by the holder of Reading only
  bool Reading = false;
  bool Told = false;   // OnDone was called for results not yet taken
  bool Quit = false;
  std::thread Worker;  // last: it starts once everything above exists
};

}  // namespace

std::unique_ptr<TPageReader> MakeThreadedPageReader() { return std::make_unique<TThreadedPageReader>(); }
std::unique_ptr<TPageReader> MakeInlinePageReader() { return std::make_unique<TInlinePageReader>(); }
