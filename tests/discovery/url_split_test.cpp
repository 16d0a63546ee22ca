#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/UrlParts.h"

namespace {

struct SplitCase {
  std::string Url;
  UrlParts Expected;
};

std::string Describe(const UrlParts& p) {
  return "Protocol=[" + p.Protocol + "] UserName=[" + p.UserName + "] Password=[" + p.Password +
         "] Host=[" + p.Host + "] Port=[" + p.Port + "] Path=[" + p.Path + "] Document=[" + p.Document +
         "] Params=[" + p.Params + "] Bookmark=[" + p.Bookmark + "]";
}

// Fields in declaration order: Protocol, UserName, Password, Host, Port, Path, Document, Params, Bookmark.
const SplitCase SplitCases[] = {
    {"http://example.com:81/a/b/c.php?x=1&y=2#frag",
     {"http", "", "", "example.com", "81", "/a/b/", "c.php", "?x=1&y=2", "frag"}},
    {"http://user:pw@example.com:8080/x", {"http", "user", "pw", "example.com", "8080", "/", "x", "", ""}},
    {"http://user@example.com/", {"http", "user", "", "example.com", "", "/", "", "", ""}},
    // No user name: the password goes too.
    {"http://:pw@h/", {"http", "", "", "h", "", "/", "", "", ""}},
    // First "@" ends the user information, first ":" ends the host.
    {"http://a:b:c@d@e:1:2/", {"http", "a", "b:c", "d@e", "1:2", "/", "", "", ""}},
    {"http://example.com", {"http", "", "", "example.com", "", "/", "", "", ""}},
    {"http://example.com/", {"http", "", "", "example.com", "", "/", "", "", ""}},
    {"HTTP://Example.COM/Dir/", {"HTTP", "", "", "Example.COM", "", "/Dir/", "", "", ""}},
    // "=" starts the query when there is no "?".
    {"http://example.com/a/page=5/x.html", {"http", "", "", "example.com", "", "/a/", "page", "=5/x.html", ""}},
    {"http://example.com/a\\b\\c.html", {"http", "", "", "example.com", "", "/a/b/", "c.html", "", ""}},
    {"http:\\\\example.com\\d\\", {"http", "", "", "example.com", "", "/d/", "", "", ""}},
    // Slashes inside the query do not count for the path.
    {"http://example.com/p?q=1/2#x", {"http", "", "", "example.com", "", "/", "p", "?q=1/2", "x"}},
    {"http://example.com/a?b=c?d", {"http", "", "", "example.com", "", "/", "a", "?b=c?d", ""}},
    // A "#" in the document wins over one in the query.
    {"http://h/d#b?q#c", {"http", "", "", "h", "", "/", "d", "?q#c", "b"}},
    {"http://h/d#", {"http", "", "", "h", "", "/", "d", "", ""}},
    // Only a "/" ends the authority.
    {"http://h?x=1", {"http", "", "", "h?x=1", "", "/", "", "", ""}},
    {"://x/y", {"", "", "", "x", "", "/", "y", "", ""}},
    {"dir/sub/file.html", {"", "", "", "", "", "dir/sub/", "file.html", "", ""}},
    {"/top.html", {"", "", "", "", "", "/", "top.html", "", ""}},
    {"page.html#top", {"", "", "", "", "", "", "page.html#top", "", ""}},
    {"a?x#y", {"", "", "", "", "", "", "a", "?x", "y"}},
    {"?p=2", {"", "", "", "", "", "", "", "?p=2", ""}},
    {"", {"", "", "", "", "", "", "", "", ""}},
};

TEST(SplitUrl, GivesThePartsOfEachUrl) {
  for (const SplitCase& c : SplitCases) {
    EXPECT_EQ(Describe(SplitUrl(c.Url)), Describe(c.Expected)) << "URL: " << c.Url;
  }
}

TEST(SplitUrl, AcceptsBytesOfEveryValue) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  const UrlParts parts = SplitUrl("http://h/" + bytes);
  EXPECT_EQ(parts.Host, "h");
  // "/" is byte 47 and "?" byte 63; the backslash (92) in the query is read as "/".
  std::string query = bytes.substr(63);
  query[92 - 63] = '/';
  EXPECT_EQ(parts.Path, "/" + bytes.substr(0, 48));
  EXPECT_EQ(parts.Document, bytes.substr(48, 15));
  EXPECT_EQ(parts.Params, query);
  EXPECT_EQ(parts.Bookmark, "");
}

TEST(UrlDocument, ReadsTheDocumentAsSplitUrlDoes) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  std::vector<std::string> urls = {"http://h/" + bytes, bytes, "http:/\\h\\d.html?x", "a:\\/b/c.d#e",
                                   "http://h/a=b\\c", "x://", "x:/"};
  for (const SplitCase& c : SplitCases) urls.push_back(c.Url);
  for (const std::string& url : urls) EXPECT_EQ(UrlDocument(url), SplitUrl(url).Document) << "URL: " << url;
}

}  // namespace
