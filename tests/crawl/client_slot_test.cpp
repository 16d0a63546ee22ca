// The client slot's states: every event in every state against the table, through the
// table itself and through a slot's own events, and the rule that a completion applies
// only to the request it ends.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "crawl/ClientSlot.h"

namespace {

using S = TSlotState;
using E = TSlotEvent;
constexpr std::optional<TSlotState> No = std::nullopt;

// Rows: the states, columns: the events, both in the order they are declared; "-" refused.
// Among them: a time-out while the header test aborts (AbortingHeaderTest + TimedOut) and
// every abort while the page is held (HeldForReader + TimedOut, Paused, Discarded) are
// refused; a pause while the body arrives (Receiving + Paused) discards the request.
constexpr std::optional<TSlotState> I = S::Idle, Rq = S::Requesting, Rc = S::Receiving,
                                    AH = S::AbortingHeaderTest, AT = S::AbortingTimedOut, D = S::Discarding,
                                    F = S::Finishing, H = S::HeldForReader, _ = No;
const std::array<std::array<std::optional<TSlotState>, SlotEventCount>, SlotStateCount> Expected = {{
    // HandOut HeaderPassed HeaderRefused TimedOut Paused Discarded OwnCompletion OtherCompletion Released Held PageRead
    {Rq, _, _, _, _, _, _, _, _, _, _},     // Idle
    {_, Rc, AH, AT, D, D, F, _, _, _, _},   // Requesting
    {_, _, _, AT, D, D, F, _, _, _, _},     // Receiving
    {_, _, _, _, _, D, F, _, _, _, _},      // AbortingHeaderTest
    {_, _, _, _, _, D, F, _, _, _, _},      // AbortingTimedOut
    {_, _, _, _, _, _, I, _, _, _, _},      // Discarding
    {_, _, _, _, _, _, _, _, I, H, _},      // Finishing
    {_, _, _, _, _, _, _, _, _, _, I},      // HeldForReader
}};

TSlotState StateAt(int k) { return static_cast<TSlotState>(k); }
TSlotEvent EventAt(int k) { return static_cast<TSlotEvent>(k); }

// Fires an event through the slot's own call: completions and header events name the
// request the slot waits for, except OtherCompletion.
bool Fire(TClientSlot& slot, TSlotEvent event) {
  static std::uint64_t nextId = 100;
  switch (event) {
    case E::HandOut: return slot.HandOut({1, "http://site.test/a"}, ++nextId, 5000);
    case E::HeaderPassed: return slot.HeaderPassed(slot.RequestId());
    case E::HeaderRefused: return slot.HeaderRefused(slot.RequestId());
    case E::TimedOut: return slot.TimeOut();
    case E::Paused: return slot.Pause();
    case E::Discarded: return slot.Discard();
    case E::OwnCompletion: return slot.Complete(slot.RequestId());
    case E::OtherCompletion: return slot.Complete(slot.RequestId() + 1);
    case E::Released: return slot.Release();
    case E::Held: return slot.HoldForReader();
    case E::PageRead: return slot.PageRead();
  }
  return false;
}

// The events that take a fresh slot into each state.
std::vector<TSlotEvent> PathTo(TSlotState state) {
  switch (state) {
    case S::Idle: return {};
    case S::Requesting: return {E::HandOut};
    case S::Receiving: return {E::HandOut, E::HeaderPassed};
    case S::AbortingHeaderTest: return {E::HandOut, E::HeaderRefused};
    case S::AbortingTimedOut: return {E::HandOut, E::TimedOut};
    case S::Discarding: return {E::HandOut, E::Paused};
    case S::Finishing: return {E::HandOut, E::OwnCompletion};
    case S::HeldForReader: return {E::HandOut, E::OwnCompletion, E::Held};
  }
  return {};
}

TEST(ClientSlot, EveryEventInEveryStateFollowsTheTable) {
  for (int s = 0; s < SlotStateCount; ++s) {
    for (int e = 0; e < SlotEventCount; ++e) {
      EXPECT_EQ(NextSlotState(StateAt(s), EventAt(e)), Expected[s][e])
          << SlotStateName(StateAt(s)) << " + " << SlotEventName(EventAt(e));
    }
  }
}

TEST(ClientSlot, ASlotsOwnEventsMoveItAsTheTableSays) {
  for (int s = 0; s < SlotStateCount; ++s) {
    for (int e = 0; e < SlotEventCount; ++e) {
      const TSlotState state = StateAt(s);
      TClientSlot slot;
      for (TSlotEvent step : PathTo(state)) ASSERT_TRUE(Fire(slot, step)) << SlotEventName(step);
      ASSERT_EQ(slot.State(), state);
      const bool applied = Fire(slot, EventAt(e));
      const std::optional<TSlotState> next = Expected[s][e];
      EXPECT_EQ(applied, next.has_value()) << SlotStateName(state) << " + " << SlotEventName(EventAt(e));
      EXPECT_EQ(slot.State(), next.value_or(state)) << SlotStateName(state) << " + " << SlotEventName(EventAt(e));
    }
  }
}

TEST(ClientSlot, ACompletionAppliesOnlyToTheRequestItEnds) {
  TClientSlot slot;
  EXPECT_FALSE(slot.HandOut({0, "http://site.test/"}, 0, 1000));  // 0 names no request
  EXPECT_TRUE(slot.Idle());

  ASSERT_TRUE(slot.HandOut({2, "http://site.test/b"}, 7, 1000));
  EXPECT_EQ(slot.RequestId(), 7u);
  EXPECT_EQ(slot.StartTick(), 1000u);
  EXPECT_EQ(slot.Entry().Depth, 2);
  EXPECT_EQ(slot.Entry().Url, "http://site.test/b");
  EXPECT_FALSE(slot.HeaderRefused(6));  // the header of another request
  EXPECT_FALSE(slot.Complete(0));
  EXPECT_EQ(slot.State(), S::Requesting);

  // A discarded request still waits for its own completion.
  ASSERT_TRUE(slot.Pause());
  EXPECT_FALSE(slot.Complete(8));
  EXPECT_EQ(slot.State(), S::Discarding);
  EXPECT_TRUE(slot.Complete(7));
  EXPECT_TRUE(slot.Idle());
  EXPECT_EQ(slot.RequestId(), 0u);

  ASSERT_TRUE(slot.HandOut({1, "http://site.test/c"}, 9, 2000));
  ASSERT_TRUE(slot.Complete(9));
  EXPECT_FALSE(slot.Complete(9));  // delivered twice: the second is no request's
  EXPECT_EQ(slot.State(), S::Finishing);
  EXPECT_EQ(slot.Entry().Url, "http://site.test/c");  // the completion still reads it
}

}  // namespace
