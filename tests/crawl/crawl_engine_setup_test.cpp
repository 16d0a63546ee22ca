// The engine as start-up leaves it, and the settings that need no network.
#include <gtest/gtest.h>

#include <string>

#include "CrawlEngineProbe.h"
#include "TestHttpServer.h"
#include "crawl/CrawlEngine.h"

namespace {

// Checks a freshly built engine without starting a crawl: the values it reports, its idle slots,
// the extension list built from template text, and the clamping of settings. Tests build their
// engines on the fixture's observer, whose callbacks do nothing, and look inside through
// TCrawlEngineProbe. The engines are locals of the test bodies, so the observer outlives them.
class TSilentObserver : public TCrawlObserver {
 public:
  void RowAdded(std::size_t) override {}
  void RowsCleared() override {}
  void ProgressChanged(TProgressCause, const TCrawlProgress&) override {}
  void CrawlEnded(bool) override {}
};

class CrawlEngineSetupTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureCoreApplication(); }

  TSilentObserver Observer;
};

TEST_F(CrawlEngineSetupTest, StartUpValues) {
  TCrawlEngine engine(Observer);
  EXPECT_EQ(engine.ClientCount(), 10);
  EXPECT_EQ(engine.TimeoutMs(), 60000);
  EXPECT_EQ(engine.DepthLimit(), 0);
  EXPECT_FALSE(engine.NoDepthLimit());
  EXPECT_FALSE(engine.CrawlStopped());
  EXPECT_FALSE(engine.Running());
  const TCrawlEngineProbe probe(engine);
  EXPECT_FALSE(probe.TimerActive());
  const TCrawlProgress progress = engine.Progress();
  EXPECT_EQ(progress.Rows, 0u);
  EXPECT_EQ(progress.BusyClients, 0);
  EXPECT_EQ(progress.ElapsedMs, 0);
  EXPECT_STREQ(progress.LastClientState, "httpReady");
  EXPECT_TRUE(engine.QueueList().Empty());
  EXPECT_TRUE(engine.Results().empty());
  // Slots count from 1 and a client's Tag is its slot number. The loop runs to MaxClientSlots, not
  // ClientCount(), so slots beyond the ten in use must have an idle client too.
  for (int k = 1; k <= MaxClientSlots; ++k) {
    const TClientSlot& slot = probe.Slot(k);
    ASSERT_NE(slot.Client, nullptr);
    EXPECT_EQ(slot.Client->Tag, k);
    EXPECT_EQ(slot.Client->State(), THttpState::httpReady);
    EXPECT_EQ(slot.State(), TSlotState::Idle);
    EXPECT_EQ(slot.StartTick(), 0u);
    EXPECT_EQ(slot.RequestId(), 0u);
    EXPECT_EQ(slot.Entry().Depth, 0);
  }
  EXPECT_STREQ(HttpStateName(probe.Slot(1).Client->State()), "httpReady");
}

TEST_F(CrawlEngineSetupTest, SkipExtensionsFromTheTemplateLines) {
  TCrawlEngine standardEngine(Observer);
  const TSortedStringList& standard = TCrawlEngineProbe(standardEngine).SkipExtList();
  EXPECT_EQ(standard.Count(), 51u);
  EXPECT_TRUE(standard.Contains("JPG"));
  EXPECT_TRUE(standard.Contains("z"));
  EXPECT_FALSE(standard.Contains(""));

  // Four lines, "exe", an empty one, "PDF" and "exe", leave two entries: the empty line is dropped
  // and the repeat merged. Both CR LF and a bare LF end a line, and "pdf" finds "PDF".
  TCrawlEngine editedEngine(Observer, "exe\r\n\r\nPDF\nexe\r\n");
  const TSortedStringList& edited = TCrawlEngineProbe(editedEngine).SkipExtList();
  EXPECT_EQ(edited.Count(), 2u);
  EXPECT_TRUE(edited.Contains("pdf"));
  EXPECT_FALSE(edited.Contains(""));
}

TEST_F(CrawlEngineSetupTest, SettingsAreClampedToTheirRanges) {
  TCrawlEngine engine(Observer);
  // Seconds go in and milliseconds come out, held to 5 to 300 seconds: 4 gives 5000 and 301 gives
  // 300000. Zero and negative values end at the lower bound too.
  const std::pair<int, int> timeouts[] = {{60, 60000}, {5, 5000}, {4, 5000}, {0, 5000},
                                          {-10, 5000}, {300, 300000}, {301, 300000}};
  for (auto [seconds, ms] : timeouts) {
    engine.SetTimeoutSeconds(seconds);
    EXPECT_EQ(engine.TimeoutMs(), ms) << seconds;
  }
  const std::pair<int, int> counts[] = {{50, 30}, {0, 1}, {-1, 1}, {1, 1}, {30, 30}, {7, 7}};
  for (auto [typed, count] : counts) {
    engine.SetClientCount(typed);
    EXPECT_EQ(engine.ClientCount(), count) << typed;
  }
  const std::pair<std::size_t, std::size_t> pages[] = {
      {0, 1}, {1, 1}, {1000000, 1000000}, {100000000, 100000000}, {100000001, 100000000}};
  for (auto [typed, limit] : pages) {
    engine.SetMaxPages(typed);
    EXPECT_EQ(engine.MaxPages(), limit) << typed;
  }
}

}  // namespace

