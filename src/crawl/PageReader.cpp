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

class TThreadedPageReader final : public TPageReader {
 public:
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
    {
      const std::lock_guard lock(Mutex);
      Jobs.push_back(std::move(job));
    }
    JobReady.notify_one();
  }

  std::optional<TPageDone> TakeDone() override {
    const std::lock_guard lock(Mutex);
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
  void Work() {
    TPageReading reading;  // used by this thread only
    std::unique_lock lock(Mutex);
    for (;;) {
      JobReady.wait(lock, [this] { return Quit || !Jobs.empty(); });
      if (Quit) return;
      TPageJob job = std::move(Jobs.front());
      Jobs.pop_front();
      Reading = true;
      lock.unlock();
      TPageDone done = ReadPageJob(reading, std::move(job));
      lock.lock();
      Done.push_back(std::move(done));
      Reading = false;
      if (Jobs.empty()) AllRead.notify_all();
      if (OnDone) {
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
  bool Reading = false;
  bool Quit = false;
  std::thread Worker;  // last: it starts once everything above exists
};

}  // namespace

std::unique_ptr<TPageReader> MakeThreadedPageReader() { return std::make_unique<TThreadedPageReader>(); }
std::unique_ptr<TPageReader> MakeInlinePageReader() { return std::make_unique<TInlinePageReader>(); }
