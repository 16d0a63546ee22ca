#include "text/StringLists.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "text/CharTables.h"

int CompareNoCase(std::string_view a, std::string_view b) noexcept {
  const unsigned char* upper = CharTables().UpperTable.data();
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  // Entries of the crawl lists share long prefixes ("http://host/..."): skip equal
  // 8-byte blocks before comparing byte by byte.
  while (i + 8 <= n) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
    i += 8;
  }
  for (; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    const unsigned char ux = upper[x];
    const unsigned char uy = upper[y];
    if (ux != uy) return ux < uy ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool TCaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const noexcept {
  return CompareNoCase(a, b) < 0;
}

namespace {

constexpr std::uint64_t HighBits = 0x8080808080808080ull;
constexpr std::uint64_t EachByte = 0x0101010101010101ull;

// The upper-case form of eight bytes at once, as the upper-case table gives it: ASCII
// letters in one step, a word with any byte from 0x80 on byte by byte.
std::uint64_t UpperWord(std::uint64_t word, const unsigned char* upper) noexcept {
  if ((word & HighBits) == 0) {
    // High bit of each byte: set where the byte is at least 'a', and where it is above 'z'.
    const std::uint64_t fromA = word + EachByte * (0x80 - 'a');
    const std::uint64_t aboveZ = word + EachByte * (0x80 - 'z' - 1);
    const std::uint64_t lower = (fromA ^ aboveZ) & HighBits;
    return word ^ (lower >> 2);  // 'a' - 'A' is 0x20
  }
  unsigned char bytes[8];
  std::memcpy(bytes, &word, 8);
  for (unsigned char& b : bytes) b = upper[b];
  std::memcpy(&word, bytes, 8);
  return word;
}

// The last 1 to 7 bytes of a text of size bytes that ends at end, packed into one word
// with loads that never leave the text (a byte-wise copy would stall on the stack).
std::uint64_t TailWord(const char* end, std::size_t left, std::size_t size) noexcept {
  std::uint64_t word;
  if (size >= 8) {
    std::memcpy(&word, end - 8, 8);
    return word >> (8 * (8 - left));  // the bytes already hashed drop out
  }
  const auto byte = [end, left](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(end[i - left])}; };
  if (left >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, end - left, 4);
    std::memcpy(&high, end - 4, 4);
    return low | std::uint64_t{high} << (8 * (left - 4));
  }
  return byte(0) | byte(left / 2) << (8 * (left / 2)) | byte(left - 1) << (8 * (left - 1));
}

std::uint64_t MixWord(std::uint64_t hash, std::uint64_t word) noexcept {
  return ((hash << 5 | hash >> 59) ^ word) * 0x9E3779B97F4A7C15ull;
}

}  // namespace

std::size_t TCaseInsensitiveHash::operator()(std::string_view text) const noexcept {
  // Eight bytes at a time over the upper-case forms, so that case variants hash alike;
  // the length starts the hash, so a text and the text with NUL bytes added differ.
  const unsigned char* upper = CharTables().UpperTable.data();
  const char* p = text.data();
  std::size_t left = text.size();
  std::uint64_t hash = text.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    hash = MixWord(hash, UpperWord(word, upper));
  }
  if (left != 0) hash = MixWord(hash, UpperWord(TailWord(p + left, left, text.size()), upper));
  // The final mix of MurmurHash3: every input bit reaches the low bits the index uses.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB93FE53D4A63ull;
  hash ^= hash >> 33;
  return static_cast<std::size_t>(hash);
}

bool TCaseInsensitiveEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

namespace {

constexpr std::uint32_t RemovedBit = 0x80000000u;
constexpr std::size_t RecordHeader = sizeof(std::uint32_t);
// Removed records are copied away only when they are this many bytes and more than half the live ones.
constexpr std::size_t CompactAtRemovedBytes = 64 * 1024;

static_assert(sizeof(std::uintptr_t) == 8, "the index keeps a hash tag above 48-bit addresses");
constexpr std::uintptr_t AddressMask = (std::uintptr_t{1} << 48) - 1;
constexpr std::uintptr_t TagMask = ~AddressMask;

const char TombstoneByte = 0;
const std::uintptr_t Tombstone = reinterpret_cast<std::uintptr_t>(&TombstoneByte);

bool IsRecord(std::uintptr_t slot) { return slot != 0 && slot != Tombstone; }
const char* RecordOf(std::uintptr_t slot) { return reinterpret_cast<const char*>(slot & AddressMask); }
// The slot of record, whose text has this hash.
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

struct TRecordGreater {
  bool operator()(const char* a, const char* b) const noexcept;
};

}  // namespace

std::string_view TSortedStringList::TextOf(TRecord record) noexcept {
  return {record + RecordHeader, HeaderOf(record) & ~RemovedBit};
}

bool TRecordGreater::operator()(const char* a, const char* b) const noexcept {
  const std::uint32_t ha = HeaderOf(a) & ~RemovedBit;
  const std::uint32_t hb = HeaderOf(b) & ~RemovedBit;
  return CompareNoCase({a + RecordHeader, ha}, {b + RecordHeader, hb}) > 0;
}

std::string TSortedStringList::const_iterator::operator*() const { return std::string(TextOf(*Position)); }

TSortedStringList::TSortedStringList(const TSortedStringList& other) {
  for (const TSlot slot : other.Index)
    if (IsRecord(slot)) Add(TextOf(RecordOf(slot)));
}

TSortedStringList& TSortedStringList::operator=(const TSortedStringList& other) {
  if (this != &other) {
    TSortedStringList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TSortedStringList::TSortedStringList(TSortedStringList&& other) noexcept { TakeOver(other); }

TSortedStringList& TSortedStringList::operator=(TSortedStringList&& other) noexcept {
  if (this != &other) {
    Clear();
    TakeOver(other);
  }
  return *this;
}

// The chunks move with their bytes, so every record pointer stays valid.
void TSortedStringList::TakeOver(TSortedStringList& other) noexcept {
  Arena = std::move(other.Arena);
  Index = std::move(other.Index);
  Heap = std::move(other.Heap);
  Sorted = std::move(other.Sorted);
  Live = std::exchange(other.Live, 0);
  LiveBytes = std::exchange(other.LiveBytes, 0);
  RemovedBytes = std::exchange(other.RemovedBytes, 0);
  Tombstones = std::exchange(other.Tombstones, 0);
  HeapBuilt = std::exchange(other.HeapBuilt, false);
  SortedValid = std::exchange(other.SortedValid, false);
  other.Clear();
}

TSortedStringList::TRecord TSortedStringList::Store(std::string_view entry) {
  if (entry.size() >= RemovedBit) throw std::length_error("list entry too long");
  const std::size_t need = RecordHeader + entry.size();
  char* record = IndexableRecord(Arena.Allocate(need));
  const auto header = static_cast<std::uint32_t>(entry.size());
  std::memcpy(record, &header, sizeof header);
  if (!entry.empty()) std::memcpy(record + RecordHeader, entry.data(), entry.size());
  LiveBytes += need;
  return record;
}

// Ends the entry in the index slot: the slot becomes a tombstone, the record is marked removed
// (the heap may still hold it), and the storage is compacted when that is worth it.
void TSortedStringList::RemoveAt(std::size_t slot) {
  const TRecord record = RecordOf(Index[slot]);
  Index[slot] = Tombstone;
  ++Tombstones;
  const std::uint32_t header = HeaderOf(record) | RemovedBit;
  std::memcpy(const_cast<char*>(record), &header, sizeof header);
  const std::size_t bytes = RecordHeader + (header & ~RemovedBit);
  LiveBytes -= bytes;
  RemovedBytes += bytes;
  --Live;
  DropRemovedAtTop();
  SortedValid = false;
  Sorted = {};
  CompactIfWorthIt();
}

std::size_t TSortedStringList::FindSlot(std::string_view text, std::size_t hash) const {
  const std::size_t mask = Index.size() - 1;
  const TSlot tag = static_cast<TSlot>(hash) & TagMask;
  std::size_t freeSlot = Index.size();
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const TSlot entry = Index[slot];
    if (entry == 0) return freeSlot != Index.size() ? freeSlot : slot;
    if (entry == Tombstone) {
      if (freeSlot == Index.size()) freeSlot = slot;
    } else if ((entry & TagMask) == tag) {
      const TRecord record = RecordOf(entry);
      if ((HeaderOf(record) & ~RemovedBit) == text.size() && CompareNoCase(TextOf(record), text) == 0) return slot;
    }
  }
}

void TSortedStringList::RebuildIndex(std::size_t capacity) {
  std::vector<TSlot> old(capacity, 0);
  old.swap(Index);
  Tombstones = 0;
  const std::size_t mask = capacity - 1;
  for (const TSlot entry : old) {
    if (!IsRecord(entry)) continue;
    std::size_t slot = TCaseInsensitiveHash{}(TextOf(RecordOf(entry))) & mask;
    while (Index[slot] != 0) slot = (slot + 1) & mask;
    Index[slot] = entry;
  }
}

// Keeps the index at most three quarters full (tombstones count), at least 16 slots.
void TSortedStringList::GrowIndex() {
  const std::size_t capacity = Index.size();
  if ((Live + Tombstones + 1) * 4 <= capacity * 3) return;
  RebuildIndex(capacity == 0 ? 16 : (Live + 1) * 2 > capacity ? capacity * 2 : capacity);
}

bool TSortedStringList::Add(std::string_view entry) {
  GrowIndex();
  const std::size_t hash = TCaseInsensitiveHash{}(entry);
  const std::size_t slot = FindSlot(entry, hash);
  if (IsRecord(Index[slot])) return false;
  if (Index[slot] == Tombstone) --Tombstones;
  const TRecord record = Store(entry);
  Index[slot] = SlotOf(record, hash);
  ++Live;
  if (HeapBuilt) {
    Heap.push_back(record);
    std::push_heap(Heap.begin(), Heap.end(), TRecordGreater{});
  }
  SortedValid = false;
  Sorted = {};
  return true;
}

bool TSortedStringList::Contains(std::string_view entry) const {
  if (Live == 0) return false;
  return IsRecord(Index[FindSlot(entry, TCaseInsensitiveHash{}(entry))]);
}

bool TSortedStringList::Remove(std::string_view entry) {
  if (Live == 0) return false;
  const std::size_t slot = FindSlot(entry, TCaseInsensitiveHash{}(entry));
  if (!IsRecord(Index[slot])) return false;
  RemoveAt(slot);
  return true;
}

void TSortedStringList::EnsureHeap() const {
  if (HeapBuilt) return;
  Heap.clear();
  Heap.reserve(Live);
  for (const TSlot slot : Index)
    if (IsRecord(slot)) Heap.push_back(RecordOf(slot));
  std::make_heap(Heap.begin(), Heap.end(), TRecordGreater{});
  HeapBuilt = true;
}

// Removed entries stay in the heap until they reach its top; the top is always live.
void TSortedStringList::DropRemovedAtTop() const {
  if (!HeapBuilt) return;
  while (!Heap.empty() && (HeaderOf(Heap.front()) & RemovedBit) != 0) {
    std::pop_heap(Heap.begin(), Heap.end(), TRecordGreater{});
    Heap.pop_back();
  }
}

std::string TSortedStringList::First() const {
  EnsureHeap();
  return std::string(TextOf(Heap.front()));
}

void TSortedStringList::RemoveFirst() {
  if (Live == 0) return;
  EnsureHeap();
  const TRecord record = Heap.front();
  std::pop_heap(Heap.begin(), Heap.end(), TRecordGreater{});
  Heap.pop_back();
  const std::string_view text = TextOf(record);
  RemoveAt(FindSlot(text, TCaseInsensitiveHash{}(text)));
}

// Copies the live records into a fresh arena; the index keeps its slots (the texts are the
// same) and the heap is made again without the removed records.
void TSortedStringList::CompactIfWorthIt() {
  if (RemovedBytes < CompactAtRemovedBytes || RemovedBytes * 2 <= LiveBytes) return;
  TByteArena fresh;
  fresh.Reserve(LiveBytes);
  for (TSlot& slot : Index) {
    if (!IsRecord(slot)) continue;
    const TRecord record = RecordOf(slot);
    const std::size_t bytes = RecordHeader + TextOf(record).size();
    char* copy = IndexableRecord(fresh.Allocate(bytes));
    std::memcpy(copy, record, bytes);
    slot = reinterpret_cast<TSlot>(copy) | (slot & TagMask);  // the same text: the same tag
  }
  Arena = std::move(fresh);
  // A queue that has shrunk gives back its index too (and loses its tombstones).
  if (Index.size() > 16 && Live * 4 < Index.size()) {
    std::size_t capacity = 16;
    while (capacity < Live * 2) capacity *= 2;
    RebuildIndex(capacity);
  }
  RemovedBytes = 0;
  if (HeapBuilt) {
    HeapBuilt = false;
    Heap = {};
    EnsureHeap();
  }
}

void TSortedStringList::Clear() {
  Arena.Clear();
  Index = {};
  Heap = {};
  Sorted = {};
  Live = LiveBytes = RemovedBytes = Tombstones = 0;
  HeapBuilt = SortedValid = false;
}

TSortedStringList::const_iterator TSortedStringList::begin() const {
  if (!SortedValid) {
    Sorted.clear();
    Sorted.reserve(Live);
    for (const TSlot slot : Index)
      if (IsRecord(slot)) Sorted.push_back(RecordOf(slot));
    std::sort(Sorted.begin(), Sorted.end(),
              [](TRecord a, TRecord b) { return CompareNoCase(TextOf(a), TextOf(b)) < 0; });
    SortedValid = true;
  }
  return const_iterator(Sorted.data());
}

TSortedStringList::const_iterator TSortedStringList::end() const {
  begin();
  return const_iterator(Sorted.data() + Sorted.size());
}

TStringList SplitLines(std::string_view text) {
  TStringList lines;
  std::size_t begin = 0;
  const std::size_t n = text.size();
  while (begin < n) {
    std::size_t end = begin;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    lines.emplace_back(text.substr(begin, end - begin));
    if (end == n) break;
    // CR LF is one break; a lone CR or LF is one too.
    begin = (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ? end + 2 : end + 1;
  }
  return lines;
}

std::string JoinLines(const TStringList& lines) {
  std::size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 2;
  std::string text;
  text.reserve(total);
  for (const std::string& line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

std::string ConvertLineBreaks(std::string_view text, std::string_view lineBreak) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out.append(lineBreak);
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}
