/*
 * Hands out bytes from the end of the last chunk and adds a chunk when the request does not fit
 * there. Room left in earlier chunks is not used again.
 */
#include "text/ByteArena.h"

#include <algorithm>

namespace {
constexpr std::size_t FirstChunkBytes = 1024;
constexpr std::size_t MaxChunkBytes = std::size_t{1} << 20;
}  // namespace

TByteArena& TByteArena::operator=(TByteArena&& other) noexcept {
  if (this != &other) {
    Chunks = std::move(other.Chunks);
    other.Chunks.clear();
    // The emptied source must also report nothing used or held, so that it can be filled again.
    Used = std::exchange(other.Used, 0);
    Held = std::exchange(other.Held, 0);
  }
  return *this;
}

void TByteArena::AddChunk(std::size_t size) {
  // Not zeroed: every byte is written before it is read.
  Chunks.push_back({std::make_unique_for_overwrite<char[]>(size), size});
  Used = 0;
  Held += size;
}

char* TByteArena::Allocate(std::size_t size) {
  if (Chunks.empty() || Chunks.back().Size - Used < size) {
    const std::size_t next = Chunks.empty() ? FirstChunkBytes : std::min(Chunks.back().Size * 2, MaxChunkBytes);
    // A 5000-byte record after a 1024-byte chunk gets a chunk of 5000, not 2048, and the next one
    // doubles from there.
    AddChunk(std::max(next, size));
  }
  char* bytes = Chunks.back().Bytes.get() + Used;
  Used += size;
  return bytes;
}

void TByteArena::Reserve(std::size_t size) {
  if (size != 0 && (Chunks.empty() || Chunks.back().Size - Used < size)) AddChunk(size);
}

void TByteArena::Clear() {
  // Frees the chunks, which ends every pointer handed out.
  std::vector<TChunk>().swap(Chunks);
  Used = 0;
  Held = 0;
}
