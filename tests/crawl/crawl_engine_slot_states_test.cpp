// Interleavings of a slot's states that a crawl meets: a pause while a page's body arrives,
// the watchdog while the header test aborts, a pause right after a fresh Start. (Aborts while a page waits for the reader:
// crawl_engine_pending_pages_test.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedCrawl.h"

namespace {

// The pause discards the request whose body was arriving; the watchdog tick that was due
// meanwhile times nothing out; the page is fetched again on Continue and listed once.
TEST_F(ScriptedCrawlTest, PauseWhileTheBodyArrivesDiscardsTheRequestAndNoTimeOutFollows) {
  Engine->SetTimeoutSeconds(5);
  Page("/", TFakeResponse::Html(Link("/drip")));
  ASSERT_TRUE(CrawlUntilDripIsHalfway());
  EXPECT_EQ(Probe().Slot(1).State(), TSlotState::Receiving);

  Engine->StopAllClients();
  EXPECT_EQ(Probe().Slot(1).State(), TSlotState::Discarding);
  Pool.NowMs += 60000;
  Probe().AbortStalledRequests();
  EXPECT_EQ(Pool.DeliverPosted(), 1u);  // the pause's abort only
  EXPECT_EQ(Probe().Slot(1).State(), TSlotState::Idle);
  EXPECT_EQ(Engine->Progress().Counts.Failed(), 0u);
  EXPECT_TRUE(Engine->Results().size() == 1u && Observer.Ended.empty());

  Page("/drip", TFakeResponse::Html("<title>Drip</title>"));
  Pool.Release(Url("/drip"));
  Engine->Continue();
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(Pool.CountRequests(Url("/drip")), 2);
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/drip"}));
  EXPECT_EQ(Pool.CountRequests(Url("/after")), 0);  // the part that arrived before the pause
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
}

// The header test aborted a request and its completion is still on its way when the
// watchdog finds the request too old: it is no time-out, and its completion counts as the
// header test's.
TEST_F(ScriptedCrawlTest, TimeOutWhileTheHeaderTestAbortsIsNoTimeOut) {
  Engine->SetTimeoutSeconds(5);
  Engine->SetClientCount(1);
  Page("/", TFakeResponse::Html(Link("/picture") + Link("/text")));
  Page("/text", TFakeResponse::Html("<title>Text</title>"));
  Pool.Hold(Url("/picture"));
  Start("/");
  ASSERT_TRUE(Pool.Run());
  TFakeHttpClient* picture = Pool.RunningRequestOf(Url("/picture"));
  ASSERT_NE(picture, nullptr);
  picture->SendHeader(200, "image/png");
  EXPECT_EQ(Probe().Slot(1).State(), TSlotState::AbortingHeaderTest);

  Pool.NowMs += 5001;
  Probe().Timer1Timer();
  EXPECT_EQ(Probe().Slot(1).State(), TSlotState::AbortingHeaderTest);
  ASSERT_TRUE(Pool.Run());
  const TCrawlCounts counts = Engine->Progress().Counts;
  EXPECT_EQ(counts.NotText, 1u);
  EXPECT_EQ(counts.TimedOut, 0u);
  EXPECT_EQ(counts.Failed(), 0u);
  EXPECT_EQ(RowPaths(), (std::vector<std::string>{"/", "/text"}));
  EXPECT_EQ(Probe().Slot(1).State(), TSlotState::Idle);
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
}

// A fresh Start discards the requests of every client, those above a lowered client count
// too; a pause before their completions arrive puts none of the old crawl's entries into the
// new crawl's queue.
TEST_F(ScriptedCrawlTest, PauseAfterAFreshStartRequeuesNothingOfTheOldCrawl) {
  Engine->SetClientCount(3);
  ServeSite({{"/", Link("/a") + Link("/b") + Link("/c")}, {"/other", "<title>Other</title>"}});
  for (const char* path : {"/a", "/b", "/c"}) Pool.Hold(Url(path));
  Start("/");
  ASSERT_TRUE(Pool.Run());
  ASSERT_EQ(Engine->Progress().BusyClients, 3);
  Engine->SetClientCount(1);
  Start("/other");  // its client still waits for the completion of "/a"
  Engine->StopAllClients();
  EXPECT_EQ(Engine->QueueList().Count(), 1u);  // "/other" alone

  Pool.DeliverPosted();
  for (const char* path : {"/a", "/b", "/c"}) Pool.Release(Url(path));
  Engine->Continue();
  ASSERT_TRUE(Pool.Run());
  EXPECT_EQ(RowPaths(), std::vector<std::string>{"/other"});
  for (const char* path : {"/a", "/b", "/c"}) EXPECT_EQ(Pool.CountRequests(Url(path)), 1) << path;
  EXPECT_EQ(Observer.Ended, std::vector<bool>{true});
}

}  // namespace
