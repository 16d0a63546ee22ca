#pragma once
// The two kinds of string list the crawl keeps.
//  - TStringList: plain, keeps order and duplicates.
//  - TSortedStringList: ordered set that compares whole entries through the
//    upper-case table (letter case ignored, then byte value), so '!' sorts before
//    digits and digits before letters; adding an entry it holds already changes nothing.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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

class TSortedStringList {
 public:
  using const_iterator = std::set<std::string, TCaseInsensitiveLess>::const_iterator;

  TSortedStringList() = default;
  // A copy indexes its own entries; a move keeps the nodes the index points to.
  TSortedStringList(const TSortedStringList& other);
  TSortedStringList& operator=(const TSortedStringList& other);
  TSortedStringList(TSortedStringList&&) noexcept = default;
  TSortedStringList& operator=(TSortedStringList&&) noexcept = default;

  // True when the entry was new and has been added.
  bool Add(std::string entry);
  bool Contains(std::string_view entry) const;
  bool Remove(std::string_view entry);
  // The entry that sorts first; the list must not be empty.
  const std::string& First() const;
  void RemoveFirst();
  void Clear();
  bool Empty() const { return Items.empty(); }
  std::size_t Count() const { return Items.size(); }
  const_iterator begin() const { return Items.begin(); }
  const_iterator end() const { return Items.end(); }

 private:
  std::set<std::string, TCaseInsensitiveLess> Items;
  // Views of the entries in Items (set nodes never move), so that lookups and
  // duplicate checks cost one hash instead of a walk down the tree.
  std::unordered_set<std::string_view, TCaseInsensitiveHash, TCaseInsensitiveEqual> Index;
};

// Splits text into lines at CR, LF or CR LF; a line break at the very end gives no extra line.
TStringList SplitLines(std::string_view text);
// Each line followed by CR LF, the last one included.
std::string JoinLines(const TStringList& lines);
// The text with each line break (CR LF, CR or LF) written as lineBreak; no break is added
// or dropped.
std::string ConvertLineBreaks(std::string_view text, std::string_view lineBreak);
