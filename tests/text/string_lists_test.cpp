#include "text/StringLists.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <utility>
#include <string>
#include <vector>

TEST(CompareNoCase, OrdersThroughUpperCaseTableBytewise) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const std::vector<Case> cases = {
      {"", "", 0},
      {"", "a", -1},
      {"A.html", "a.html", 0},
      {"abc", "ABD", -1},
      {"ab", "abc", -1},          // a prefix sorts first
      {"!", "0", -1},             // '!' before digits
      {"9", "A", -1},             // digits before letters
      {"Z", "a", 1},              // case ignored: 'Z' after 'A'
      {"_", "a", 1},              // '_' (95) after 'A' (65) once folded
      {"\xE9", "\xC9", 0},        // Latin-1 letters fold
      {"\xF7", "\xD7", 1},        // division and multiplication signs do not
      {"\xFF", "\x80", 1},        // unsigned bytes
      {"http://example.com/aaaaaaaaX", "HTTP://EXAMPLE.COM/AAAAAAAAx", 0},
      {"http://example.com/aaaaaaaab", "http://example.com/aaaaaaaaC", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    const int r = CompareNoCase(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    const int back = CompareNoCase(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

TEST(SortedStringList, OrdersWholeEntriesAsText) {
  TSortedStringList list;
  for (const char* e : {"2!http://a/", "10!http://a/", "1!http://b/", "1!http://A/x", "0!http://z/"})
    EXPECT_TRUE(list.Add(e));
  std::vector<std::string> order(list.begin(), list.end());
  EXPECT_EQ(order, (std::vector<std::string>{"0!http://z/", "1!http://A/x", "1!http://b/", "10!http://a/",
                                              "2!http://a/"}));
  EXPECT_EQ(list.First(), "0!http://z/");
  list.RemoveFirst();
  EXPECT_EQ(list.First(), "1!http://A/x");
}

// Made to compare exactly, the list keeps case variants apart and orders them by their bytes
// after the case-blind order.
TEST(SortedStringList, ExactListKeepsCaseVariantsApart) {
  TSortedStringList list(TLetterCase::Exact);
  for (const char* e : {"b", "a.html", "A.html", "A.HTML", "B"}) EXPECT_TRUE(list.Add(e));
  EXPECT_FALSE(list.Add("a.html"));
  EXPECT_TRUE(list.Contains("A.HTML"));
  EXPECT_FALSE(list.Contains("a.HTML"));
  EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()),
            (std::vector<std::string>{"A.HTML", "A.html", "a.html", "B", "b"}));
  EXPECT_TRUE(list.Remove("A.html"));
  EXPECT_TRUE(list.Contains("a.html"));
  EXPECT_EQ(list.Count(), 4u);
}

TEST(SortedStringList, CaseVariantsAreOneEntryDepthsAreNot) {
  TSortedStringList list;
  EXPECT_TRUE(list.Add("A.html"));
  EXPECT_FALSE(list.Add("a.html"));
  EXPECT_FALSE(list.Add("A.HTML"));
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.First(), "A.html");  // the first spelling is kept
  EXPECT_TRUE(list.Contains("a.HtMl"));
  EXPECT_TRUE(list.Add("2!u"));
  EXPECT_TRUE(list.Add("3!u"));
  EXPECT_TRUE(list.Add("caf\xE9"));
  EXPECT_FALSE(list.Add("CAF\xC9"));
  EXPECT_TRUE(list.Add("a\xF7"));
  EXPECT_TRUE(list.Add("a\xD7"));
  EXPECT_EQ(list.Count(), 6u);
}

// The hash reads eight bytes at a time and the rest apart: case variants must hash alike
// whatever their length and wherever the letters (ASCII or Latin-1) stand.
TEST(CaseInsensitiveHash, CaseVariantsHashAlikeAtEveryLengthAndPosition) {
  const TCaseInsensitiveHash hash;
  for (std::size_t length = 1; length <= 26; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const auto& [lower, upper] : {std::pair{'a', 'A'}, std::pair{'z', 'Z'}, std::pair{'\xE9', '\xC9'}}) {
        std::string a(length, 'q'), b(length, 'Q');
        a[at] = lower;
        b[at] = upper;
        SCOPED_TRACE(std::to_string(length) + " " + std::to_string(at));
        EXPECT_EQ(hash(a), hash(b));
        TSortedStringList list;
        EXPECT_TRUE(list.Add(a));
        EXPECT_FALSE(list.Add(b));
        EXPECT_TRUE(list.Contains(b));
      }
    }
  }
  // Neighbours of the letters stay apart: "@" and "`", "[" and "{" are no case pair.
  TSortedStringList list;
  for (const char* text : {"x@", "x`", "x[", "x{", "x\xF7", "x\xD7", "x"}) EXPECT_TRUE(list.Add(text));
  EXPECT_TRUE(list.Add(std::string("x\0", 2)));
  EXPECT_EQ(list.Count(), 8u);
}

TEST(SortedStringList, RemoveClearAndEmptyEntry) {
  TSortedStringList list;
  EXPECT_TRUE(list.Empty());
  list.RemoveFirst();  // nothing to remove: no effect
  EXPECT_TRUE(list.Add(""));
  EXPECT_FALSE(list.Add(""));
  EXPECT_TRUE(list.Add("x"));
  EXPECT_EQ(list.First(), "");
  EXPECT_TRUE(list.Remove("X"));
  EXPECT_FALSE(list.Remove("x"));
  EXPECT_FALSE(list.Contains("x"));
  list.Clear();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_FALSE(list.Contains(""));
  EXPECT_TRUE(list.Add(""));
}

TEST(SortedStringList, LargeVisitedListFindsEveryEntry) {
  TSortedStringList visited;
  for (int i = 0; i < 20000; ++i) visited.Add("http://example.com/page" + std::to_string(i) + ".html");
  EXPECT_EQ(visited.Count(), 20000u);
  for (int i = 0; i < 20000; i += 997) EXPECT_TRUE(visited.Contains("HTTP://EXAMPLE.COM/PAGE" + std::to_string(i) + ".HTML"));
  EXPECT_FALSE(visited.Contains("http://example.com/page20000.html"));
}

TEST(SplitLines, BreaksAtCrLfAndCrLf) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"\r\n", {""}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"\n\n", {"", ""}},
      {"a\r\n\r\n", {"a", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitLines(c.text), c.lines);
  }
}

TEST(JoinLines, EndsEveryLineWithCrLfAndRoundTrips) {
  EXPECT_EQ(JoinLines({}), "");
  EXPECT_EQ(JoinLines({""}), "\r\n");
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  const TStringList lines = {"<urlset>", "", "  <url>x</url>", "</urlset>"};
  EXPECT_EQ(SplitLines(JoinLines(lines)), lines);
}

TEST(ConvertLineBreaks, EachBreakOnceInTheGivenForm) {
  EXPECT_EQ(ConvertLineBreaks("a\r\nb\rc\nd", "\r\n"), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(ConvertLineBreaks("a\r\nb\rc\nd", "\n"), "a\nb\nc\nd");
  EXPECT_EQ(ConvertLineBreaks("\n\r\r\n\n\r", "\n"), "\n\n\n\n\n");  // LF CR is two breaks
  EXPECT_EQ(ConvertLineBreaks("", "\r\n"), "");
  EXPECT_EQ(ConvertLineBreaks("end\r", "\r\n"), "end\r\n");
}

TEST(SortedStringList, CopiesAndMovesStayIndependentAndSearchable) {
  auto original = std::make_unique<TSortedStringList>();
  original->Add("http://a/one");
  original->Add("http://a/two");
  TSortedStringList copy(*original);
  TSortedStringList assigned;
  assigned.Add("old");
  assigned = *original;
  original->Remove("http://a/one");
  original.reset();  // the copies must not point into the original's entries
  for (TSortedStringList* list : {&copy, &assigned}) {
    EXPECT_EQ(list->Count(), 2u);
    EXPECT_TRUE(list->Contains("HTTP://A/ONE"));
    EXPECT_FALSE(list->Add("http://a/TWO"));
    EXPECT_FALSE(list->Contains("old"));
  }
  TSortedStringList moved(std::move(copy));
  EXPECT_TRUE(moved.Contains("http://a/two"));
  moved.RemoveFirst();
  EXPECT_FALSE(moved.Contains("http://a/one"));
  EXPECT_TRUE(moved.Add("http://a/one"));
}

// The queue's life at scale: many entries added, taken from the front and removed in between,
// so that removed entries are dropped from the heap and the storage is compacted several times.
// std::set with the same comparator is the model of what the list must hold and in which order.
TEST(SortedStringList, ManyAddsAndRemovalsKeepOrderAndDuplicates) {
  TSortedStringList list;
  std::set<std::string, TCaseInsensitiveLess> model;
  std::mt19937 random(7);
  const auto entry = [&random] {
    const unsigned n = random() % 5000;
    std::string text = std::to_string(random() % 4) + "!http://Site/" + std::to_string(n) + ".html";
    if (random() % 3 == 0) text[8] = 's';  // a case variant of "S"
    return text;
  };
  for (int round = 0; round < 60000; ++round) {
    const unsigned action = random() % 10;
    if (action < 5) {
      const std::string text = entry();
      ASSERT_EQ(list.Add(text), model.insert(text).second) << text;
    } else if (action < 8) {
      if (model.empty()) continue;
      ASSERT_EQ(list.First(), *model.begin());
      list.RemoveFirst();
      model.erase(model.begin());
    } else {
      const std::string text = entry();
      ASSERT_EQ(list.Remove(text), model.erase(text) == 1) << text;
    }
    ASSERT_EQ(list.Count(), model.size());
  }
  EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), std::vector<std::string>(model.begin(), model.end()));
  const TSortedStringList copy = list;
  for (const std::string& text : model) EXPECT_TRUE(copy.Contains(text));
  while (!list.Empty()) {
    ASSERT_EQ(list.First(), *model.begin());
    list.RemoveFirst();
    model.erase(model.begin());
  }
  EXPECT_TRUE(model.empty());
}
