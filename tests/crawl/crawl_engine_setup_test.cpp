// The engine as start-up leaves it, and the settings that need no network.
#include <gtest/gtest.h>

#include <string>

#include "CrawlEngineProbe.h"
#include "TestHttpServer.h"
#include "crawl/CrawlEngine.h"

namespace {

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

  TCrawlEngine editedEngine(Observer, "exe\r\n\r\nPDF\nexe\r\n");
  const TSortedStringList& edited = TCrawlEngineProbe(editedEngine).SkipExtList();
  EXPECT_EQ(edited.Count(), 2u);
  EXPECT_TRUE(edited.Contains("pdf"));
  EXPECT_FALSE(edited.Contains(""));
}

TEST_F(CrawlEngineSetupTest, ValidateStartingUrlCleansAndChecks) {
  struct TCase {
    std::string Typed, Cleaned;
    bool Accepted;
  };
  const TCase cases[] = {
      {" www.example.com ", "http://www.example.com", true},
      {"\t\r\n http://example.com/my page.html\x01", "http://example.com/my%20page.html", true},
      {"http://example.com/#top", "http://example.com/#top", true},
      {"https://example.com/", "https://example.com/", true},
      {"example.com", "example.com", false},
      {"WWW.example.com", "WWW.example.com", false},
      {"HTTP://example.com", "HTTP://example.com", false},
      {"my page", "my%20page", false},
      {"http", "http", false},
      {"   ", "", false},
      {"ftp://example.com/", "ftp://example.com/", false},
  };
  for (const TCase& c : cases) {
    std::string text = c.Typed;
    EXPECT_EQ(TCrawlEngine::ValidateStartingUrl(text), c.Accepted) << c.Typed;
    EXPECT_EQ(text, c.Cleaned) << c.Typed;
  }
}

TEST_F(CrawlEngineSetupTest, SettingsAreClampedToTheirRanges) {
  TCrawlEngine engine(Observer);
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
}

}  // namespace

// A starting address needs a host that parses and a port from 1 to 65535.
TEST(StartingUrlProblem, RefusesAddressesWithoutAUsableHost) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"http://example.com/", ""},
      {"https://Example.COM:8443/x", ""},
      {"http://127.0.0.1:18082/", ""},
      {"http://[::1]:8080/", ""},
      {"http://a:65535/", ""},
      {"http://", "it has no host that can be read"},
      {"http://[::1", "it has no host that can be read"},
      {"http://127.0.0.1 :18082/", "the host \"127.0.0.1%20\" is not a name or an address"},
      {"http://a..b/", "the host \"a..b\" is not a name or an address"},
      {"http://a:0/", "the port must be a number from 1 to 65535"},
      {"http://a:65536/", "the port must be a number from 1 to 65535"},
  };
  for (const auto& [typed, problem] : cases) {
    std::string text = typed;
    ASSERT_TRUE(TCrawlEngine::ValidateStartingUrl(text)) << typed;
    EXPECT_EQ(TCrawlEngine::StartingUrlProblem(text), problem) << typed;
  }
}
