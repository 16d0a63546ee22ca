/*
 * Serves uriparser's memory callbacks by moving an offset through the last chunk. Each callback
 * finds its arena through userData, and each block carries its requested size in a header, which
 * Realloc reads back. Free does nothing, so blocks stay valid until Reset, which must not run
 * while a URI built here is still in use.
 */
#include "discovery/UriArena.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Each block starts after a header that holds its size (for Realloc), and stays aligned as
// malloc's blocks are.
constexpr std::size_t Alignment = alignof(std::max_align_t);
constexpr std::size_t HeaderBytes = Alignment;
constexpr std::size_t ChunkBytes = 8 * 1024;

// With an alignment of 16, 20 becomes 32 and 32 stays 32.
std::size_t RoundUp(std::size_t size) { return (size + Alignment - 1) / Alignment * Alignment; }

std::size_t SizeOf(const void* block) {
  std::size_t size;
  std::memcpy(&size, static_cast<const unsigned char*>(block) - HeaderBytes, sizeof size);
  return size;
}

TUriArena& ArenaOf(UriMemoryManager* memory) { return *static_cast<TUriArena*>(memory->userData); }

// Dividing the limit avoids computing the product, which could itself wrap around.
bool Overflows(std::size_t count, std::size_t size) {
  return size != 0 && count > std::numeric_limits<std::size_t>::max() / size;
}

}  // namespace

TUriArena::TUriArena() {
  Memory.malloc = &TUriArena::Malloc;
  Memory.calloc = &TUriArena::Calloc;
  Memory.realloc = &TUriArena::Realloc;
  Memory.reallocarray = &TUriArena::ReallocArray;
  Memory.free = &TUriArena::Free;
  Memory.userData = this;
}

void TUriArena::Reset() {
  // An oversized first chunk goes along with all the others; otherwise the first stays and is
  // refilled from offset 0.
  if (!Chunks.empty() && Chunks.front().Size > ChunkBytes) Chunks.clear();
  if (Chunks.size() > 1) Chunks.resize(1);
  Used = 0;
}

void* TUriArena::Allocate(std::size_t size) {
  // Half the range leaves room for the rounding and the header, so need cannot wrap to a small
  // number.
  if (size > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
  const std::size_t need = HeaderBytes + RoundUp(size);
  // Used counts in the last chunk only, so the unused end of an earlier chunk stays idle until
  // Reset.
  if (Chunks.empty() || Chunks.back().Size - Used < need) {
    const std::size_t chunkSize = std::max(ChunkBytes, need);
    unsigned char* bytes = new (std::nothrow) unsigned char[chunkSize];
    if (bytes == nullptr) return nullptr;
    // The first chunk is the one kept; a chunk that is full gives way to a fresh one.
    Chunks.push_back({std::unique_ptr<unsigned char[]>(bytes), chunkSize});
    Used = 0;
  }
  unsigned char* block = Chunks.back().Bytes.get() + Used + HeaderBytes;
  std::memcpy(block - HeaderBytes, &size, sizeof size);
  Used += need;
  return block;
}

void* TUriArena::Malloc(UriMemoryManager* memory, std::size_t size) { return ArenaOf(memory).Allocate(size); }

void* TUriArena::Calloc(UriMemoryManager* memory, std::size_t count, std::size_t size) {
  if (Overflows(count, size)) return nullptr;
  void* block = ArenaOf(memory).Allocate(count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void* TUriArena::Realloc(UriMemoryManager* memory, void* block, std::size_t size) {
  void* grown = ArenaOf(memory).Allocate(size);
  // The smaller size bounds the copy both when growing and when shrinking; on failure the old
  // block is left untouched.
  if (grown != nullptr && block != nullptr) std::memcpy(grown, block, std::min(size, SizeOf(block)));
  return grown;
}

void* TUriArena::ReallocArray(UriMemoryManager* memory, void* block, std::size_t count, std::size_t size) {
  if (Overflows(count, size)) return nullptr;
  return Realloc(memory, block, count * size);
}

void TUriArena::Free(UriMemoryManager*, void*) {}
