#pragma once
// The storage of page bodies between pages. A slot keeps a stream of a typical page's size
// for its next page; a larger one is handed back here when its page is done and lent to the
// next large page announced, so that large bodies are written into memory already in use
// instead of fresh pages that the system must map and clear first. What the pool holds is
// bounded: a buffer beyond the budget is freed as before.

#include <cstddef>
#include <string>
#include <vector>

class TBodyBufferPool {
 public:
  // A slot keeps a stream up to this capacity itself.
  static constexpr std::size_t SlotKeptBytes = 64u << 10;
  // The pool holds at most this many bytes, and no buffer larger than MaxBufferBytes.
  static constexpr std::size_t BudgetBytes = 2u << 20;
  static constexpr std::size_t MaxBufferBytes = 1u << 20;

  // The page of stream is done: stream ends up empty, with at most SlotKeptBytes of
  // capacity; a larger buffer is kept here when the budget allows, else freed.
  void TakeBack(std::string& stream);
  // A body of about `announced` bytes is on its way into stream, still empty: it gets the
  // smallest pooled buffer that holds it when it is too small itself, or else room of that
  // size of its own, so that a large page is stored in one block rather than grown by
  // doubling (which holds up to three times the page). The one place that sizes a body's
  // storage; the client only appends.
  void Lend(std::string& stream, std::size_t announced);
  void Clear();
  std::size_t BytesHeld() const { return Held; }

 private:
  std::vector<std::string> Buffers;
  std::size_t Held = 0;  // the capacities of Buffers
};
