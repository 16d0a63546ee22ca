#include "text/StringLists.h"

#include <cstdint>
#include <cstring>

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

std::size_t TCaseInsensitiveHash::operator()(std::string_view text) const noexcept {
  // FNV-1a over the upper-case forms, so that case variants hash alike.
  const unsigned char* upper = CharTables().UpperTable.data();
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= upper[static_cast<unsigned char>(c)];
    hash *= 1099511628211ull;
  }
  return static_cast<std::size_t>(hash ^ (hash >> 32));
}

bool TCaseInsensitiveEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

TSortedStringList::TSortedStringList(const TSortedStringList& other) : Items(other.Items) {
  Index.reserve(Items.size());
  for (const std::string& entry : Items) Index.insert(std::string_view(entry));
}

TSortedStringList& TSortedStringList::operator=(const TSortedStringList& other) {
  if (this != &other) {
    TSortedStringList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

bool TSortedStringList::Add(std::string entry) {
  if (Index.find(entry) != Index.end()) return false;
  const auto inserted = Items.insert(std::move(entry));
  Index.insert(std::string_view(*inserted.first));
  return true;
}

bool TSortedStringList::Contains(std::string_view entry) const { return Index.find(entry) != Index.end(); }

bool TSortedStringList::Remove(std::string_view entry) {
  const auto it = Items.find(entry);
  if (it == Items.end()) return false;
  Index.erase(std::string_view(*it));
  Items.erase(it);
  return true;
}

const std::string& TSortedStringList::First() const { return *Items.begin(); }

void TSortedStringList::RemoveFirst() {
  if (Items.empty()) return;
  Index.erase(std::string_view(*Items.begin()));
  Items.erase(Items.begin());
}

void TSortedStringList::Clear() {
  Index.clear();
  Items.clear();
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
