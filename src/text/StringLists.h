#pragma once
// The two kinds of string list the crawl keeps.
//  - TStringList: plain, keeps order and duplicates.
//  - TSortedStringList: ordered set that compares whole entries through the
//    upper-case table (letter case ignored, then byte value), so '!' sorts before
//    digits and digits before letters; adding an entry it holds already changes nothing.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/ByteArena.h"

using TStringList = std::vector<std::string>;

struct TCaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

// Case-insensitive three-way compare of whole strings: <0, 0, >0.
int CompareNoCase(std::string_view a, std::string_view b) noexcept;

// Hash and equality that agree with CompareNoCase: equal when it gives 0.
struct TCaseInsensitiveHash {
  std::size_t operator()(std::string_view text) const noexcept;
};
struct TCaseInsensitiveEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

// Memory: every entry is stored once, as a length and its bytes in a chunk of the list's own
// arena; the hash index, the queue order and the sorted view for iteration hold pointers to
// those records (8 bytes each). An index slot holds the top 16 bits of the entry's hash above
// the record's address (user-space addresses fit in 48 bits), so that a probe passes over
// other entries without reading their records. The order of First() is kept as a binary heap, built the first
// time it is asked for, so lists that are only searched (visited, indexed) pay nothing for it.
// Removed entries leave dead records behind until they outweigh half the live ones; then the live
// ones are copied into fresh chunks.
//
// Threads: Contains, Count and Empty only read, so several threads may call them at once while
// no thread changes the list. First() and begin() are const but build the heap and the sorted
// snapshot on first use (the mutable members below): they need the list to themselves, as every
// change does. Code that several threads run over one list takes it as a TSortedStringLookup.
class TSortedStringList {
 public:
  // Iterates in sorted order over a snapshot taken by begin(); any change to the list ends
  // the iterators. Each entry is handed out as a string of its own.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;
    const_iterator() = default;
    std::string operator*() const;
    const_iterator& operator++() {
      ++Position;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++Position;
      return before;
    }
    bool operator==(const const_iterator& other) const { return Position == other.Position; }
    bool operator!=(const const_iterator& other) const { return Position != other.Position; }

   private:
    friend class TSortedStringList;
    explicit const_iterator(const char* const* position) : Position(position) {}
    const char* const* Position = nullptr;
  };

  TSortedStringList() = default;
  TSortedStringList(const TSortedStringList& other);
  TSortedStringList& operator=(const TSortedStringList& other);
  TSortedStringList(TSortedStringList&& other) noexcept;
  TSortedStringList& operator=(TSortedStringList&& other) noexcept;
  ~TSortedStringList() = default;

  // True when the entry was new and has been added.
  bool Add(std::string_view entry);
  bool Contains(std::string_view entry) const;
  bool Remove(std::string_view entry);
  // The entry that sorts first; the list must not be empty.
  std::string First() const;
  void RemoveFirst();
  void Clear();
  bool Empty() const { return Live == 0; }
  std::size_t Count() const { return Live; }
  const_iterator begin() const;
  const_iterator end() const;

 private:
  using TRecord = const char*;  // a record: 4-byte length (top bit: removed), then the bytes
  using TSlot = std::uintptr_t;  // an index slot: 0 free, the tombstone, or a tagged record
  static std::string_view TextOf(TRecord record) noexcept;
  TRecord Store(std::string_view entry);
  void RemoveAt(std::size_t slot);
  // The index slot that holds an entry equal to text, or the free slot where it would go.
  std::size_t FindSlot(std::string_view text, std::size_t hash) const;
  void GrowIndex();
  void RebuildIndex(std::size_t capacity);
  void EnsureHeap() const;
  void DropRemovedAtTop() const;
  void CompactIfWorthIt();
  void TakeOver(TSortedStringList& other) noexcept;

  TByteArena Arena;
  std::size_t Live = 0;           // entries in the list
  std::size_t LiveBytes = 0;      // bytes of their records
  std::size_t RemovedBytes = 0;   // bytes of removed records still in the chunks
  std::size_t Tombstones = 0;     // index slots freed by removals
  std::vector<TSlot> Index;       // open addressing, linear probing; size a power of two
  mutable std::vector<TRecord> Heap;  // min-heap by CompareNoCase; may hold removed records
  mutable bool HeapBuilt = false;
  mutable std::vector<TRecord> Sorted;  // the snapshot that begin() iterates
  mutable bool SortedValid = false;
};

// A list's lookups alone, none of which fills a cache: safe on several threads at once while
// the list does not change. The list must outlive the view.
class TSortedStringLookup {
 public:
  TSortedStringLookup(const TSortedStringList& list) : List(&list) {}  // implicit: a list passes as its lookups
  bool Contains(std::string_view entry) const { return List->Contains(entry); }
  std::size_t Count() const { return List->Count(); }
  bool Empty() const { return List->Empty(); }

 private:
  const TSortedStringList* List;
};

// Splits text into lines at CR, LF or CR LF; a line break at the very end gives no extra line.
TStringList SplitLines(std::string_view text);
// Each line followed by CR LF, the last one included.
std::string JoinLines(const TStringList& lines);
// The text with each line break (CR LF, CR or LF) written as lineBreak; no break is added
// or dropped.
std::string ConvertLineBreaks(std::string_view text, std::string_view lineBreak);
