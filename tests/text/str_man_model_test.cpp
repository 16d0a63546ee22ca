// Checks the fast searches and the replace-all against plain character-by-character
// scans on many small random texts over an alphabet full of case pairs.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/StrMan.h"

namespace {

// The caller must make sure that at + needle.size() does not exceed text.size(), because the loop
// does not check the end of the text.
bool SameAt(const std::string& needle, const std::string& text, std::size_t at, bool ignoreCase) {
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const char a = needle[k];
    const char b = text[at + k];
    if (ignoreCase ? UpperOf(a) != UpperOf(b) : a != b) return false;
  }
  return true;
}

// Positions count from 1 and 0 means no match. A start below 1 counts as 1, and an empty needle is
// never found.
int PlainFind(const std::string& needle, const std::string& text, int start, bool ignoreCase) {
  if (start < 1) start = 1;
  if (static_cast<int>(text.size()) < start || needle.empty()) return 0;
  // The sum is the position of the last character compared: a needle of 3 in a text of 5 is tried
  // at 1, 2 and 3.
  for (int p = start; p + static_cast<int>(needle.size()) - 1 <= static_cast<int>(text.size()); ++p)
    if (SameAt(needle, text, static_cast<std::size_t>(p - 1), ignoreCase)) return p;
  return 0;
}

// The limit bounds where a match may begin, not where it ends; a limit below 1 means none. For
// "ab" in "abab", limit 2 lowers p from 3 to 2, and the scan down finds 1.
int PlainFindLast(const std::string& needle, const std::string& text, int limit) {
  if (needle.empty() || needle.size() > text.size()) return 0;
  int p = static_cast<int>(text.size() - needle.size()) + 1;
  if (limit >= 1 && limit < p) p = limit;
  for (; p >= 1; --p)
    if (SameAt(needle, text, static_cast<std::size_t>(p - 1), false)) return p;
  return 0;
}

// Output goes to a separate string and i jumps past each match, so inserted text is never
// searched: "aa" to "b" in "aaa" gives "ba".
std::string PlainReplace(const std::string& f, const std::string& r, const std::string& s, bool ignoreCase) {
  if (s.empty() || f.empty() || s.size() < f.size()) return s;
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    // The length test must come first, as it keeps SameAt inside the text.
    if (i + f.size() <= s.size() && SameAt(f, s, i, ignoreCase)) {
      out += r;
      i += f.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::string RandomText(std::mt19937& rng, int maxLength) {
  // Besides true case pairs this holds \xF7 and \xD7, which differ by 32 without being a pair, and
  // \xDF, which has no partner here.
  static const char alphabet[] = {'a', 'A', 'b', 'B', '/', '\xE9', '\xC9', '\xF7', '\xD7', '\xDF'};
  std::uniform_int_distribution<int> length(0, maxLength);
  // The array has no terminating zero and the distribution includes both ends, so sizeof minus 1
  // is the last index, 9.
  std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
  std::string text(static_cast<std::size_t>(length(rng)), ' ');
  for (char& c : text) c = alphabet[pick(rng)];
  return text;
}

}  // namespace

TEST(StringManagerModel, SearchesAndReplaceAgreeWithPlainScans) {
  std::mt19937 rng(20240611);
  // Reaches below 1 and past the end of shorter texts, so the clamping is tested too.
  std::uniform_int_distribution<int> startPick(-2, 40);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = RandomText(rng, 40);
    // With at most three characters, needles match often and are sometimes empty.
    const std::string needle = RandomText(rng, 3);
    const int start = startPick(rng);
    SCOPED_TRACE("needle '" + needle + "' text '" + text + "' start " + std::to_string(start));
    ASSERT_EQ(StringManager.FindExact(needle, text, start), PlainFind(needle, text, start, false));
    ASSERT_EQ(StringManager.FindNoCase(needle, text, start), PlainFind(needle, text, start, true));
    // Here the same number serves as the upper limit for the beginning of a match.
    ASSERT_EQ(StringManager.FindLast(needle, text, start), PlainFindLast(needle, text, start));
    const std::string replacement = RandomText(rng, 4);
    for (const bool ignoreCase : {false, true})
      ASSERT_EQ(StringManager.ReplaceAll(needle, replacement, text, ignoreCase, false, false, WordDelimiters()),
                PlainReplace(needle, replacement, text, ignoreCase));
  }
}
