// The pool that keeps large page bodies' storage between pages.
#include "crawl/BodyBufferPool.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Body(std::size_t bytes) { return std::string(bytes, 'x'); }

TEST(BodyBufferPool, KeepsLargeBuffersWithinItsBudgetAndLendsTheSmallestThatFits) {
  TBodyBufferPool pool;
  std::string small = Body(TBodyBufferPool::SlotKeptBytes);
  const std::size_t smallCapacity = small.capacity();
  pool.TakeBack(small);
  EXPECT_TRUE(small.empty());
  EXPECT_EQ(small.capacity(), smallCapacity);  // a typical page's stream stays with its slot
  EXPECT_EQ(pool.BytesHeld(), 0u);

  std::string large = Body(300 << 10), larger = Body(600 << 10), tooLarge = Body(TBodyBufferPool::MaxBufferBytes + 1);
  pool.TakeBack(larger);
  pool.TakeBack(large);
  pool.TakeBack(tooLarge);
  EXPECT_TRUE(large.empty() && larger.empty() && tooLarge.empty());
  EXPECT_LE(tooLarge.capacity(), TBodyBufferPool::SlotKeptBytes);
  const std::size_t held = pool.BytesHeld();
  EXPECT_GE(held, (300u << 10) + (600u << 10));
  EXPECT_LE(held, TBodyBufferPool::BudgetBytes);

  // The body is written into an empty stream: never after an older page's bytes.
  std::string stream;
  pool.Lend(stream, 200 << 10);
  EXPECT_TRUE(stream.empty());
  EXPECT_GE(stream.capacity(), 300u << 10);
  EXPECT_LT(stream.capacity(), 600u << 10);
  std::string next;
  pool.Lend(next, 500 << 10);
  EXPECT_TRUE(next.empty());
  EXPECT_GE(next.capacity(), 600u << 10);
  EXPECT_EQ(pool.BytesHeld(), 0u);
  // Nothing pooled fits: the stream gets room of the announced size of its own.
  std::string unpooled;
  pool.Lend(unpooled, 700 << 10);
  EXPECT_TRUE(unpooled.empty());
  EXPECT_GE(unpooled.capacity(), 700u << 10);
  EXPECT_LT(unpooled.capacity(), 800u << 10);

  // A stream that already holds bytes keeps them.
  pool.TakeBack(next);
  std::string started = "<html>";
  pool.Lend(started, 500 << 10);
  EXPECT_EQ(started, "<html>");
}

TEST(BodyBufferPool, StaysWithinItsBudgetAndGivesWayToAHugeBody) {
  TBodyBufferPool pool;
  for (int i = 0; i < 20; ++i) {
    std::string body = Body(900 << 10);
    pool.TakeBack(body);
  }
  EXPECT_LE(pool.BytesHeld(), TBodyBufferPool::BudgetBytes);
  EXPECT_GT(pool.BytesHeld(), TBodyBufferPool::BudgetBytes - TBodyBufferPool::MaxBufferBytes);
  std::string huge;
  pool.Lend(huge, TBodyBufferPool::MaxBufferBytes + 1);
  EXPECT_EQ(pool.BytesHeld(), 0u);
  EXPECT_GE(huge.capacity(), TBodyBufferPool::MaxBufferBytes + 1);
}

}  // namespace
