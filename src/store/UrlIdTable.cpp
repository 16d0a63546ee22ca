/*
 * Maps URLs to ids through their hashes alone, by linear probing in a table that doubles as it
 * fills. Slots hold no text, so growing moves them by their stored hashes.
 */
#include "store/UrlIdTable.h"

#include <xxhash.h>

TUrlIdTable::THash TUrlIdTable::HashOf(std::string_view url) {
  const XXH128_hash_t hash = XXH3_128bits(url.data(), url.size());
  // Key 0 marks an empty slot, so a real hash of 0 must not be stored as such.
  return THash{hash.low64 == 0 ? 1 : hash.low64, static_cast<std::uint32_t>(hash.high64)};
}

// The slot holding the hash, or the empty one where it would go (linear probing).
std::size_t TUrlIdTable::SlotOf(const THash& hash) const {
  // The mask works only because the slot count is a power of two: 4096, then doubled.
  const std::size_t mask = Slots.size() - 1;
  std::size_t at = static_cast<std::size_t>(hash.Key) & mask;
  while (Slots[at].Key != 0 && (Slots[at].Key != hash.Key || Slots[at].Check != hash.Check)) at = (at + 1) & mask;
  return at;
}

std::optional<std::int64_t> TUrlIdTable::Find(std::string_view url) const {
  if (Slots.empty()) return std::nullopt;
  const TSlot& slot = Slots[SlotOf(HashOf(url))];
  if (slot.Key == 0) return std::nullopt;
  return std::int64_t{slot.Id};
}

bool TUrlIdTable::Add(std::string_view url, std::int64_t id) {
  if (id <= 0 || id > std::int64_t{UINT32_MAX}) return false;
  // At most 7/8 full, so probes stay short.
  if (Slots.empty() || (Count + 1) * 8 > Slots.size() * 7) Grow();
  // Hashed and probed after Grow, which moves the slots. In 4096 slots, the 3585th URL triggers it
  // (3585 * 8 > 4096 * 7).
  const THash hash = HashOf(url);
  TSlot& slot = Slots[SlotOf(hash)];
  if (slot.Key == 0) ++Count;
  slot = TSlot{hash.Key, hash.Check, static_cast<std::uint32_t>(id)};
  return true;
}

void TUrlIdTable::Clear() {
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<TSlot>().swap(Slots);
  Count = 0;
}

void TUrlIdTable::Grow() {
  std::vector<TSlot> old;
  old.swap(Slots);
  Slots.assign(old.empty() ? std::size_t{1} << 12 : old.size() * 2, TSlot{});
  for (const TSlot& slot : old) {
    if (slot.Key == 0) continue;
    Slots[SlotOf(THash{slot.Key, slot.Check})] = slot;
  }
}
