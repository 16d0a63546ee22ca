/*
 * Pins down the results of the string manager with tables of small cases, followed by long texts
 * that stress growth and scanning. Positions count from 1 throughout, and 0 means that nothing was
 * found. The searches come first, then the cuts, splits and replacements, whose expected results
 * rest on the same rules for start positions, empty delimiters and Latin-1 case folding.
 */
#include "text/StrMan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row is searched twice from the same start: exact and noCase are the positions expected with
// and without regard to case.
struct FindCase {
  std::string needle, text;
  int start;
  int exact, noCase;
};

}  // namespace

TEST(StringManagerFind, PositionsAndStartClamping) {
  const std::vector<FindCase> cases = {
      {"b", "abcb", 3, 4, 4},
      {"b", "abcb", 5, 0, 0},
      {"b", "abcb", 0, 2, 2},
      {"b", "abcb", -7, 2, 2},
      {"b", "abcb", 4, 4, 4},
      {"MAILTO:", "x mailto:y", 1, 0, 3},
      {"mailto:", "x MAILTO:y", 1, 0, 3},
      {"", "abc", 1, 0, 0},
      {"a", "", 1, 0, 0},
      {"", "", 1, 0, 0},
      {"abc", "ab", 1, 0, 0},
      {"abc", "xxabc", 3, 3, 3},
      {"abc", "xxabc", 4, 0, 0},
      {"aab", "aaaab", 1, 3, 3},          // a failed partial match does not skip candidates
      {"\xE9t\xE9", "\xC9T\xC9", 1, 0, 1},  // Latin-1 letters fold
      {"\xF7", "\xD7", 1, 0, 0},            // the signs do not
      {"\xDF", "\xDF", 1, 1, 1},            // 223 matches only itself
      {"/", "a/b/c", 3, 4, 4},
      {"Bb", "abAbBb", 1, 5, 4},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.needle + " in " + c.text + " from " + std::to_string(c.start));
    EXPECT_EQ(StringManager.FindExact(c.needle, c.text, c.start), c.exact);
    EXPECT_EQ(StringManager.FindNoCase(c.needle, c.text, c.start), c.noCase);
    // FindText must agree with the two direct searches. Its case flag stands before the start, and
    // since bool and int convert silently, swapped arguments would still compile.
    EXPECT_EQ(StringManager.FindText(c.needle, c.text, false, c.start), c.exact);
    EXPECT_EQ(StringManager.FindText(c.needle, c.text, true, c.start), c.noCase);
  }
}

TEST(StringManagerFind, NoCaseOverLongTextAgreesWithFoldedExactSearch) {
  // Both case forms of the first letter occur densely before the real match.
  std::string text;
  // The text runs "aBAbaBAb...", so at each odd position "ab" matches without regard to case and
  // then fails at the third character.
  for (int i = 0; i < 5000; ++i) text += (i % 2 ? "Ab" : "aB");
  text += "aBcD";
  // The 5000 pairs fill positions 1 to 10000, so the real match begins at 10001; a start of 10002
  // is already past it.
  EXPECT_EQ(StringManager.FindNoCase("ABCD", text, 1), 10001);
  EXPECT_EQ(StringManager.FindNoCase("abcd", text, 10002), 0);
  EXPECT_EQ(StringManager.FindExact("aBcD", text, 1), 10001);
}

// The limit is the last position at which a match may begin; the match itself may run beyond it.
// "../" stands at 1 and 4 in "../../x", so limit 3 gives 1 and limit 4 gives 4.
TEST(StringManagerFindLast, CandidatesAndLimit) {
  struct Case {
    std::string needle, text;
    int limit, expected;
  };
  const std::vector<Case> cases = {
      {"../", "../../x", -1, 4},
      {"../", "../../x", 3, 1},
      {"../", "../../x", 4, 4},
      {"../", "../../x", 1, 1},
      {"../", "../../x", 0, 4},      // no limit below 1: from the end
      {"../", "../../x", 100, 4},
      {"ab", "abab", 3, 3},
      {"ab", "abab", 2, 1},          // never a match that begins after the limit
      {"", "abc", -1, 0},
      {"abcd", "abc", -1, 0},
      {"abc", "abc", -1, 1},
      {"x", "", -1, 0},
      {"A", "aaa", -1, 0},           // exact comparison
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needle + " in " + c.text + " limit " + std::to_string(c.limit));
    EXPECT_EQ(StringManager.FindLast(c.needle, c.text, c.limit), c.expected);
  }
}

TEST(StringManagerCuts, BeforeAndAfterDelimiters) {
  const TStringManager& sm = StringManager;
  EXPECT_EQ(sm.TextBefore("#", "a#b#c", 1), "a");
  // Without a delimiter in the text, the cuts before it return the whole text and the cuts after
  // it return nothing. An empty delimiter counts as not found.
  EXPECT_EQ(sm.TextBefore("#", "abc", 1), "abc");
  EXPECT_EQ(sm.TextBefore("#", "#abc", 1), "");
  EXPECT_EQ(sm.TextBefore("#", "a#b#c", 3), "a#b");  // from the start given, cut from position 1
  EXPECT_EQ(sm.TextBefore("", "abc", 1), "abc");
  EXPECT_EQ(sm.TextBefore("#", "", 1), "");

  // Only the first "!" cuts, so a later one stays in the result.
  EXPECT_EQ(sm.TextAfter("!", "12!http://a!b", 1), "http://a!b");
  EXPECT_EQ(sm.TextAfter("!", "abc", 1), "");
  // A delimiter at the very end gives the same empty result as a missing one, so the caller can't
  // tell the two apart from the result.
  EXPECT_EQ(sm.TextAfter("!", "abc!", 1), "");
  EXPECT_EQ(sm.TextAfter("!", "a!b!c", 3), "c");
  EXPECT_EQ(sm.TextAfter("", "abc", 1), "");
  // The whole delimiter is skipped: "ab" stands at 3 and 4, so the rest begins at 5. Start 0
  // counts as 1.
  EXPECT_EQ(sm.TextAfter("ab", "xxabyy", 0), "yy");

  EXPECT_EQ(sm.TextAfterLast("../", "../../x.html"), "x.html");
  EXPECT_EQ(sm.TextAfterLast("../", "x.html"), "");
  EXPECT_EQ(sm.TextAfterLast("", "x.html"), "");
  // The last slash is at position 5, so positions 1 to 4 remain.
  EXPECT_EQ(sm.TextBeforeLast("/", "/a/b/c.html"), "/a/b");
  EXPECT_EQ(sm.TextBeforeLast("/", "c.html"), "c.html");
  EXPECT_EQ(sm.TextBeforeLast("", "c.html"), "c.html");

  EXPECT_EQ(sm.TextFrom("./a.html", 3), "a.html");
  // The text has 8 characters: position 8 is the last one, and 9 is past the end and gives an
  // empty string.
  EXPECT_EQ(sm.TextFrom("./a.html", 8), "l");
  EXPECT_EQ(sm.TextFrom("./a.html", 9), "");
  EXPECT_EQ(sm.TextFrom("./a.html", 0), "./a.html");
  EXPECT_EQ(sm.TextFrom("./a.html", -3), "./a.html");
  EXPECT_EQ(sm.TextFrom("", 1), "");
}

// Leading, trailing and repeated delimiters produce no empty items, and CountWords must agree with
// the number of items that SplitText returns.
TEST(StringManagerSplit, ItemsAreMaximalRunsOutsideTheSet) {
  const TCharSet filterSet = MakeCharSet(" ,;");
  const TCharSet slash = MakeCharSet("/");
  struct Case {
    std::string text;
    const TCharSet* set;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {" news, 2007;;x ", &filterSet, {"news", "2007", "x"}},
      {" ,; ", &filterSet, {}},
      {"", &filterSet, {}},
      {"one", &filterSet, {"one"}},
      {"/a/b/", &slash, {"a", "b"}},
      {"//a//b", &slash, {"a", "b"}},
      {"a b", nullptr, {"a b"}},
  };
  const TCharSet none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A null pointer in the table stands for the empty set, under which the whole text is one
    // item.
    const TCharSet& set = c.set ? *c.set : none;
    EXPECT_EQ(StringManager.SplitText(c.text, set), c.items);
    EXPECT_EQ(StringManager.CountWords(c.text, set), static_cast<int>(c.items.size()));
  }
}

TEST(StringManagerSplit, AppendsWithoutEmptyingAndSortedListDropsDuplicates) {
  TStringList list = {"kept"};
  StringManager.SplitText("b,a,b", list, MakeCharSet(","));
  EXPECT_EQ(list, (TStringList{"kept", "b", "a", "b"}));

  TSortedStringList sorted;
  // "a" and "B" are dropped as case variants of "A" and "b", which came first and keep their
  // spelling.
  StringManager.SplitText("b,A,a,B,c", sorted, MakeCharSet(","));
  EXPECT_EQ(std::vector<std::string>(sorted.begin(), sorted.end()), (std::vector<std::string>{"A", "b", "c"}));
}

namespace {

// The defaults give a plain replacement, so each test names just the options it varies.
std::string Replace(const std::string& f, const std::string& r, const std::string& s, bool ignoreCase,
                    bool wholeWord = false, bool keepCase = false, const TCharSet& set = WordDelimiters()) {
  return StringManager.ReplaceAll(f, r, s, ignoreCase, wholeWord, keepCase, set);
}

}  // namespace

TEST(StringManagerReplaceAll, ReplacesEveryNonOverlappingMatch) {
  struct Case {
    std::string find, replacement, source;
    bool ignoreCase;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {" ", "%20", "a b  c", false, "a%20b%20%20c"},
      {"www.", "", "WWW.www.example.com", true, "example.com"},
      {"www.", "", "WWW.www.example.com", false, "WWW.example.com"},
      {"&", "&amp;", "a&b&&c", true, "a&amp;b&amp;&amp;c"},
      {"aa", "a", "aaaa", false, "aa"},
      {"aa", "b", "aaa", false, "ba"},
      {"@@@url", "x", "<loc>@@@URL</loc>", true, "<loc>x</loc>"},
      {"", "x", "abc", true, "abc"},
      {"a", "x", "", true, ""},
      {"abcd", "x", "abc", true, "abc"},
      {"abc", "x", "abc", false, "x"},
      {"a", "aa", "aaa", false, "aaaaaa"},     // inserted text is never searched again
      {"x", "xyx", "x-x", false, "xyx-xyx"},
      {"caf\xE9", "t", "CAF\xC9!", true, "t!"},
      {"\xF7", "/", "\xD7\xF7", true, "\xD7/"},
      {"ab", "", "abab", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.find + " -> " + c.replacement + " in " + c.source);
    // Matches are taken from left to right without overlap: "aa" in "aaaa" is replaced twice,
    // while in "aaa" the last "a" is left over.
    EXPECT_EQ(Replace(c.find, c.replacement, c.source, c.ignoreCase), c.expected);
  }
}

TEST(StringManagerReplaceAll, NamedFormsOfTheCommonCalls) {
  EXPECT_EQ(EncodeSpaces("http://x/a b  c d"), "http://x/a%20b%20%20c%20d");
  // Only the space itself is encoded: the tab stays, and an existing "%20" is not encoded again.
  EXPECT_EQ(EncodeSpaces("http://x/%20\t"), "http://x/%20\t");
  // "wwwx." stays because the searched text includes the dot.
  EXPECT_EQ(ReplaceAllNoCase("www.", "", "WWW.www.wwwx.example.com"), "wwwx.example.com");
  EXPECT_EQ(ReplaceAllNoCase("@@@url", "u", "<a>@@@URL</a>@@@url"), "<a>u</a>u");
}

// The beginning and the end of the text count as delimiters too, so a match there needs a
// delimiter only on its inner side.
TEST(StringManagerReplaceAll, WholeWordNeedsDelimitersOnBothSides) {
  EXPECT_EQ(Replace("cat", "dog", "cat concat cat.", false, true), "dog concat dog.");
  EXPECT_EQ(Replace("cat", "dog", "cats", false, true), "cats");
  EXPECT_EQ(Replace("a", "b", "aa a", false, true), "aa b");
  // The first "ab" is followed by "a" and the second preceded by "b"; only the last one stands
  // alone.
  EXPECT_EQ(Replace("ab", "x", "abab ab", false, true), "abab x");
  // Digits and the grave accent are no delimiters.
  EXPECT_EQ(Replace("x", "y", "1x x` x", false, true), "1x x` y");
  // An empty set switches the test off.
  EXPECT_EQ(Replace("cat", "dog", "concat", false, true, false, TCharSet{}), "condog");
}

// Case is carried over position by position: each replacement character becomes upper or lower
// case like the matched character at the same index.
TEST(StringManagerReplaceAll, KeepCaseFollowsTheMatchedLetters) {
  EXPECT_EQ(Replace("hello", "world", "Hello HELLO hello", true, false, true), "World WORLD world");
  // Characters beyond the match's length stay as written.
  EXPECT_EQ(Replace("ab", "xyZw", "AB", true, false, true), "XYZw");
  // A shorter replacement adapts what it has.
  EXPECT_EQ(Replace("abc", "Q", "aBC", true, false, true), "q");
  // Non-letters in the match count as not upper case.
  EXPECT_EQ(Replace("1b", "XY", "1B", true, false, true), "xY");
  // The first matched character, \xC9, is upper case, so \xE0 becomes \xC0: adapting the case
  // covers Latin-1 letters as well.
  EXPECT_EQ(Replace("\xE9t\xE9", "\xE0", "\xC9T\xC9", true, false, true), "\xC0");
}

TEST(StringManagerReplaceAll, LongTextsWithManyMatches) {
  std::string source;
  std::string grown;
  std::string shrunk;
  for (int i = 0; i < 100000; ++i) {
    source += "a b&";
    grown += "a%20b&amp;";
    shrunk += "ab";
  }
  std::string step = Replace(" ", "%20", source, false);
  // The second pass runs over the text already grown by the first, turning each "a%20b&" into
  // "a%20b&amp;".
  EXPECT_EQ(Replace("&", "&amp;", step, true), grown);
  EXPECT_EQ(Replace("&", "", Replace(" ", "", source, false), false), shrunk);

  // Growth per match beyond 65,535 bytes.
  const std::string huge(70000, 'z');
  // Fifty matches of one byte each grow to 70,000 bytes, 3,500,000 in all, with nothing between
  // them.
  const std::string many(50, '#');
  const std::string result = Replace("#", huge, many, false);
  EXPECT_EQ(result.size(), 50u * huge.size());
  EXPECT_EQ(result.find('#'), std::string::npos);

  // A single match at the end of a long text.
  std::string tail(1 << 20, 'x');
  tail += "END";
  const std::string replaced = Replace("end", "finish", tail, true);
  // The three characters of "END" give way to six, after 1,048,576 characters that do not match.
  EXPECT_EQ(replaced.size(), (1u << 20) + 6);
  EXPECT_EQ(replaced.substr(replaced.size() - 6), "finish");
}

TEST(StringManagerReplaceChars, ReplacesEveryCharacterOfTheSet) {
  EXPECT_EQ(StringManager.ReplaceChars("a,b;c", MakeCharSet(",;"), ' '), "a b c");
  EXPECT_EQ(StringManager.ReplaceChars("", MakeCharSet(","), ' '), "");
  // An empty set selects no character, so the text comes back unchanged.
  EXPECT_EQ(StringManager.ReplaceChars("abc", TCharSet{}, ' '), "abc");
}

// Control codes count as blanks along with the space: a run of them inside the text becomes one
// space, and runs at the ends disappear. The flag also turns the result into upper case.
TEST(StringManagerCollapseSpaces, TrimsAndJoinsBlankRuns) {
  const TStringManager& sm = StringManager;
  EXPECT_EQ(sm.CollapseSpaces(" a  b ", false), "a b");
  EXPECT_EQ(sm.CollapseSpaces("\t\r\n a\x01\x02 b\x1F", false), "a b");
  // The explicit length is needed because a string built from the bare literal would end at its
  // first zero byte.
  EXPECT_EQ(sm.CollapseSpaces(std::string("\0 \0", 3), false), "");
  EXPECT_EQ(sm.CollapseSpaces("", true), "");
  EXPECT_EQ(sm.CollapseSpaces(" caf\xE9  bar\xF7 ", true), "CAF\xC9 BAR\xF7");
  EXPECT_EQ(sm.CollapseSpaces("x", false), "x");
}

// Blanks inside the text are kept as they are, unlike in CollapseSpaces.
TEST(TrimBlanks, DropsCodesUpToSpaceAtBothEnds) {
  EXPECT_EQ(TrimBlanks("  a b \r\n"), "a b");
  EXPECT_EQ(TrimBlanks(std::string_view("\0a\0", 3)), "a");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_EQ(TrimBlanks(""), "");
  EXPECT_EQ(TrimBlanks("\xA0x\xA0"), "\xA0x\xA0");  // code 160 is not blank
}
