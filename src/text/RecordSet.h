#pragma once
// TRecordSet: the storage under the crawl's sorted lists and its queue. An ordered set of
// texts, each with an optional rank (the queue's depth) that orders before its text.
//  - Order: rank, then the text through the upper-case table (letter case ignored, then
//    byte value, so '!' sorts before digits and digits before letters), then the bytes, so
//    that texts that differ only in letter case have a fixed order too.
//  - Equality: the same rank and the same text, letter case ignored or exact as the set
//    was made; adding an entry it holds already changes nothing.
//
// Memory: every entry is stored once, as a record in a chunk of the set's own arena: a 4-byte
// length, the rank (ranked sets only, 1 byte below 128), the bytes. The hash index, the order
// and the sorted view for iteration hold pointers to those records (8 bytes each). An index
// slot holds the top 16 bits of the entry's hash above the record's address (user-space
// addresses fit in 48 bits), so that a probe passes over other entries without reading their
// records. The order of First() is kept as a binary heap, built the first time it is asked
// for, so sets that are only searched (visited, indexed) pay nothing for it. Removed entries
// leave dead records behind until they outweigh half the live ones; then the live ones are
// copied into fresh chunks.
// Threads: Contains, Count, Empty, RankOf and TextOf only read; First() and Sorted() fill the
// heap and the snapshot, so they, like every change, need the set to themselves.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "text/ByteArena.h"

// How two texts of a set compare equal.
enum class TLetterCase {
  Ignored,  // "A.html" and "a.html" are one entry
  Exact,    // byte for byte
};

class TRecordSet {
 public:
  using TRecord = const char*;

  explicit TRecordSet(bool ranked, TLetterCase letterCase);
  TRecordSet(const TRecordSet& other);
  TRecordSet& operator=(const TRecordSet& other);
  TRecordSet(TRecordSet&& other) noexcept;
  TRecordSet& operator=(TRecordSet&& other) noexcept;
  ~TRecordSet() = default;

  // True when the entry was new and has been added. An unranked set takes rank 0 only.
  bool Add(std::uint32_t rank, std::string_view text);
  bool Contains(std::uint32_t rank, std::string_view text) const;
  bool Remove(std::uint32_t rank, std::string_view text);
  // The record that sorts first; the set must not be empty.
  TRecord First() const;
  void RemoveFirst();
  void Clear();
  // Empties the set; from now on its texts compare as letterCase says.
  void Reset(TLetterCase letterCase);
  TLetterCase LetterCase() const { return Case; }
  bool Empty() const { return Live == 0; }
  std::size_t Count() const { return Live; }
  // Every record in order: a snapshot that the next change ends.
  const std::vector<TRecord>& Sorted() const;

  std::uint32_t RankOf(TRecord record) const noexcept;
  std::string_view TextOf(TRecord record) const noexcept;

 private:
  using TSlot = std::uintptr_t;  // an index slot: 0 free, the tombstone, or a tagged record
  struct TGreater {
    const TRecordSet* Set;
    bool operator()(TRecord a, TRecord b) const noexcept { return Set->Compare(a, b) > 0; }
  };
  int Compare(TRecord a, TRecord b) const noexcept;
  std::size_t HashOf(std::uint32_t rank, std::string_view text) const noexcept;
  std::size_t HashOf(TRecord record) const noexcept { return HashOf(RankOf(record), TextOf(record)); }
  bool Holds(TRecord record, std::uint32_t rank, std::string_view text) const noexcept;
  std::size_t RecordBytes(TRecord record) const noexcept;
  TRecord Store(std::uint32_t rank, std::string_view text);
  void RemoveAt(std::size_t slot);
  // The index slot that holds an entry equal to (rank, text), or the free slot where it would go.
  std::size_t FindSlot(std::uint32_t rank, std::string_view text, std::size_t hash) const;
  void GrowIndex();
  void RebuildIndex(std::size_t capacity);
  void EnsureHeap() const;
  void DropRemovedAtTop() const;
  void CompactIfWorthIt();
  void TakeOver(TRecordSet& other) noexcept;
  void CopyFrom(const TRecordSet& other);

  bool Ranked;
  TLetterCase Case;
  TByteArena Arena;
  std::size_t Live = 0;           // entries in the set
  std::size_t LiveBytes = 0;      // bytes of their records
  std::size_t RemovedBytes = 0;   // bytes of removed records still in the chunks
  std::size_t Tombstones = 0;     // index slots freed by removals
  std::vector<TSlot> Index;       // open addressing, linear probing; size a power of two
  mutable std::vector<TRecord> Heap;  // min-heap in the set's order; may hold removed records
  mutable bool HeapBuilt = false;
  mutable std::vector<TRecord> SortedRecords;  // the snapshot that Sorted() gives
  mutable bool SortedValid = false;
};

// Iterates over a snapshot of a set in order, handing out each entry as TMake makes it
// from the set and a record; any change to the set ends the iterators.
template <class TValue, TValue (*Make)(const TRecordSet&, TRecordSet::TRecord)>
class TRecordIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = TValue;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = TValue;
  TRecordIterator() = default;
  TRecordIterator(const TRecordSet* set, const TRecordSet::TRecord* position) : Set(set), Position(position) {}
  TValue operator*() const { return Make(*Set, *Position); }
  TRecordIterator& operator++() {
    ++Position;
    return *this;
  }
  TRecordIterator operator++(int) {
    TRecordIterator before = *this;
    ++Position;
    return before;
  }
  bool operator==(const TRecordIterator& other) const { return Position == other.Position; }
  bool operator!=(const TRecordIterator& other) const { return Position != other.Position; }

  static TRecordIterator Begin(const TRecordSet& set) { return {&set, set.Sorted().data()}; }
  static TRecordIterator End(const TRecordSet& set) {
    const std::vector<TRecordSet::TRecord>& sorted = set.Sorted();
    return {&set, sorted.data() + sorted.size()};
  }

 private:
  const TRecordSet* Set = nullptr;
  const TRecordSet::TRecord* Position = nullptr;
};
