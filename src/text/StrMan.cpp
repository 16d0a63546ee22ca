/*
 * Byte-string searching, cutting, splitting and replacing, built on a few file-local helpers. The
 * public methods speak in 1-based positions with 0 for "not found"; the helpers work on 0-based
 * indexes with NotFound, and SearchFrom and ToPosition convert between the two. The forward
 * finders go through FindPosition to an exact or a case-ignoring search, ReplaceAll calls that
 * same search directly on indexes, and FindLast scans backwards by itself. The cutting methods are
 * a find followed by a substr. Case rules come from the shared character tables, and no call
 * leaves state behind for the next.
 */
#include "text/StrMan.h"

#include <algorithm>
#include <climits>
#include <cstring>

const TStringManager StringManager;

namespace {

constexpr std::size_t NotFound = std::string_view::npos;

// Plain char may be signed, so a byte from 0x80 on could become a negative table index; each table
// or set lookup here goes through this cast.
inline unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// 0-based index to a 1-based position (0 stays "not found").
inline int ToPosition(std::size_t index) {
  // The index is capped before the cast, so a hit too far along for an int gives INT_MAX instead
  // of a negative number.
  return index == NotFound ? 0 : static_cast<int>(std::min<std::size_t>(index + 1, INT_MAX));
}

// First byte index at or after `from` where the needle fits; NotFound when none.
// Both searches assume a non-empty needle.
std::size_t ExactIndex(std::string_view needle, std::string_view text, std::size_t from) {
  // The first test must come first: with from beyond the end, the unsigned subtraction would wrap
  // to a huge length.
  if (from > text.size() || text.size() - from < needle.size()) return NotFound;
  const void* hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return hit == nullptr ? NotFound : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// Compares the needle's bytes from 1 on with the text at `at` through the upper-case table.
inline bool TailMatchesNoCase(std::string_view needle, const char* at, const unsigned char* upper) {
  // Byte 0 is skipped because the caller's memchr has already matched it. The caller also
  // guarantees that the whole needle fits at this place.
  for (std::size_t k = 1; k < needle.size(); ++k) {
    const unsigned char a = Byte(needle[k]);
    const unsigned char b = Byte(at[k]);
    if (a != b && upper[a] != upper[b]) return false;
  }
  return true;
}

// Keeps two cursors, the next upper-case and the next lower-case hit of the needle's first byte,
// and tests the nearer one. Needle "ab" in "xAcaB": the cursors stand at 1 and 3; index 1 fails on
// 'c', the upper cursor runs out, and index 3 matches through 'B'.
std::size_t NoCaseIndex(std::string_view needle, std::string_view text, std::size_t from) {
  if (from > text.size() || text.size() - from < needle.size()) return NotFound;
  const TCharTables& tables = CharTables();
  const unsigned char* upper = tables.UpperTable.data();
  // The first needle byte can only match its upper-case form or that form's lower case;
  // memchr finds both quickly, and only those candidates are compared further.
  const unsigned char firstUpper = upper[Byte(needle[0])];
  const unsigned char firstLower = tables.LowerTable[firstUpper];
  // Without a distinct lower form that maps back to the same upper form, a second cursor would be
  // of no use, so it stays at NotFound for the whole search.
  const bool twoForms = firstLower != firstUpper && upper[firstLower] == firstUpper;
  const char* base = text.data();
  const std::size_t lastStart = text.size() - needle.size();  // last index where the needle fits
  // Scanning stops after the last index where the needle fits, which keeps the tail comparison
  // inside the text.
  const std::size_t scanEnd = lastStart + 1;

  auto nextOf = [&](unsigned char c, std::size_t i) -> std::size_t {
    if (i >= scanEnd) return NotFound;
    const void* hit = std::memchr(base + i, c, scanEnd - i);
    return hit == nullptr ? NotFound : static_cast<std::size_t>(static_cast<const char*>(hit) - base);
  };

  std::size_t nextUpper = nextOf(firstUpper, from);
  std::size_t nextLower = twoForms ? nextOf(firstLower, from) : NotFound;
  for (;;) {
    // NotFound is the largest size_t, so min gives it only when both cursors have run out.
    const std::size_t candidate = std::min(nextUpper, nextLower);
    if (candidate == NotFound) return NotFound;
    if (TailMatchesNoCase(needle, base + candidate, upper)) return candidate;
    // Only the cursor that supplied the failed candidate moves on; the other still points at a
    // valid later hit and needs no rescan.
    if (nextUpper == candidate) nextUpper = nextOf(firstUpper, candidate + 1);
    if (nextLower == candidate) nextLower = nextOf(firstLower, candidate + 1);
  }
}

inline std::size_t FindIndex(std::string_view needle, std::string_view text, std::size_t from, bool ignoreCase) {
  return ignoreCase ? NoCaseIndex(needle, text, from) : ExactIndex(needle, text, from);
}

// A start below 1 counts as 1; gives the 0-based index to search from, or NotFound
// when the needle is empty or the text is shorter than the start.
std::size_t SearchFrom(std::string_view needle, std::string_view text, int start) {
  // An empty needle has to stop here, since the case-ignoring search reads needle[0].
  if (needle.empty()) return NotFound;
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (text.size() <= from) return NotFound;
  return from;
}

int FindPosition(std::string_view needle, std::string_view text, int start, bool ignoreCase) {
  const std::size_t from = SearchFrom(needle, text, start);
  if (from == NotFound) return 0;
  return ToPosition(FindIndex(needle, text, from, ignoreCase));
}

// Skips a run of delimiters, then takes the run of other bytes, so no empty items arise: "a,,b,"
// split at commas gives "a" and "b". Items are views into the text, and the add callbacks turn
// them into strings.
template <typename TList, typename TAdd>
void SplitInto(std::string_view text, const TCharSet& set, TList& list, TAdd add) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && set[Byte(text[i])]) ++i;
    const std::size_t begin = i;
    while (i < n && !set[Byte(text[i])]) ++i;
    if (i > begin) add(list, text.substr(begin, i - begin));
  }
}

// The unsigned comparison keeps bytes from 0x80 on from counting as blanks where char is signed.
inline bool IsBlank(char c) { return Byte(c) <= 32; }

}  // namespace

int TStringManager::FindText(std::string_view needle, std::string_view text, bool ignoreCase, int start) const {
  return FindPosition(needle, text, start, ignoreCase);
}

int TStringManager::FindExact(std::string_view needle, std::string_view text, int start) const {
  return FindPosition(needle, text, start, false);
}

int TStringManager::FindNoCase(std::string_view needle, std::string_view text, int start) const {
  return FindPosition(needle, text, start, true);
}

// Jumps backwards between hits of the needle's first byte and compares the whole needle at each.
// For "ab" in "abcab", limit 4 gives position 4, while limit 3 starts at index 2 and gives
// position 1.
int TStringManager::FindLast(std::string_view needle, std::string_view text, int limit) const {
  if (needle.empty() || needle.size() > text.size()) return 0;
  const std::size_t lastFit = text.size() - needle.size();  // 0-based
  // Never a candidate beyond the limit or beyond the last place the needle fits.
  std::size_t candidate = lastFit;
  if (limit >= 1) candidate = std::min(lastFit, static_cast<std::size_t>(limit) - 1);
  const char first = needle[0];
  const char* base = text.data();
  for (;;) {
    // The length candidate + 1 includes the candidate itself. As candidate starts at or below
    // lastFit and only falls, the memcmp below stays within the text.
    const void* hit = memrchr(base, first, candidate + 1);
    if (hit == nullptr) return 0;
    candidate = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    if (std::memcmp(base + candidate, needle.data(), needle.size()) == 0) return ToPosition(candidate);
    // Index 0 was the last place to try; decrementing it would wrap around.
    if (candidate == 0) return 0;
    --candidate;
  }
}

std::string TStringManager::TextBefore(std::string_view delimiter, std::string_view text, int start) const {
  const int p = FindExact(delimiter, text, start);
  // Without the delimiter the whole text counts as "before", whereas TextAfter gives an empty
  // string. The start limits only the search: the result still begins at the first byte of the
  // text.
  if (p == 0) return std::string(text);
  return std::string(text.substr(0, static_cast<std::size_t>(p) - 1));
}

std::string TStringManager::TextAfter(std::string_view delimiter, std::string_view text, int start) const {
  const int p = FindExact(delimiter, text, start);
  if (p == 0) return std::string();
  // A delimiter at the very end makes the offset equal to the text's size, which substr accepts
  // and answers with an empty string.
  return std::string(text.substr(static_cast<std::size_t>(p) - 1 + delimiter.size()));
}

std::string TStringManager::TextAfterLast(std::string_view delimiter, std::string_view text) const {
  const int p = FindLast(delimiter, text, -1);
  if (p == 0) return std::string();
  return std::string(text.substr(static_cast<std::size_t>(p) - 1 + delimiter.size()));
}

std::string TStringManager::TextBeforeLast(std::string_view delimiter, std::string_view text) const {
  const int p = FindLast(delimiter, text, -1);
  if (p == 0) return std::string(text);
  return std::string(text.substr(0, static_cast<std::size_t>(p) - 1));
}

std::string TStringManager::TextFrom(std::string_view text, int start) const {
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  // substr throws for an offset beyond the size, so a start past the end is answered here.
  if (from >= text.size()) return std::string();
  return std::string(text.substr(from));
}

void TStringManager::SplitText(std::string_view text, TStringList& list, const TCharSet& set) const {
  SplitInto(text, set, list, [](TStringList& l, std::string_view item) { l.emplace_back(item); });
}

void TStringManager::SplitText(std::string_view text, TSortedStringList& list, const TCharSet& set) const {
  SplitInto(text, set, list, [](TSortedStringList& l, std::string_view item) { l.Add(std::string(item)); });
}

TStringList TStringManager::SplitText(std::string_view text, const TCharSet& set) const {
  TStringList list;
  SplitText(text, list, set);
  return list;
}

int TStringManager::CountWords(std::string_view text, const TCharSet& set) const {
  int count = 0;
  bool inWord = false;
  for (const char c : text) {
    const bool delimiter = set[Byte(c)];
    // Counts a word at its first byte, so the result equals the number of items SplitText would
    // add for the same set.
    if (!delimiter && !inWord) ++count;
    inWord = !delimiter;
  }
  return count;
}

std::string TStringManager::ReplaceAll(std::string_view find, std::string_view replacement, std::string_view source,
                                       bool ignoreCase, bool wholeWord, bool keepCase,
                                       const TCharSet& delimiters) const {
  if (source.empty() || find.empty() || source.size() < find.size()) return std::string(source);
  // With an empty delimiter set only the text's two ends could bound a word, so the whole-word
  // test is dropped instead.
  const bool checkWords = wholeWord && delimiters.any();
  const TCharTables& tables = CharTables();

  std::string result;
  // Room for the source; a longer replacement adds room for a few matches up front,
  // the rest grows geometrically, so a text with many matches reallocates a few times only.
  std::size_t room = source.size();
  if (replacement.size() > find.size()) {
    const std::size_t growth = replacement.size() - find.size();
    // A huge replacement (a whole link list, say) gets room for one match only.
    const std::size_t ahead = growth > 65535 ? 1 : 16;
    // Replacing " " by "%20" in 100 bytes: growth is 2, min(100, 16) is 16, so 132 bytes are
    // reserved.
    room += std::min(source.size() / find.size(), ahead) * growth;
  }
  result.reserve(room);

  std::size_t copied = 0;  // source bytes before this index are in the result
  std::size_t from = 0;
  while (true) {
    const std::size_t match = FindIndex(find, source, from, ignoreCase);
    if (match == NotFound) break;
    const std::size_t end = match + find.size();
    if (checkWords) {
      // Neighbours are read from the source, not from the result, so earlier replacements don't
      // affect word bounds.
      const bool startsWord = match == 0 || delimiters[Byte(source[match - 1])];
      const bool endsWord = end == source.size() || delimiters[Byte(source[end])];
      if (!startsWord || !endsWord) {
        // Moves one byte only, as a valid match may overlap the rejected one. The variable copied
        // stays put, so the passed-over bytes are still copied later.
        from = match + 1;
        continue;
      }
    }
    result.append(source.data() + copied, match - copied);
    if (keepCase) {
      // Case is carried over byte by byte for the length both texts share; replacement bytes
      // beyond that go in unchanged. Where the class table is false for the source byte, the
      // replacement byte is lowered, not left alone.
      const std::size_t adapted = std::min(replacement.size(), find.size());
      for (std::size_t k = 0; k < adapted; ++k) {
        const unsigned char r = Byte(replacement[k]);
        const bool upperCase = tables.CharClassTable[Byte(source[match + k])];
        result.push_back(static_cast<char>(upperCase ? tables.UpperTable[r] : tables.LowerTable[r]));
      }
      result.append(replacement.substr(adapted));
    } else {
      result.append(replacement);
    }
    copied = end;
    from = end;  // the inserted text is never searched; matches never overlap
  }
  // Adds what follows the last match, or the whole source when nothing matched.
  result.append(source.data() + copied, source.size() - copied);
  return result;
}

std::string TStringManager::ReplaceChars(std::string_view text, const TCharSet& set, char with) const {
  std::string result(text);
  for (char& c : result)
    if (set[Byte(c)]) c = with;
  return result;
}

std::string TStringManager::CollapseSpaces(std::string_view text, bool upperCase) const {
  const std::string_view trimmed = TrimBlanks(text);
  const unsigned char* upper = CharTables().UpperTable.data();
  std::string result;
  result.reserve(trimmed.size());
  bool inBlanks = false;
  for (const char c : trimmed) {
    if (IsBlank(c)) {
      inBlanks = true;
      continue;
    }
    // A run of blanks is written as one space only once a further non-blank byte arrives: "a \t b"
    // becomes "a b".
    if (inBlanks) result.push_back(' ');
    inBlanks = false;
    result.push_back(upperCase ? static_cast<char>(upper[Byte(c)]) : c);
  }
  return result;
}

// The result is a view into the caller's text, valid only as long as that text is. A text of
// blanks alone gives an empty view, because the second loop stops at begin.
std::string_view TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string EncodeSpaces(std::string_view url) {
  return StringManager.ReplaceAll(" ", "%20", url, false, false, false, WordDelimiters());
}

std::string ReplaceAllNoCase(std::string_view find, std::string_view replacement, std::string_view source) {
  return StringManager.ReplaceAll(find, replacement, source, true, false, false, WordDelimiters());
}
