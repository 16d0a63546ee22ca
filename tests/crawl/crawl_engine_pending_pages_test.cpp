// Crawls whose pages wait for the reader: the clients fetch on meanwhile, a few pages ahead;
// beyond that a client waits for its page. Whatever waits, every page is listed once, in
// the order the pages arrived, the crawl ends once, a pause first finishes the pages
// handed over, and no abort reaches a client that waits for its page.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedCrawl.h"
#include "crawl/PageReader.h"

namespace {

// Reads each page at once but gives the results only as the test lets it, as a reader
// far behind the event loop would; WaitAll gives them all, as a real reader's does.
class THeldPageReader final : public TPageReader {
 public:
  void Read(TPageJob job) override { Read_.push_back(ReadPageJob(Reading, std::move(job))); }
  std::optional<TPageDone> TakeDone() override {
    if (Given == 0 || Read_.empty()) return std::nullopt;
    --Given;
    TPageDone done = std::move(Read_.front());
    Read_.pop_front();
    return done;
  }
  void WaitAll() override { Given = Read_.size(); }

  // Lets count more results go and tells the engine, as the reader's thread does.
  void Give(std::size_t count) {
    Given += count;
    if (OnDone) OnDone();
  }
  std::size_t Waiting() const { return Read_.size(); }

 private:
  TPageReading Reading;
  std::deque<TPageDone> Read_;
  std::size_t Given = 0;
};

class PendingPagesTest : public ScriptedCrawlTest {
 protected:
  void SetUp() override {
    TCrawlServices services = Pool.Services();
    services.MakeReader = [this] {
      auto reader = std::make_unique<THeldPageReader>();
      Reader = reader.get();
      return std::unique_ptr<TPageReader>(std::move(reader));
    };
    Engine = std::make_unique<TCrawlEngine>(Observer, DefaultSkipExtensionsText, services);
  }

  // Gives count results and runs the engine's posted call, then the pool.
  void Give(std::size_t count) {
    Reader->Give(count);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Pool.Run());
  }

  // "/p01", "/p02", ...: the queue is sorted, so they are requested in this order.
  static std::string PagePath(int k) { return (k < 10 ? "/p0" : "/p") + std::to_string(k); }

  // "/" links to PagePath(1) ... PagePath(count).
  void ServePages(int count) {
    std::string home;
    for (int k = 1; k <= count; ++k) home += Link(PagePath(k));
    std::map<std::string, std::string> site{{"/", home}};
    for (int k = 1; k <= count; ++k) site[PagePath(k)] = "<title>P" + std::to_string(k) + "</title>";
    ServeSite(site);
  }

  static std::vector<std::string> HomeAndPages(int count) {
    std::vector<std::string> paths{"/"};
    for (int k = 1; k <= count; ++k) paths.push_back(PagePath(k));
    return paths;
  }

  // Crawls twelve pages with five clients until the clients of pages 5 to 9 wait for them.
  void CrawlUntilFiveClientsWait() {
    ServePages(12);
    Engine->SetClientCount(5);
    Start("/");
    ASSERT_TRUE(Pool.Run());
    Give(1);
    ASSERT_EQ(Reader->Waiting(), 9u);
    ASSERT_EQ(HeldSlots(), 5);
  }

  int HeldSlots() const {
    int held = 0;
    for (int k = 1; k <= MaxClientSlots; ++k) held += Probe().Slot(k).State() == TSlotState::HeldForReader ? 1 : 0;
    return held;
  }

  void ExpectEverySlotIdle() const {
    for (int k = 1; k <= MaxClientSlots; ++k) EXPECT_EQ(Probe().Slot(k).State(), TSlotState::Idle) << k;
  }

  THeldPageReader* Reader = nullptr;
};

TEST_F(PendingPagesTest, ClientsFetchOnAFewPagesAheadAndEveryPageIsListedOnceInArrivalOrder) {
  ServePages(12);
  Engine->SetClientCount(5);
  Start("/");
  ASSERT_TRUE(Pool.Run());
  // The start page waits: its links are not known yet, and the crawl has not ended.
  EXPECT_EQ(Targets(), std::vector<std::string>{"/"});
  EXPECT_TRUE(Observer.Ended.empty());
  Give(1);
  // Five clients took pages 1 to 5; the first four pages waited while their clients went on
  // to pages 6 to 9; the clients of pages 5 to 9 wait for their pages, so 10 to 12 wait.
  EXPECT_EQ(Targets(), HomeAndPages(9));
  EXPECT_EQ(Reader->Waiting(), 9u);
  EXPECT_EQ(Engine->Results().size(), 1u);
  // Pages 1 to 4 finished: no client waited for them, and five pages still wait.
  Give(4);
  EXPECT_EQ(Targets(), HomeAndPages(9));
  EXPECT_EQ(Engine->Results().size(), 5u);
  // Page 5 finished: its client goes on, and its next page waits in turn.
  Give(1);
  EXPECT_EQ(Targets(), HomeAndPages(10));
  EXPECT_EQ(Reader->Waiting(), 5u);
  EXPECT_TRUE(Observer.Ended.empty());
  for (int round = 0; round < 20 && Observer.Ended.empty(); ++round) Give(Reader->Waiting());
  EXPECT_EQ(RowPaths(), HomeAndPages(12));
  EXPECT_EQ(TitleOf(PagePath(12)), "P12");
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  EXPECT_EQ(Pool.Requested.size(), 13u);
}

TEST_F(PendingPagesTest, PauseFinishesThePagesHandedOverAndContinueLosesNothing) {
  ServePages(8);
  Page(PagePath(1), TFakeResponse::Html("<title>P1</title>" + Link("/deep")));
  Page("/deep", TFakeResponse::Html("<title>Deep</title>"));
  Engine->SetClientCount(2);
  Start("/");
  ASSERT_TRUE(Pool.Run());
  Give(1);
  ASSERT_GE(Reader->Waiting(), 2u);
  // The pause waits for the reader: the pages it held are listed and their links queued.
  Engine->StopAllClients();
  EXPECT_TRUE(Engine->CrawlStopped());
  EXPECT_EQ(Reader->Waiting(), 0u);
  EXPECT_TRUE(Engine->QueueList().Contains({2, Url("/deep")}));
  Pool.DeliverPosted();
  Engine->Continue();
  ASSERT_TRUE(Pool.Run());
  for (int round = 0; round < 20 && Observer.Ended.empty(); ++round) Give(Reader->Waiting());
  std::vector<std::string> paths = RowPaths();
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> expected = HomeAndPages(8);
  expected.push_back("/deep");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
  for (const std::string& path : paths) EXPECT_EQ(Pool.CountRequests(Url(path)), 1) << path;
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
}

// The watchdog passes over clients that wait for their pages, however long they wait.
TEST_F(PendingPagesTest, TheWatchdogNeverAbortsAClientThatWaitsForItsPage) {
  Engine->SetTimeoutSeconds(5);
  CrawlUntilFiveClientsWait();
  Pool.NowMs += 60000;
  Probe().AbortStalledRequests();
  EXPECT_EQ(Pool.DeliverPosted(), 0u);
  EXPECT_EQ(HeldSlots(), 5);
  for (int round = 0; round < 20 && Observer.Ended.empty(); ++round) Give(Reader->Waiting());
  EXPECT_EQ(RowPaths(), HomeAndPages(12));
  EXPECT_EQ(Engine->Progress().Counts.TimedOut, 0u);
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  ExpectEverySlotIdle();
}

// The page limit, reached while clients wait for their pages, discards no request of theirs
// (their pages arrived whole): each client is free again once its page is read, and the
// crawl ends once.
TEST_F(PendingPagesTest, ThePageLimitLeavesClientsThatWaitForTheirPagesToTheReader) {
  Engine->SetMaxPages(3);
  CrawlUntilFiveClientsWait();
  Give(2);  // "/", page 1 and page 2: the limit
  EXPECT_EQ(HeldSlots(), 5);
  for (int round = 0; round < 20 && Observer.Ended.empty(); ++round) Give(Reader->Waiting());
  EXPECT_EQ(RowPaths(), HomeAndPages(2));
  EXPECT_EQ(Pool.Requested.size(), 10u);  // nothing more was requested
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
  ExpectEverySlotIdle();
}

}  // namespace
