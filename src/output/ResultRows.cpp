/*
 * Stores result rows as packed byte records and sorts them by moving pointers. push_back writes a
 * record into the arena, and the readers decode it again through ReadRecord, so the two must agree
 * on the layout byte for byte. Records holds the order of the rows and may point into another
 * list's arena after BorrowRows. SortRows builds folded keys from the records, sorts row indexes
 * by them and then rebuilds Records.
 */
#include "output/ResultRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "text/AsciiText.h"

namespace {

// A record: title length and URL length (4 bytes each), 1 when a date follows, the date
// (8 bytes) when it does, the title's bytes, the URL's bytes.
struct TRecordHead {
  std::uint32_t TitleSize;
  std::uint32_t UrlSize;
  bool HasDate;
  std::int64_t Date;
  const char* Text;  // the title's first byte
};
constexpr std::size_t SizesBytes = 2 * sizeof(std::uint32_t);

// Numbers are copied out with memcpy because the date sits at offset 9 and a record may start at
// an unaligned address. Date stays 0 when HasDate is false.
TRecordHead ReadRecord(const char* record) {
  TRecordHead head{};
  std::memcpy(&head.TitleSize, record, sizeof head.TitleSize);
  std::memcpy(&head.UrlSize, record + sizeof head.TitleSize, sizeof head.UrlSize);
  head.HasDate = record[SizesBytes] != 0;
  head.Text = record + SizesBytes + 1;
  if (head.HasDate) {
    std::memcpy(&head.Date, head.Text, sizeof head.Date);
    head.Text += sizeof head.Date;
  }
  return head;
}

// Checks that a length fits its 4-byte field; push_back calls it for both texts before allocating,
// so a row that is too long leaves the list unchanged.
std::uint32_t SizeField(std::size_t size) {
  if (size > UINT32_MAX) throw std::length_error("result row too long");
  return static_cast<std::uint32_t>(size);
}

}  // namespace

TResultRows::TResultRows(std::initializer_list<TResultRow> rows) {
  Records.reserve(rows.size());
  for (const TResultRow& row : rows) push_back(row);
}

// Goes through push_back row by row, so borrowed rows are copied into this list's own arena and
// the new list no longer depends on their source.
TResultRows::TResultRows(const_iterator first, const_iterator last) {
  Records.reserve(static_cast<std::size_t>(last - first));
  for (; first != last; ++first) push_back(*first);
}

TResultRows::TResultRows(const TResultRows& other) : TResultRows(other.begin(), other.end()) {}

TResultRows& TResultRows::operator=(const TResultRows& other) {
  if (this != &other) {
    // The copy is complete before anything here is replaced: if it throws, this list keeps its
    // rows, and other may even be a view borrowing them.
    TResultRows copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// The arena's chunks move with their bytes, so the record pointers stay valid.
TResultRows::TResultRows(TResultRows&& other) noexcept
    : Arena(std::move(other.Arena)), Records(std::move(other.Records)) {
  other.Records.clear();
}

TResultRows& TResultRows::operator=(TResultRows&& other) noexcept {
  if (this != &other) {
    Arena = std::move(other.Arena);
    Records = std::move(other.Records);
    other.Records.clear();
  }
  return *this;
}

void TResultRows::push_back(const TResultRow& row) {
  const std::uint32_t titleSize = SizeField(row.Title.size());
  const std::uint32_t urlSize = SizeField(row.Url.size());
  const std::size_t dateBytes = row.LastModified ? sizeof(std::int64_t) : 0;
  // A 4-byte title and a 20-byte URL take 8 + 1 + 8 + 4 + 20 = 41 bytes with a date, 33 without.
  char* record = Arena.Allocate(SizesBytes + 1 + dateBytes + row.Title.size() + row.Url.size());
  std::memcpy(record, &titleSize, sizeof titleSize);
  std::memcpy(record + sizeof titleSize, &urlSize, sizeof urlSize);
  char* out = record + SizesBytes;
  *out++ = row.LastModified ? 1 : 0;
  if (row.LastModified) {
    const std::int64_t date = *row.LastModified;
    std::memcpy(out, &date, sizeof date);
    out += sizeof date;
  }
  if (titleSize != 0) std::memcpy(out, row.Title.data(), titleSize);
  if (urlSize != 0) std::memcpy(out + titleSize, row.Url.data(), urlSize);
  Records.push_back(record);
}

// Copies pointers only. With 5 rows in source and from = 3, rows 3 and 4 are appended; from at or
// past the end appends nothing.
void TResultRows::BorrowRows(const TResultRows& source, std::size_t from) {
  if (from >= source.Records.size()) return;
  Records.insert(Records.end(), source.Records.begin() + static_cast<std::ptrdiff_t>(from), source.Records.end());
}

void TResultRows::clear() {
  // Swapping with an empty vector gives back the pointer array's memory, which Records.clear()
  // would keep.
  std::vector<const char*>().swap(Records);
  Arena.Clear();
}

TResultRow TResultRows::RowOf(const char* record) {
  const TRecordHead head = ReadRecord(record);
  TResultRow row{std::string(head.Text, head.TitleSize), std::string(head.Text + head.TitleSize, head.UrlSize)};
  if (head.HasDate) row.LastModified = head.Date;
  return row;
}

TResultRow TResultRows::const_iterator::operator*() const { return RowOf(*Position); }

// The view points into the record itself, so it outlives a sort but not the clearing or
// destruction of the list that owns the record.
std::string_view TResultRows::Title(std::size_t i) const {
  const TRecordHead head = ReadRecord(Records[i]);
  return {head.Text, head.TitleSize};
}

std::string_view TResultRows::Url(std::size_t i) const {
  const TRecordHead head = ReadRecord(Records[i]);
  return {head.Text + head.TitleSize, head.UrlSize};
}

std::optional<std::int64_t> TResultRows::LastModified(std::size_t i) const {
  const TRecordHead head = ReadRecord(Records[i]);
  if (!head.HasDate) return std::nullopt;
  return head.Date;
}

// Only the small ASCII letters fold (to capitals); every other byte keeps its unsigned value.
int CompareRowText(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(ToUpperAscii(a[i]));
    const auto y = static_cast<unsigned char>(ToUpperAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void SortRows(TResultRows& rows, TSortOrder order) {
  if (order == TSortOrder::None) return;
  // The keys are folded once into one buffer; folded keys in plain byte order (unsigned bytes,
  // a prefix first) give the order of CompareRowText. The bytes all keys share are skipped,
  // and the next eight are packed into a number, so most compares touch no key bytes at all.
  // Always ascending; rows with equal keys keep their relative order.
  const auto keyOf = [&rows, order](std::size_t i) { return order == TSortOrder::Title ? rows.Title(i) : rows.Url(i); };
  std::size_t total = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) total += keyOf(i).size();
  std::string folded;
  folded.reserve(total);
  std::vector<std::size_t> starts;
  starts.reserve(rows.size() + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    starts.push_back(folded.size());
    for (const char c : keyOf(i)) folded.push_back(ToUpperAscii(c));
  }
  // One more start than there are rows, so that key(i) can take starts[i + 1] as the end of the
  // last key too.
  starts.push_back(folded.size());
  const auto key = [&](std::size_t i) {
    return std::string_view(folded).substr(starts[i], starts[i + 1] - starts[i]);
  };

  std::size_t shared = rows.empty() ? 0 : key(0).size();
  for (std::size_t i = 1; i < rows.size() && shared > 0; ++i) {
    const std::string_view a = key(0), b = key(i);
    const std::size_t limit = std::min(shared, b.size());
    shared = static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + limit, b.begin()).first - a.begin());
  }

  struct TSortItem {
    std::uint64_t Head;  // the eight bytes after the shared ones, big-endian, zero-padded
    std::size_t Index;
  };
  std::vector<TSortItem> items(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view rest = key(i).substr(shared);
    // The first byte ends up highest, so comparing numbers compares the bytes in order: "AB" gives
    // 0x4142000000000000, below "ABC" with 0x4142430000000000. Shifting in zeros for missing bytes
    // puts a prefix first.
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < 8; ++k)
      head = (head << 8) | (k < rest.size() ? static_cast<unsigned char>(rest[k]) : 0u);
    items[i] = {head, i};
  }
  std::stable_sort(items.begin(), items.end(), [&](const TSortItem& x, const TSortItem& y) {
    if (x.Head != y.Head) return x.Head < y.Head;
    // Reached when the heads tie: the keys agree over eight bytes, or a real zero byte looks like
    // padding. The full comparison settles both, and string_view compares chars as unsigned bytes.
    return key(x.Index).substr(shared) < key(y.Index).substr(shared);
  });

  // A second vector is needed because each Index refers to the old order, which overwriting in
  // place would destroy. The records themselves stay put, so sorting a borrowed view leaves its
  // source as it was.
  std::vector<const char*> sorted;
  sorted.reserve(rows.size());
  for (const TSortItem& item : items) sorted.push_back(rows.Records[item.Index]);
  rows.Records = std::move(sorted);
}
