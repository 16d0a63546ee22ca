/*
 * Keeps a set of texts, each with a rank if the set is ranked, as packed records in an arena. A
 * hash index finds a record; a heap gives the first one and a sorted list gives them all, both
 * built only when asked for. All three hold plain pointers into the arena, so whatever moves or
 * frees records has to rebuild or drop them. Removal only marks a record and leaves a tombstone in
 * the index, until compaction copies the live records to a new arena.
 */
#include "text/RecordSet.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "text/StringLists.h"

namespace {

// The top bit of a record's size header marks it removed, which leaves 31 bits for the text's
// size.
constexpr std::uint32_t RemovedBit = 0x80000000u;
// A record is this header, the rank in one to five bytes if the set is ranked, then the text.
// Records are packed without alignment, so the header is read and written with memcpy.
constexpr std::size_t RecordHeader = sizeof(std::uint32_t);
// Removed records are copied away only when they are this many bytes and more than half the live ones.
constexpr std::size_t CompactAtRemovedBytes = 64 * 1024;

static_assert(sizeof(std::uintptr_t) == 8, "the index keeps a hash tag above 48-bit addresses");
// An index slot holds the record's address in its low 48 bits and the top 16 bits of its hash
// above them.
constexpr std::uintptr_t AddressMask = (std::uintptr_t{1} << 48) - 1;
constexpr std::uintptr_t TagMask = ~AddressMask;

const char TombstoneByte = 0;
// The address of a real object, so it is neither 0 nor the address of any arena record.
const std::uintptr_t Tombstone = reinterpret_cast<std::uintptr_t>(&TombstoneByte);

bool IsRecord(std::uintptr_t slot) { return slot != 0 && slot != Tombstone; }
const char* RecordOf(std::uintptr_t slot) { return reinterpret_cast<const char*>(slot & AddressMask); }
// The slot of record, whose entry has this hash.
std::uintptr_t SlotOf(const char* record, std::size_t hash) {
  return reinterpret_cast<std::uintptr_t>(record) | (static_cast<std::uintptr_t>(hash) & TagMask);
}

// record, whose address fits below the index's hash tag, as it always does on the 64-bit
// systems this runs on; a record elsewhere could not be indexed.
char* IndexableRecord(char* record) {
  if ((reinterpret_cast<std::uintptr_t>(record) & TagMask) != 0) throw std::bad_alloc();
  return record;
}

std::uint32_t HeaderOf(const char* record) {
  std::uint32_t header;
  std::memcpy(&header, record, sizeof header);
  return header;
}

std::size_t TextSizeOf(const char* record) { return HeaderOf(record) & ~RemovedBit; }

// Seven bits of rank go into a byte: 127 takes one, 128 takes two, the largest rank five. Must
// agree with WriteRank, as Store sizes the record by it.
std::size_t RankBytes(std::uint32_t rank) {
  std::size_t bytes = 1;
  while (rank >= 0x80) {
    rank >>= 7;
    ++bytes;
  }
  return bytes;
}

// Low bits first, with the top bit set on each byte but the last: 300 is written as AC 02.
void WriteRank(char* at, std::uint32_t rank) {
  while (rank >= 0x80) {
    *at++ = static_cast<char>(0x80 | (rank & 0x7F));
    rank >>= 7;
  }
  *at = static_cast<char>(rank);
}

}  // namespace

TRecordSet::TRecordSet(bool ranked, TLetterCase letterCase) : Ranked(ranked), Case(letterCase) {}

TRecordSet::TRecordSet(const TRecordSet& other) : Ranked(other.Ranked), Case(other.Case) { CopyFrom(other); }

TRecordSet& TRecordSet::operator=(const TRecordSet& other) {
  if (this != &other) {
    // Copied aside first, so that a copy that throws leaves this set as it was.
    TRecordSet copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TRecordSet::TRecordSet(TRecordSet&& other) noexcept : Ranked(other.Ranked), Case(other.Case) { TakeOver(other); }

TRecordSet& TRecordSet::operator=(TRecordSet&& other) noexcept {
  if (this != &other) {
    Clear();
    Ranked = other.Ranked;
    Case = other.Case;
    TakeOver(other);
  }
  return *this;
}

void TRecordSet::CopyFrom(const TRecordSet& other) {
  // Adding the live entries one by one leaves the other set's removed records and tombstones
  // behind.
  for (const TSlot slot : other.Index)
    if (IsRecord(slot)) Add(other.RankOf(RecordOf(slot)), other.TextOf(RecordOf(slot)));
}

// The chunks move with their bytes, so every record pointer stays valid.
void TRecordSet::TakeOver(TRecordSet& other) noexcept {
  Arena = std::move(other.Arena);
  Index = std::move(other.Index);
  Heap = std::move(other.Heap);
  SortedRecords = std::move(other.SortedRecords);
  Live = std::exchange(other.Live, 0);
  LiveBytes = std::exchange(other.LiveBytes, 0);
  RemovedBytes = std::exchange(other.RemovedBytes, 0);
  Tombstones = std::exchange(other.Tombstones, 0);
  HeapBuilt = std::exchange(other.HeapBuilt, false);
  SortedValid = std::exchange(other.SortedValid, false);
  // Leaves the source a valid empty set, whatever the moves left in its vectors.
  other.Clear();
}

std::uint32_t TRecordSet::RankOf(TRecord record) const noexcept {
  // An unranked record has no rank bytes, so reading on would take text for a rank.
  if (!Ranked) return 0;
  const auto* at = reinterpret_cast<const unsigned char*>(record + RecordHeader);
  std::uint32_t rank = 0;
  for (int shift = 0;; shift += 7, ++at) {
    // Undoes WriteRank: AC 02 gives 44 + (2 << 7) = 300.
    rank |= static_cast<std::uint32_t>(*at & 0x7F) << shift;
    if ((*at & 0x80) == 0) return rank;
  }
}

std::string_view TRecordSet::TextOf(TRecord record) const noexcept {
  const char* text = record + RecordHeader;
  if (Ranked) {
    while ((static_cast<unsigned char>(*text) & 0x80) != 0) ++text;
    ++text;
  }
  return {text, TextSizeOf(record)};
}

// Equals what Store counted for the record, so LiveBytes and RemovedBytes stay exact.
std::size_t TRecordSet::RecordBytes(TRecord record) const noexcept {
  const std::string_view text = TextOf(record);
  return static_cast<std::size_t>(text.data() + text.size() - record);
}

// Rank first, then text without regard to case, then the exact bytes, so that "a" and "A" of one
// rank still have a fixed order in a set that holds both.
int TRecordSet::Compare(TRecord a, TRecord b) const noexcept {
  if (Ranked) {
    const std::uint32_t ra = RankOf(a);
    const std::uint32_t rb = RankOf(b);
    if (ra != rb) return ra < rb ? -1 : 1;
  }
  const std::string_view ta = TextOf(a);
  const std::string_view tb = TextOf(b);
  const int folded = CompareNoCase(ta, tb);
  return folded != 0 ? folded : ta.compare(tb);
}

// Case variants hash alike in either kind of set, so one hash serves both.
std::size_t TRecordSet::HashOf(std::uint32_t rank, std::string_view text) const noexcept {
  std::uint64_t hash = TCaseInsensitiveHash{}(text);
  // Rank 0 leaves the text's hash as it is. Other ranks are mixed into all its bits, since the low
  // ones choose the slot and the top ones make the tag.
  if (rank != 0) {
    hash ^= rank * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
  }
  return static_cast<std::size_t>(hash);
}

bool TRecordSet::Holds(TRecord record, std::uint32_t rank, std::string_view text) const noexcept {
  // The cheap tests come first; the text is compared only when size and rank agree.
  if (TextSizeOf(record) != text.size() || RankOf(record) != rank) return false;
  const std::string_view held = TextOf(record);
  return Case == TLetterCase::Exact ? held == text : CompareNoCase(held, text) == 0;
}

TRecordSet::TRecord TRecordSet::Store(std::uint32_t rank, std::string_view text) {
  // A size that reached the top bit would read as a removed record.
  if (text.size() >= RemovedBit) throw std::length_error("list entry too long");
  // With no bytes to hold it, the rank would be lost and read back as 0.
  if (!Ranked && rank != 0) throw std::invalid_argument("a rank for an unranked list");
  const std::size_t rankBytes = Ranked ? RankBytes(rank) : 0;
  const std::size_t need = RecordHeader + rankBytes + text.size();
  char* record = IndexableRecord(Arena.Allocate(need));
  const auto header = static_cast<std::uint32_t>(text.size());
  std::memcpy(record, &header, sizeof header);
  if (Ranked) WriteRank(record + RecordHeader, rank);
  // An empty view may hold a null pointer, which memcpy must not be given.
  if (!text.empty()) std::memcpy(record + RecordHeader + rankBytes, text.data(), text.size());
  LiveBytes += need;
  return record;
}

// Ends the entry in the index slot: the slot becomes a tombstone, the record is marked removed
// (the heap may still hold it), and the storage is compacted when that is worth it.
void TRecordSet::RemoveAt(std::size_t slot) {
  const TRecord record = RecordOf(Index[slot]);
  Index[slot] = Tombstone;
  ++Tombstones;
  const std::size_t bytes = RecordBytes(record);
  const std::uint32_t header = HeaderOf(record) | RemovedBit;
  std::memcpy(const_cast<char*>(record), &header, sizeof header);
  LiveBytes -= bytes;
  RemovedBytes += bytes;
  --Live;
  // Has to follow the marking above, as this record may itself be at the heap's top.
  DropRemovedAtTop();
  SortedValid = false;
  SortedRecords = {};
  // Comes last: it may free the arena that holds record, and it relies on the counts being up to
  // date.
  CompactIfWorthIt();
}

// Returns the slot of the matching entry, else the one where it would go: the first tombstone
// passed, or the empty slot that ended the search. The index must not be empty and must keep at
// least one empty slot, or the search would not end; GrowIndex sees to both.
std::size_t TRecordSet::FindSlot(std::uint32_t rank, std::string_view text, std::size_t hash) const {
  const std::size_t mask = Index.size() - 1;
  const TSlot tag = static_cast<TSlot>(hash) & TagMask;
  std::size_t freeSlot = Index.size();
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const TSlot entry = Index[slot];
    if (entry == 0) return freeSlot != Index.size() ? freeSlot : slot;
    if (entry == Tombstone) {
      if (freeSlot == Index.size()) freeSlot = slot;
    } else if ((entry & TagMask) == tag && Holds(RecordOf(entry), rank, text)) {
      return slot;
    }
  }
}

void TRecordSet::RebuildIndex(std::size_t capacity) {
  std::vector<TSlot> old(capacity, 0);
  old.swap(Index);
  Tombstones = 0;
  const std::size_t mask = capacity - 1;
  for (const TSlot entry : old) {
    if (!IsRecord(entry)) continue;
    // A slot keeps only 16 bits of the hash, so the rest is worked out from the record again. The
    // entries are known to differ, so the first empty slot will do.
    std::size_t slot = HashOf(RecordOf(entry)) & mask;
    while (Index[slot] != 0) slot = (slot + 1) & mask;
    Index[slot] = entry;
  }
}

// Keeps the index at most three quarters full (tombstones count), at least 16 slots.
void TRecordSet::GrowIndex() {
  const std::size_t capacity = Index.size();
  if ((Live + Tombstones + 1) * 4 <= capacity * 3) return;
  // With 16 slots, 12 live entries grow the index to 32. With 5 live and 7 tombstones, (5 + 1) * 2
  // fits in 16, so it is rebuilt at the same size just to shed the tombstones.
  RebuildIndex(capacity == 0 ? 16 : (Live + 1) * 2 > capacity ? capacity * 2 : capacity);
}

bool TRecordSet::Add(std::uint32_t rank, std::string_view text) {
  // Before the search, because a rebuild would make the slot found useless.
  GrowIndex();
  const std::size_t hash = HashOf(rank, text);
  const std::size_t slot = FindSlot(rank, text, hash);
  if (IsRecord(Index[slot])) return false;
  if (Index[slot] == Tombstone) --Tombstones;
  const TRecord record = Store(rank, text);
  Index[slot] = SlotOf(record, hash);
  ++Live;
  // A heap not yet built needs nothing here: EnsureHeap will collect this record from the index.
  if (HeapBuilt) {
    Heap.push_back(record);
    std::push_heap(Heap.begin(), Heap.end(), TGreater{this});
  }
  SortedValid = false;
  SortedRecords = {};
  return true;
}

bool TRecordSet::Contains(std::uint32_t rank, std::string_view text) const {
  // Also keeps FindSlot from an index without slots, as in a new or cleared set.
  if (Live == 0) return false;
  return IsRecord(Index[FindSlot(rank, text, HashOf(rank, text))]);
}

bool TRecordSet::Remove(std::uint32_t rank, std::string_view text) {
  if (Live == 0) return false;
  const std::size_t slot = FindSlot(rank, text, HashOf(rank, text));
  if (!IsRecord(Index[slot])) return false;
  RemoveAt(slot);
  return true;
}

// Builds the heap on first use, even from a const method, so two threads must not call First on
// one set without a lock.
void TRecordSet::EnsureHeap() const {
  if (HeapBuilt) return;
  Heap.clear();
  Heap.reserve(Live);
  for (const TSlot slot : Index)
    if (IsRecord(slot)) Heap.push_back(RecordOf(slot));
  std::make_heap(Heap.begin(), Heap.end(), TGreater{this});
  HeapBuilt = true;
}

// Removed entries stay in the heap until they reach its top; the top is always live.
void TRecordSet::DropRemovedAtTop() const {
  if (!HeapBuilt) return;
  while (!Heap.empty() && (HeaderOf(Heap.front()) & RemovedBit) != 0) {
    std::pop_heap(Heap.begin(), Heap.end(), TGreater{this});
    Heap.pop_back();
  }
}

TRecordSet::TRecord TRecordSet::First() const {
  // The set must not be empty: front() of an empty heap is undefined.
  EnsureHeap();
  return Heap.front();
}

void TRecordSet::RemoveFirst() {
  if (Live == 0) return;
  EnsureHeap();
  // This record is live, since each removal clears marked records from the top.
  const TRecord record = Heap.front();
  std::pop_heap(Heap.begin(), Heap.end(), TGreater{this});
  Heap.pop_back();
  const std::uint32_t rank = RankOf(record);
  const std::string_view text = TextOf(record);
  // The text still lies in the arena here, because FindSlot finishes before RemoveAt can compact
  // it.
  RemoveAt(FindSlot(rank, text, HashOf(rank, text)));
}

// Copies the live records into a fresh arena; the index keeps its slots (the entries are the
// same) and the heap is made again without the removed records.
void TRecordSet::CompactIfWorthIt() {
  // With 200000 live bytes it waits until more than 100000 are removed; with 1000 live, until
  // 65536 are.
  if (RemovedBytes < CompactAtRemovedBytes || RemovedBytes * 2 <= LiveBytes) return;
  TByteArena fresh;
  // The exact total, so all the copies fit in one chunk.
  fresh.Reserve(LiveBytes);
  for (TSlot& slot : Index) {
    if (!IsRecord(slot)) continue;
    const TRecord record = RecordOf(slot);
    const std::size_t bytes = RecordBytes(record);
    char* copy = IndexableRecord(fresh.Allocate(bytes));
    std::memcpy(copy, record, bytes);
    slot = reinterpret_cast<TSlot>(copy) | (slot & TagMask);  // the same entry: the same tag
  }
  // Frees the old records. The index already points at the copies, which the rebuild below reads
  // for their hashes; the sorted list was dropped by RemoveAt.
  Arena = std::move(fresh);
  // A queue that has shrunk gives back its index too (and loses its tombstones).
  if (Index.size() > 16 && Live * 4 < Index.size()) {
    // The smallest power of two, from 16 up, with at least two slots for each live entry: 100
    // entries in 1024 slots go down to 256.
    std::size_t capacity = 16;
    while (capacity < Live * 2) capacity *= 2;
    RebuildIndex(capacity);
  }
  RemovedBytes = 0;
  if (HeapBuilt) {
    // While this is set, EnsureHeap would return at once and leave the heap without its records.
    HeapBuilt = false;
    Heap = {};
    EnsureHeap();
  }
}

void TRecordSet::Clear() {
  // The pointers in the index, heap and sorted list end with the arena, so all are emptied
  // together. Ranked and Case stay.
  Arena.Clear();
  Index = {};
  Heap = {};
  SortedRecords = {};
  Live = LiveBytes = RemovedBytes = Tombstones = 0;
  HeapBuilt = SortedValid = false;
}

void TRecordSet::Reset(TLetterCase letterCase) {
  // The letter case may change only while the set is empty: "a" and "A", two entries in an exact
  // set, would be duplicates in the other kind.
  Clear();
  Case = letterCase;
}

// Sorts once and keeps the result until the next Add or removal, which empties the very list
// returned here; a caller must not change the set while going through it.
const std::vector<TRecordSet::TRecord>& TRecordSet::Sorted() const {
  if (!SortedValid) {
    SortedRecords.clear();
    SortedRecords.reserve(Live);
    for (const TSlot slot : Index)
      if (IsRecord(slot)) SortedRecords.push_back(RecordOf(slot));
    std::sort(SortedRecords.begin(), SortedRecords.end(), [this](TRecord a, TRecord b) { return Compare(a, b) < 0; });
    SortedValid = true;
  }
  return SortedRecords;
}
