#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "discovery/UrlParts.h"

namespace {

struct ResolveCase {
  std::string Page, Link, Expected;
};

const std::string Page = "http://example.com/dir/page.html";

const ResolveCase ResolveCases[] = {
    {Page, "other.html", "http://example.com/dir/other.html"},
    {Page, "./other.html", "http://example.com/dir/other.html"},
    {Page, "?p=2", "http://example.com/dir/?p=2"},
    {Page, "/top.html", "http://example.com/top.html"},
    {Page, "/", "http://example.com/"},
    {Page, "//cdn.example.com/a.js", "http://cdn.example.com/a.js"},
    {Page, "../up.html", "http://example.com/up.html"},
    {Page, "../../up.html", "http://example.com/up.html"},
    {Page, "../a/../b.html", "http://example.com/./b.html"},
    {Page, "http://example.org/x", "http://example.org/x"},
    {Page, "ftp://example.org/x", "ftp://example.org/x"},
    // A link that begins with "https://" is absolute, in any letter case.
    {Page, "https://example.org/x", "https://example.org/x"},
    {Page, "HTTPS://example.org/x", "HTTPS://example.org/x"},
    // "://" that appears only once backslashes are read as slashes.
    {Page, "http:\\\\example.org\\x", "http:\\\\example.org\\x"},
    {Page, "ab:\\/x", "ab:\\/x"},
    {Page, "://x", "http://example.com/dir/://x"},
    // "://" at position 6 or later is not a protocol.
    {Page, "abcde://x", "http://example.com/dir/abcde://x"},
    {Page, "go.php?to=http://x/", "http://example.com/dir/go.php?to=http://x/"},
    {Page, "javascript:go()", "http://example.com/dir/javascript:go()"},
    {Page, "Mailto:a", "Mailto:a"},
    {Page, "x.html?to=mailto:a", "x.html?to=mailto:a"},
    {Page, "#top", Page},
    {Page, "#", Page},
    {Page, ".hidden", ""},
    {Page, ".", ""},
    {Page, "", ""},
    {Page, "sub\\x.html", "http://example.com/dir/sub\\x.html"},
    {Page, "a b.html", "http://example.com/dir/a b.html"},
    // The bases of other pages.
    {"http://example.com/dir", "x", "http://example.com/dir/x"},
    {"http://example.com/show?id=3", "x", "http://example.com/show/x"},
    {"http://example.com/archive.2007", "x", "http://example.com/x"},
    {"http://example.com", "x", "http://example.com/x"},
    {"http://example.com:8080/x/y.php?id=3", "z", "http://example.com:8080/x/z"},
    {"http://example.com:8080/x/y.php?id=3", "/r", "http://example.com:8080/r"},
    {"http://example.com/a/b/c/d.html", "../../e", "http://example.com/a/e"},
    {"http://example.com/a/b/", "./../c", "http://example.com/a/b/../c"},
    {"https://example.com/", "//cdn.example.com/a.js", "https://cdn.example.com/a.js"},
    {"http://u:p@example.com/d/", "x", "http://example.com/d/x"},
    // A page without protocol still gives a defined (unusable) result.
    {"", "x", "://x"},
};

TEST(ResolveLink, MakesLinksAbsolute) {
  for (const ResolveCase& c : ResolveCases) {
    EXPECT_EQ(ResolveLink(c.Page, c.Link), c.Expected) << "page " << c.Page << ", link " << c.Link;
    EXPECT_EQ(ResolveLink(MakeLinkBase(c.Page), c.Link), c.Expected) << "page " << c.Page << ", link " << c.Link;
  }
}

TEST(ParentPath, KeepsTheFirstSegmentsAndNeverClimbsAboveTheRoot) {
  struct Case {
    std::string Path;
    int N;
    std::string Expected;
  };
  const Case cases[] = {
      {"/a/b/c/", 1, "/a/b/"}, {"/a/b/c/", 2, "/a/"},   {"/a/b/", 2, "/"},   {"/a/b/", 9, "/"},
      {"/", 0, "/"},           {"", 1, "/"},            {"a//b", 0, "/a/b/"}, {"/a/", -1, "/a/"},
      {"/a/", INT_MIN, "/a/"}, {"/a/b/", INT_MAX, "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParentPath(c.Path, c.N), c.Expected) << c.Path << " " << c.N;
}

TEST(CountUpLevels, CountsUpToTheLastStep) {
  EXPECT_EQ(CountUpLevels("../x"), 1);
  EXPECT_EQ(CountUpLevels("../../x.html"), 2);
  EXPECT_EQ(CountUpLevels("../a/../b.html"), 2);
  EXPECT_EQ(CountUpLevels("../"), 1);
  EXPECT_EQ(CountUpLevels("x.html"), 2);  // no "../": the whole length counts
  EXPECT_EQ(CountUpLevels(""), 0);
}

TEST(ResolveLink, TakesAnyBytes) {
  std::string link;
  for (int b = 0; b < 256; ++b) link += static_cast<char>(b);
  for (const std::string& l : {link, ".." + link, "./" + link, "//" + link, "/" + link}) {
    const std::string resolved = ResolveLink(Page, l);
    EXPECT_LE(resolved.size(), Page.size() + l.size());
  }
}

}  // namespace
