#include "crawl/CrawlQueue.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

void PrintTo(const TQueueEntry& entry, std::ostream* out) { *out << entry.Depth << " " << entry.Url; }

namespace {

std::vector<TQueueEntry> Entries(const TCrawlQueue& queue) { return {queue.begin(), queue.end()}; }

std::vector<TQueueEntry> HandOut(TCrawlQueue queue) {
  std::vector<TQueueEntry> order;
  for (; !queue.Empty(); queue.RemoveFirst()) order.push_back(queue.First());
  return order;
}

}  // namespace

// Depths order as numbers, then URLs with letter case ignored, then their bytes.
TEST(CrawlQueue, HandsOutByDepthThenUrl) {
  TCrawlQueue queue;
  for (const TQueueEntry& entry : std::vector<TQueueEntry>{{2, "http://b/"}, {1, "http://z/"}, {10, "http://a/"},
                                                           {11, "http://a/"}, {0, "http://s/"}, {2, "http://A/x"},
                                                           {2, "http://a/x"}, {128, "http://deep/"}, {1, "http://Y/"}})
    EXPECT_TRUE(queue.Add(entry));
  const std::vector<TQueueEntry> expected{{0, "http://s/"},  {1, "http://Y/"},   {1, "http://z/"},
                                          {2, "http://A/x"}, {2, "http://a/x"},  {2, "http://b/"},
                                          {10, "http://a/"}, {11, "http://a/"},  {128, "http://deep/"}};
  EXPECT_EQ(Entries(queue), expected);
  EXPECT_EQ(HandOut(queue), expected);
  EXPECT_EQ(queue.FirstUrl(), "http://s/");
}

// The same URL at two depths is two entries; an equal entry is not added twice, and with
// letter case folded neither is one that differs only in letter case.
TEST(CrawlQueue, EqualEntriesOnceAndLetterCaseAsMade) {
  TCrawlQueue queue;
  EXPECT_TRUE(queue.Add(1, "http://e/a.html"));
  EXPECT_FALSE(queue.Add(1, "http://e/a.html"));
  EXPECT_TRUE(queue.Add(2, "http://e/a.html"));
  EXPECT_TRUE(queue.Add(1, "http://e/A.html"));
  EXPECT_EQ(queue.Count(), 3u);
  EXPECT_TRUE(queue.Contains({2, "http://e/a.html"}));
  EXPECT_FALSE(queue.Contains({3, "http://e/a.html"}));
  EXPECT_TRUE(queue.Remove({1, "http://e/A.html"}));
  EXPECT_FALSE(queue.Contains({1, "http://e/A.html"}));

  queue.Reset(TLetterCase::Ignored);
  EXPECT_TRUE(queue.Empty());
  EXPECT_TRUE(queue.Add(1, "http://e/A.html"));
  EXPECT_FALSE(queue.Add(1, "http://e/a.html"));
  EXPECT_TRUE(queue.Contains({1, "http://e/a.HTML"}));
  EXPECT_TRUE(queue.Add(2, "http://e/a.html"));
  EXPECT_EQ(Entries(queue), (std::vector<TQueueEntry>{{1, "http://e/A.html"}, {2, "http://e/a.html"}}));
}

// Many entries taken from the front and added between: the order holds across the
// compactions of removed records and the growth of the index, depths of several bytes too.
TEST(CrawlQueue, OrderHoldsWhileEntriesComeAndGo) {
  TCrawlQueue queue;
  std::vector<TQueueEntry> taken;
  for (int i = 0; i < 40000; ++i) {
    queue.Add(i % 300, "http://site.test/page-" + std::to_string(i * 7919 % 40000) + ".html");
    if (i % 2 == 1) {
      taken.push_back(queue.First());
      queue.RemoveFirst();
    }
  }
  EXPECT_EQ(queue.Count(), 20000u);
  TQueueEntry previous = queue.First();
  for (queue.RemoveFirst(); !queue.Empty(); queue.RemoveFirst()) {
    const TQueueEntry next = queue.First();
    ASSERT_LE(previous.Depth, next.Depth);
    if (previous.Depth == next.Depth) {
      ASSERT_LT(previous.Url, next.Url);  // lower-case ASCII: the bytes' order is the queue's
    }
    previous = next;
  }
}
