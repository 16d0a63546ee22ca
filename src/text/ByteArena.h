#pragma once
// Append-only storage for many small byte records: chunks that never move, so a pointer into
// them stays valid until Clear() or the arena's end. Chunks double from 1 KB up to 1 MB; a
// record larger than that gets a chunk of its own. Moving an arena keeps every pointer.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class TByteArena {
 public:
  TByteArena() = default;
  TByteArena(TByteArena&& other) noexcept { *this = std::move(other); }
  TByteArena& operator=(TByteArena&& other) noexcept;
  TByteArena(const TByteArena&) = delete;
  TByteArena& operator=(const TByteArena&) = delete;

  // Room for size bytes, uninitialised.
  char* Allocate(std::size_t size);
  // One chunk of exactly size bytes is taken at once (for a copy of known size).
  void Reserve(std::size_t size);
  void Clear();
  std::size_t BytesHeld() const { return Held; }

 private:
  void AddChunk(std::size_t size);

  struct TChunk {
    std::unique_ptr<char[]> Bytes;
    std::size_t Size = 0;
  };
  std::vector<TChunk> Chunks;
  std::size_t Used = 0;  // of the last chunk
  std::size_t Held = 0;  // all chunks' bytes
};
