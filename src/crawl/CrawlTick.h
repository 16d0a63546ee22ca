#pragma once
// The crawl's millisecond tick: a monotonic counter truncated to 32 bits. Ages are taken
// as unsigned 32-bit differences, so the wrap after 2^32 ms does no harm.

#include <chrono>
#include <cstdint>
#include <functional>

inline std::uint32_t CurrentTickCount() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  return static_cast<std::uint32_t>(ms);
}

// Where the engine reads the tick; tests give it a clock they move by hand.
using TTickClock = std::function<std::uint32_t()>;
