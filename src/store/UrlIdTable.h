#pragma once
// The writer's memory of every URL the store holds and its id, for the whole run, so a link
// needs no SQL lookup. Compact: a URL is kept as its 128-bit XXH3 hash cut to 96 bits (a
// false match among a billion URLs is about one in 10^11), 16 bytes a slot in an
// open-addressing table. An id must fit in 32 bits: the store stops at 4 billion URLs a file.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class TUrlIdTable {
 public:
  std::optional<std::int64_t> Find(std::string_view url) const;
  // Keeps the id of a URL not yet in the table; false when the id does not fit.
  bool Add(std::string_view url, std::int64_t id);
  void Clear();
  std::size_t Size() const { return Count; }

 private:
  struct TSlot {
    std::uint64_t Key = 0;    // 0: empty (a hash of 0 is kept as 1)
    std::uint32_t Check = 0;  // more of the hash: two URLs match only when both agree
    std::uint32_t Id = 0;
  };
  struct THash {
    std::uint64_t Key;
    std::uint32_t Check;
  };
  static THash HashOf(std::string_view url);
  std::size_t SlotOf(const THash& hash) const;
  void Grow();

  std::vector<TSlot> Slots;
  std::size_t Count = 0;
};
