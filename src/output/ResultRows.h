#pragma once
// Result rows {title, url, date} in arrival order and their sort order.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/ByteArena.h"

// The order a results list is shown and saved in: as the rows arrived, or ascending by
// title or by URL.
enum class TSortOrder { None, Title, Url };

struct TResultRow {
  std::string Title;
  std::string Url;
  // The page's Last-Modified date, seconds since 1970 in UTC; none when it sent no valid one.
  std::optional<std::int64_t> LastModified{};
};

// The rows of a crawl in arrival order. A million of them must fit in little memory, so each
// row is one record (lengths, date, title and URL bytes) in an arena, and the list holds a
// pointer per row. Reading a row hands out a TResultRow of its own; Title(i) and Url(i) read
// without a copy. Sorting reorders the pointers only.
// A list may also show rows of another list without copying them (BorrowRows): it then holds
// pointers to that list's records, so it must be emptied before that list is cleared or
// destroyed. A front end sorts such a view and leaves the crawl's own rows as they arrived.
class TResultRows {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = TResultRow;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TResultRow;
    const_iterator() = default;
    TResultRow operator*() const;
    const_iterator& operator++() {
      ++Position;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++Position;
      return before;
    }
    const_iterator& operator--() {
      --Position;
      return *this;
    }
    const_iterator& operator+=(difference_type n) {
      Position += n;
      return *this;
    }
    const_iterator operator+(difference_type n) const { return const_iterator(Position + n); }
    const_iterator operator-(difference_type n) const { return const_iterator(Position - n); }
    difference_type operator-(const const_iterator& other) const { return Position - other.Position; }
    TResultRow operator[](difference_type n) const { return *(*this + n); }
    bool operator==(const const_iterator& other) const { return Position == other.Position; }
    bool operator!=(const const_iterator& other) const { return Position != other.Position; }
    bool operator<(const const_iterator& other) const { return Position < other.Position; }

   private:
    friend class TResultRows;
    explicit const_iterator(const char* const* position) : Position(position) {}
    const char* const* Position = nullptr;
  };

  TResultRows() = default;
  TResultRows(std::initializer_list<TResultRow> rows);
  TResultRows(const_iterator first, const_iterator last);
  TResultRows(const TResultRows& other);
  TResultRows& operator=(const TResultRows& other);
  TResultRows(TResultRows&& other) noexcept;
  TResultRows& operator=(TResultRows&& other) noexcept;
  ~TResultRows() = default;

  void push_back(const TResultRow& row);
  template <class... TArgs>
  void emplace_back(TArgs&&... args) {
    push_back(TResultRow{std::forward<TArgs>(args)...});
  }
  TResultRow operator[](std::size_t i) const { return RowOf(Records[i]); }
  TResultRow front() const { return RowOf(Records.front()); }
  TResultRow back() const { return RowOf(Records.back()); }
  std::string_view Title(std::size_t i) const;
  std::string_view Url(std::size_t i) const;
  std::optional<std::int64_t> LastModified(std::size_t i) const;
  std::size_t size() const { return Records.size(); }
  bool empty() const { return Records.empty(); }
  void reserve(std::size_t rows) { Records.reserve(rows); }
  void clear();
  // Appends the rows of source from row `from` on, borrowed (see above).
  void BorrowRows(const TResultRows& source, std::size_t from = 0);
  const_iterator begin() const { return const_iterator(Records.data()); }
  const_iterator end() const { return const_iterator(Records.data() + Records.size()); }

 private:
  friend void SortRows(TResultRows& rows, TSortOrder order);
  static TResultRow RowOf(const char* record);
  TByteArena Arena;
  std::vector<const char*> Records;
};

// The order of the results list's sort: two titles or two URLs compared byte by byte, small
// ASCII letters folded to capitals, a prefix first.
int CompareRowText(std::string_view a, std::string_view b);
// Ascending and stable sort by title or URL (rows with equal keys keep their order); None
// leaves the rows as they are. The one sort of both front ends.
void SortRows(TResultRows& rows, TSortOrder order);
