#pragma once
// TClientSlot: one HTTP client of the crawl's pool and the one state its work is in. The
// state changes only through the events below, each of which the table NextSlotState
// decides; an event that does not apply to the slot's state is refused and changes nothing.
//
//   Idle --HandOut--> Requesting --HeaderPassed--> Receiving
//   Requesting --HeaderRefused--> AbortingHeaderTest
//   Requesting, Receiving --TimedOut--> AbortingTimedOut
//   Requesting, Receiving --Paused--> Discarding
//   Requesting, Receiving, AbortingHeaderTest, AbortingTimedOut --Discarded--> Discarding
//   Requesting, Receiving, AbortingHeaderTest, AbortingTimedOut --OwnCompletion--> Finishing
//   Discarding --OwnCompletion--> Idle
//   Finishing --Released--> Idle,  Finishing --Held--> HeldForReader --PageRead--> Idle
//
// A completion applies only to the request it ends: the slot keeps the id of the request it
// waits for, and the completion of any other request is refused in every state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "crawl/HttpClient.h"
#include "crawl/CrawlQueue.h"

enum class TSlotState {
  Idle,                // free for the next entry
  Requesting,          // its request is out; the final response's header has not arrived
  Receiving,           // the header passed the header test; the body arrives
  AbortingHeaderTest,  // the header test aborted it (404, no page); its completion is no failure
  AbortingTimedOut,    // the watchdog aborted it, counted as timed out already
  Discarding,          // a pause, a fresh Start or the page limit dropped it: its completion changes nothing
  Finishing,           // its completion is being applied
  HeldForReader,       // its page waits for the reader and the client with it (the reader is far behind)
};

enum class TSlotEvent {
  HandOut,          // a queue entry's request was started
  HeaderPassed,     // the final response's header passed the header test
  HeaderRefused,    // the header test aborts the request
  TimedOut,         // the watchdog aborts the request
  Paused,           // Stop/Pause: the entry goes back to the queue, the request is aborted
  Discarded,        // a fresh Start or the page limit: the request is aborted and forgotten
  OwnCompletion,    // the completion of the request the slot waits for
  OtherCompletion,  // the completion of any other request
  Released,         // the completion was applied and no page waits for the reader
  Held,             // the completion was applied and its page waits for the reader
  PageRead,         // the held page was read
};

inline constexpr int SlotStateCount = static_cast<int>(TSlotState::HeldForReader) + 1;
inline constexpr int SlotEventCount = static_cast<int>(TSlotEvent::PageRead) + 1;

// The state an event leads to, or none when the event is refused in that state.
std::optional<TSlotState> NextSlotState(TSlotState state, TSlotEvent event);
const char* SlotStateName(TSlotState state);
const char* SlotEventName(TSlotEvent event);

class TClientSlot {
 public:
  // What the slot works with; neither is part of its state.
  std::unique_ptr<THttpClient> Client;
  std::string ReceiveStream;  // the body of the running request

  TSlotState State() const { return Current; }
  bool Idle() const { return Current == TSlotState::Idle; }
  // The entry of the last hand-out; its URL is the one requested.
  const TQueueEntry& Entry() const { return Given; }
  // The tick of the last hand-out; 0 before the first.
  std::uint32_t StartTick() const { return Started; }
  // The request whose completion the slot waits for; 0 when none.
  std::uint64_t RequestId() const { return Request; }

  // The events; each returns whether it applied. An id of 0 names no request.
  bool HandOut(TQueueEntry entry, std::uint64_t requestId, std::uint32_t tick);
  bool HeaderPassed(std::uint64_t requestId) { return Owns(requestId) && Apply(TSlotEvent::HeaderPassed); }
  bool HeaderRefused(std::uint64_t requestId) { return Owns(requestId) && Apply(TSlotEvent::HeaderRefused); }
  bool TimeOut() { return Apply(TSlotEvent::TimedOut); }
  bool Pause() { return Apply(TSlotEvent::Paused); }
  bool Discard() { return Apply(TSlotEvent::Discarded); }
  bool Complete(std::uint64_t requestId);
  bool Release() { return Apply(TSlotEvent::Released); }
  bool HoldForReader() { return Apply(TSlotEvent::Held); }
  bool PageRead() { return Apply(TSlotEvent::PageRead); }

 private:
  bool Owns(std::uint64_t requestId) const { return requestId != 0 && requestId == Request; }
  bool Apply(TSlotEvent event);

  TSlotState Current = TSlotState::Idle;
  TQueueEntry Given;
  std::uint32_t Started = 0;
  std::uint64_t Request = 0;
};
