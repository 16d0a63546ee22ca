#pragma once
// Memory for uriparser's work on one link at a time: the parts of the parsed, resolved and
// normalised URI are carved from reused chunks and all dropped at once by Reset(), so the
// link costs no calls of malloc and free. What uriparser frees itself is simply left until
// then.

#include <uriparser/Uri.h>

#include <cstddef>
#include <memory>
#include <vector>

class TUriArena {
 public:
  TUriArena();
  TUriArena(const TUriArena&) = delete;
  TUriArena& operator=(const TUriArena&) = delete;

  // The memory manager to hand to uriparser's ...MmA functions; valid while the arena lives.
  UriMemoryManager* Manager() { return &Memory; }
  // Everything handed out is given up. Only one chunk of the usual size is kept, so that
  // one huge link does not leave its memory behind.
  void Reset();

 private:
  static void* Malloc(UriMemoryManager* memory, std::size_t size);
  static void* Calloc(UriMemoryManager* memory, std::size_t count, std::size_t size);
  static void* Realloc(UriMemoryManager* memory, void* block, std::size_t size);
  static void* ReallocArray(UriMemoryManager* memory, void* block, std::size_t count, std::size_t size);
  static void Free(UriMemoryManager* memory, void* block);
  void* Allocate(std::size_t size);

  struct TChunk {
    std::unique_ptr<unsigned char[]> Bytes;
    std::size_t Size = 0;
  };
  UriMemoryManager Memory{};
  std::vector<TChunk> Chunks;
  std::size_t Used = 0;  // of the last chunk
};
