#include "crawl/BodyBufferPool.h"

#include <utility>

void TBodyBufferPool::TakeBack(std::string& stream) {
  stream.clear();
  const std::size_t capacity = stream.capacity();
  if (capacity <= SlotKeptBytes) return;
  if (capacity <= MaxBufferBytes && Held + capacity <= BudgetBytes) {
    Buffers.push_back(std::move(stream));
    Held += capacity;
  }
  std::string().swap(stream);
}

void TBodyBufferPool::Lend(std::string& stream, std::size_t announced) {
  if (!stream.empty() || announced <= stream.capacity()) return;
  // A body larger than any pooled buffer is where memory peaks: the pool gives way.
  if (announced > MaxBufferBytes) Clear();
  std::size_t best = Buffers.size();
  for (std::size_t i = 0; i < Buffers.size(); ++i) {
    const std::size_t capacity = Buffers[i].capacity();
    if (capacity >= announced && (best == Buffers.size() || capacity < Buffers[best].capacity())) best = i;
  }
  if (best == Buffers.size()) {
    stream.reserve(announced);
    return;
  }
  Held -= Buffers[best].capacity();
  // The slot's own small stream is freed: it is the pooled one that the slot now keeps.
  std::swap(Buffers[best], Buffers.back());
  stream = std::move(Buffers.back());
  Buffers.pop_back();
}

void TBodyBufferPool::Clear() {
  Buffers.clear();
  Buffers.shrink_to_fit();
  Held = 0;
}
