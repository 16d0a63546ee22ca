/*
 * Decides how a client slot moves from state to state and ties those moves to the id of its
 * request. NextSlotState holds the whole table and has no side effects; Apply asks it and is the
 * one place that changes Current. HandOut sets the request's id and Complete clears it, so a late
 * completion can be told from the one awaited.
 */
#include "crawl/ClientSlot.h"

#include <utility>

std::optional<TSlotState> NextSlotState(TSlotState state, TSlotEvent event) {
  using S = TSlotState;
  using E = TSlotEvent;
  const bool requestRunning = state == S::Requesting || state == S::Receiving;
  // Discarding is left out: its completion has no result to apply and leads straight to Idle, and
  // a second discard is refused.
  const bool completionDue = requestRunning || state == S::AbortingHeaderTest || state == S::AbortingTimedOut;
  switch (event) {
    case E::HandOut:
      if (state == S::Idle) return S::Requesting;
      break;
    case E::HeaderPassed:
      if (state == S::Requesting) return S::Receiving;
      break;
    case E::HeaderRefused:
      if (state == S::Requesting) return S::AbortingHeaderTest;
      break;
    // An aborting request is ended already; a held page arrived whole, so neither is timed
    // out nor put back by a pause.
    case E::TimedOut:
      if (requestRunning) return S::AbortingTimedOut;
      break;
    case E::Paused:
      if (requestRunning) return S::Discarding;
      break;
    case E::Discarded:
      if (completionDue) return S::Discarding;
      break;
    case E::OwnCompletion:
      if (completionDue) return S::Finishing;
      // A dropped request keeps its id and its slot until this completion arrives; only then can
      // the slot take another entry.
      if (state == S::Discarding) return S::Idle;
      break;
    case E::OtherCompletion: break;
    case E::Released:
      if (state == S::Finishing) return S::Idle;
      break;
    case E::Held:
      if (state == S::Finishing) return S::HeldForReader;
      break;
    case E::PageRead:
      if (state == S::HeldForReader) return S::Idle;
      break;
  }
  return std::nullopt;
}

const char* SlotStateName(TSlotState state) {
  switch (state) {
    case TSlotState::Idle: return "Idle";
    case TSlotState::Requesting: return "Requesting";
    case TSlotState::Receiving: return "Receiving";
    case TSlotState::AbortingHeaderTest: return "AbortingHeaderTest";
    case TSlotState::AbortingTimedOut: return "AbortingTimedOut";
    case TSlotState::Discarding: return "Discarding";
    case TSlotState::Finishing: return "Finishing";
    case TSlotState::HeldForReader: return "HeldForReader";
  }
  return "?";
}

const char* SlotEventName(TSlotEvent event) {
  switch (event) {
    case TSlotEvent::HandOut: return "HandOut";
    case TSlotEvent::HeaderPassed: return "HeaderPassed";
    case TSlotEvent::HeaderRefused: return "HeaderRefused";
    case TSlotEvent::TimedOut: return "TimedOut";
    case TSlotEvent::Paused: return "Paused";
    case TSlotEvent::Discarded: return "Discarded";
    case TSlotEvent::OwnCompletion: return "OwnCompletion";
    case TSlotEvent::OtherCompletion: return "OtherCompletion";
    case TSlotEvent::Released: return "Released";
    case TSlotEvent::Held: return "Held";
    case TSlotEvent::PageRead: return "PageRead";
  }
  return "?";
}

bool TClientSlot::HandOut(TQueueEntry entry, std::uint64_t requestId, std::uint32_t tick) {
  // A request without an id could never be completed: the slot stays idle.
  if (requestId == 0 || !Apply(TSlotEvent::HandOut)) return false;
  // The fields are set only after the event applied, so a refused hand-out leaves the entry, tick
  // and id of a running request alone.
  Given = std::move(entry);
  Started = tick;
  Request = requestId;
  return true;
}

bool TClientSlot::Complete(std::uint64_t requestId) {
  // A slot waiting for request 7 refuses Complete(6), and with it an id of 0. True does not say
  // that there is a result to apply: the slot is then in Finishing, or in Idle if the request had
  // been discarded.
  if (!Apply(Owns(requestId) ? TSlotEvent::OwnCompletion : TSlotEvent::OtherCompletion)) return false;
  Request = 0;  // a second completion of the same request is another's
  return true;
}

bool TClientSlot::Apply(TSlotEvent event) {
  const std::optional<TSlotState> next = NextSlotState(Current, event);
  if (!next) return false;
  Current = *next;
  return true;
}
