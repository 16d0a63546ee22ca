#pragma once
// The two kinds of string list the crawl keeps.
//  - TStringList: plain, keeps order and duplicates.
//  - TSortedStringList: ordered set that compares whole entries through the
//    upper-case table (letter case ignored, then byte value), so '!' sorts before
//    digits and digits before letters; adding an entry it holds already changes nothing.
//    Made to compare exactly, it keeps entries that differ only in letter case apart.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/RecordSet.h"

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

// An ordered set of strings (RecordSet.h: the order, the storage and its memory). Letter
// case is ignored unless the list is made to compare exactly.
//
// Threads: Contains, Count and Empty only read, so several threads may call them at once while
// no thread changes the list. First() and begin() are const but build the heap and the sorted
// snapshot on first use (mutable members of the set): they need the list to themselves, as
// every change does. Code that several threads run over one list takes it as a
// TSortedStringLookup.
inline std::string TextOfRecord(const TRecordSet& set, TRecordSet::TRecord record) {
  return std::string(set.TextOf(record));
}

class TSortedStringList {
 public:
  using const_iterator = TRecordIterator<std::string, TextOfRecord>;

  explicit TSortedStringList(TLetterCase letterCase = TLetterCase::Ignored) : Set(false, letterCase) {}

  // True when the entry was new and has been added.
  bool Add(std::string_view entry) { return Set.Add(0, entry); }
  bool Contains(std::string_view entry) const { return Set.Contains(0, entry); }
  bool Remove(std::string_view entry) { return Set.Remove(0, entry); }
  // The entry that sorts first; the list must not be empty.
  std::string First() const { return std::string(Set.TextOf(Set.First())); }
  void RemoveFirst() { Set.RemoveFirst(); }
  void Clear() { Set.Clear(); }
  // Empties the list; from now on its entries compare as letterCase says.
  void Reset(TLetterCase letterCase) { Set.Reset(letterCase); }
  TLetterCase LetterCase() const { return Set.LetterCase(); }
  bool Empty() const { return Set.Empty(); }
  std::size_t Count() const { return Set.Count(); }
  // In sorted order over a snapshot taken by begin(); any change to the list ends the
  // iterators. Each entry is handed out as a string of its own.
  const_iterator begin() const { return const_iterator::Begin(Set); }
  const_iterator end() const { return const_iterator::End(Set); }

 private:
  TRecordSet Set;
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
