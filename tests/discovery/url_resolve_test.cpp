// Resolution of links against their base (RFC 3986 section 5.2) and the normal form of
// the result, as link admission and the engine use them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "discovery/LinkRepair.h"
#include "discovery/Url.h"

namespace {

struct ResolveCase {
  std::string Base, Link, Expected;  // Expected empty: not an http or https URL
};

const std::string Rfc = "http://a/b/c/d;p?q";
const std::string Page = "http://example.com/dir/page.html";

// RFC 3986 section 5.4, in normal form: no fragment, an empty path as "/".
const ResolveCase RfcCases[] = {
    // 5.4.1 normal examples
    {Rfc, "g:h", ""},
    {Rfc, "g", "http://a/b/c/g"},
    {Rfc, "./g", "http://a/b/c/g"},
    {Rfc, "g/", "http://a/b/c/g/"},
    {Rfc, "/g", "http://a/g"},
    {Rfc, "//g", "http://g/"},
    {Rfc, "?y", "http://a/b/c/d;p?y"},
    {Rfc, "g?y", "http://a/b/c/g?y"},
    {Rfc, "#s", "http://a/b/c/d;p?q"},
    {Rfc, "g#s", "http://a/b/c/g"},
    {Rfc, "g?y#s", "http://a/b/c/g?y"},
    {Rfc, ";x", "http://a/b/c/;x"},
    {Rfc, "g;x", "http://a/b/c/g;x"},
    {Rfc, "g;x?y#s", "http://a/b/c/g;x?y"},
    {Rfc, "", "http://a/b/c/d;p?q"},
    {Rfc, ".", "http://a/b/c/"},
    {Rfc, "./", "http://a/b/c/"},
    {Rfc, "..", "http://a/b/"},
    {Rfc, "../", "http://a/b/"},
    {Rfc, "../g", "http://a/b/g"},
    {Rfc, "../..", "http://a/"},
    {Rfc, "../../", "http://a/"},
    {Rfc, "../../g", "http://a/g"},
    // 5.4.2 abnormal examples
    {Rfc, "../../../g", "http://a/g"},
    {Rfc, "../../../../g", "http://a/g"},
    {Rfc, "/./g", "http://a/g"},
    {Rfc, "/../g", "http://a/g"},
    {Rfc, "g.", "http://a/b/c/g."},
    {Rfc, ".g", "http://a/b/c/.g"},
    {Rfc, "g..", "http://a/b/c/g.."},
    {Rfc, "..g", "http://a/b/c/..g"},
    {Rfc, "./../g", "http://a/b/g"},
    {Rfc, "./g/.", "http://a/b/c/g/"},
    {Rfc, "g/./h", "http://a/b/c/g/h"},
    {Rfc, "g/../h", "http://a/b/c/h"},
    {Rfc, "g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {Rfc, "g;x=1/../y", "http://a/b/c/y"},
    {Rfc, "g?y/./x", "http://a/b/c/g?y/./x"},
    {Rfc, "g?y/../x", "http://a/b/c/g?y/../x"},
    {Rfc, "g#s/./x", "http://a/b/c/g"},
    {Rfc, "g#s/../x", "http://a/b/c/g"},
    {Rfc, "http:g", ""},  // strict: a scheme makes a link absolute, and this one has no host
};

// Links as real pages write them.
const ResolveCase PageCases[] = {
    // A last segment without a slash is a document, dotted or not.
    {"http://example.com/blog/my-post", "other-post", "http://example.com/blog/other-post"},
    {"http://example.com/dir", "x", "http://example.com/x"},
    {"http://example.com/dir/", "x", "http://example.com/dir/x"},
    // "?q" keeps the document.
    {"http://example.com/search.php", "?page=2", "http://example.com/search.php?page=2"},
    {"http://example.com/show?id=3", "?id=4", "http://example.com/show?id=4"},
    // Dot segments go, in relative, root-relative and absolute links alike.
    {Page, "/s000/../s000/d0/p.html", "http://example.com/s000/d0/p.html"},
    {Page, "d1/../d1/p.html", "http://example.com/dir/d1/p.html"},
    {Page, "../a/../b.html", "http://example.com/b.html"},
    {Page, "http://example.com/a/./b/../c.html", "http://example.com/a/c.html"},
    {Page, "./other.html", "http://example.com/dir/other.html"},
    {Page, "/a/%2e%2E/b.html", "http://example.com/b.html"},
    // Scheme links of any length are absolute; only http and https are kept.
    {Page, "https://example.org/x", "https://example.org/x"},
    {Page, "HTTPS://Example.ORG/x", "https://example.org/x"},
    {Page, "javascript:void(0)", ""},
    {Page, "tel:+1-555-0100", ""},
    {Page, "ftp://example.org/x", ""},
    {Page, "file:///etc/passwd", ""},
    {Page, "data:text/html,<b>x</b>", ""},
    {Page, "//cdn.example.com/a.js", "http://cdn.example.com/a.js"},
    {"https://example.com/", "//cdn.example.com/a.js", "https://cdn.example.com/a.js"},
    {Page, "go.php?to=http://x/", "http://example.com/dir/go.php?to=http://x/"},
    {Page, "#top", Page},
    // What pages put in links and the RFC forbids is escaped, as browsers send it.
    {Page, "a b.html", "http://example.com/dir/a%20b.html"},
    {Page, "caf\xC3\xA9.html", "http://example.com/dir/caf%C3%A9.html"},
    {Page, "a|b^c{d}\"<>`.html", "http://example.com/dir/a%7Cb%5Ec%7Bd%7D%22%3C%3E%60.html"},
    {Page, "x[1].html", "http://example.com/dir/x%5B1%5D.html"},
    {Page, "100%.html", "http://example.com/dir/100%25.html"},
    {Page, "a\nb\t.html", "http://example.com/dir/ab.html"},
    // Backslashes are slashes in an http path, as browsers read them; not in the query.
    {Page, "sub\\x.html", "http://example.com/dir/sub/x.html"},
    {Page, "http:\\\\example.org\\x", "http://example.org/x"},
    {Page, "x.php?a=b\\c", "http://example.com/dir/x.php?a=b%5Cc"},
    // Escapes that change what is asked for stay as written.
    {Page, "x%252Fy.html", "http://example.com/dir/x%252Fy.html"},
    {Page, "a%2Fb%3Fc%23d%26e%3Df%2Bg.html", "http://example.com/dir/a%2Fb%3Fc%23d%26e%3Df%2Bg.html"},
    {Page, "s.php?q=a%26b", "http://example.com/dir/s.php?q=a%26b"},
    {Page, "%7euser/%41", "http://example.com/dir/~user/A"},
    // Escapes' hex digits in upper case, so URLs compare byte for byte.
    {Page, "x%2fy%c3%a9.html?q=%3d", "http://example.com/dir/x%2Fy%C3%A9.html?q=%3D"},
    // Hosts and ports.
    {Page, "http://[::1]/", "http://[::1]/"},
    {Page, "http://example.com:99999/", ""},
    {Page, "http://example.com:8o/", ""},
    {Page, "http:///x", ""},
    {Page, "http://", ""},
    {Page, "http://exa mple.com/", "http://exa%20mple.com/"},
};

void ExpectResolved(const ResolveCase& c) {
  const TUrlResolver resolver(c.Base);
  EXPECT_EQ(resolver.Resolve(c.Link).Text(), c.Expected) << "base " << c.Base << ", link " << c.Link;
  EXPECT_EQ(ResolveUrl(c.Base, c.Link).Text(), c.Expected) << "base " << c.Base << ", link " << c.Link;
}

}  // namespace

TEST(UrlResolve, FollowsTheExamplesOfRfc3986) {
  for (const ResolveCase& c : RfcCases) ExpectResolved(c);
}

TEST(UrlResolve, TakesLinksAsPagesWriteThem) {
  for (const ResolveCase& c : PageCases) ExpectResolved(c);
}

TEST(UrlResolve, ABaseThatIsNoHttpUrlResolvesOnlyAbsoluteLinks) {
  const TUrlResolver resolver("mailto:a@example.com");
  EXPECT_TRUE(resolver.Base().IsEmpty());
  EXPECT_TRUE(resolver.Resolve("x.html").IsEmpty());
  EXPECT_EQ(resolver.Resolve("HTTP://Example.com").Text(), "http://example.com/");
}

// A Location header is resolved against the URL requested, with the same normal form.
TEST(UrlResolve, ResolvesALocationAgainstTheRequestedUrl) {
  EXPECT_EQ(ResolveUrl("http://example.com/docs", "/docs/").Text(), "http://example.com/docs/");
  EXPECT_EQ(ResolveUrl("http://example.com/docs", "http://EXAMPLE.com:80/docs/").Text(),
            "http://example.com/docs/");
  EXPECT_EQ(ResolveUrl("http://example.com/a/b", "../c?x=%2f").Text(), "http://example.com/c?x=%2F");
  EXPECT_TRUE(ResolveUrl("http://example.com/", "ftp://example.com/").IsEmpty());
  EXPECT_TRUE(ResolveUrl("http://example.com/", "").Text() == "http://example.com/");
}

struct NormalCase {
  std::string Url, Expected;
};

TEST(UrlNormalize, WritesTheNormalForm) {
  const NormalCase cases[] = {
      {"HTTP://WWW.Example.COM/Path/", "http://www.example.com/Path/"},
      {"http://example.com", "http://example.com/"},
      {"http://example.com:80/", "http://example.com/"},
      {"https://example.com:443/a", "https://example.com/a"},
      {"http://example.com:443/", "http://example.com:443/"},
      {"https://example.com:80/", "https://example.com:80/"},
      {"http://example.com:/", "http://example.com/"},
      {"http://example.com:0080/", "http://example.com/"},
      {"http://example.com:8080", "http://example.com:8080/"},
      {"http://example.com/a/./b/../c", "http://example.com/a/c"},
      {"http://example.com/../../x", "http://example.com/x"},
      {"http://example.com/%7efoo%2fbar", "http://example.com/~foo%2Fbar"},
      {"http://example.com/%41%42%2d%5F%7E", "http://example.com/AB-_~"},
      {"http://example.com/a?b=%2f%7e#frag", "http://example.com/a?b=%2F~"},
      {"http://example.com/Dir/Page.HTML?Q=Yes&b=", "http://example.com/Dir/Page.HTML?Q=Yes&b="},
      {"http://example.com/a/", "http://example.com/a/"},
      {"http://example.com/a", "http://example.com/a"},
      {"http://example.com/a?", "http://example.com/a?"},
      {"http://example.com/#", "http://example.com/"},
      {"http://User@Example.com/", "http://User@example.com/"},
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"http://127.0.0.1:80/", "http://127.0.0.1/"},
      {"  http://example.com/a b  ", "http://example.com/a%20b"},
      {"ftp://example.com/", ""},
      {"mailto:a@example.com", ""},
      {"example.com/x", ""},
      {"www.example.com", ""},
      {"", ""},
  };
  for (const NormalCase& c : cases) {
    const TUrl url = TUrl::FromText(c.Url);
    EXPECT_EQ(url.Text(), c.Expected) << c.Url;
    EXPECT_EQ(TUrl::FromText(url.Text()).Text(), c.Expected) << "twice: " << c.Url;
  }
}

TEST(UrlNormalize, ExposesSchemeHostAndPath) {
  const TUrl url = TUrl::FromText("HTTPS://user@Shop.Example.COM:8443/a/b?c=d#e");
  EXPECT_EQ(url.Scheme(), "https");
  EXPECT_EQ(url.Host(), "shop.example.com");
  EXPECT_EQ(url.PathAndQuery(), "/a/b?c=d");
  EXPECT_EQ(TUrl::FromText("http://[::1]/").Host(), "[::1]");
  EXPECT_EQ(TUrl().Host(), "");
  EXPECT_TRUE(TUrl::FromText("http://a/x") == TUrl::FromText("HTTP://A:80/x#y"));
}

// Plain paths ("a/b", "../c", "/d/./e") are resolved without the RFC parser; every one of
// them must resolve exactly as the parser resolves it. Writing "a" as "%61" (which the
// normal form decodes again) sends the same link through the parser.
TEST(UrlResolve, PlainPathsResolveAsTheParserResolvesThem) {
  const std::string bases[] = {"http://h", "http://h/", "http://h/b/c/d;p?q", "https://h:8443/b/c/",
                               "http://u@h/b/c.html?x=/y/", "http://h//b//"};
  std::vector<std::string> links = {"a"};
  for (std::size_t begin = 0; begin < links.size() && links.back().size() < 8; ++begin) {
    for (const char c : std::string_view("a./")) links.push_back(links[begin] + c);
  }
  links.insert(links.begin(), {".", "/", "..", "./", "../", "/.", "/..", "/./", "/../"});
  for (const std::string& base : bases) {
    const TUrlResolver resolver(base);
    for (const std::string& link : links) {
      std::string escaped;
      for (const char c : link) escaped += c == 'a' ? std::string("%61") : std::string(1, c);
      ASSERT_EQ(resolver.Resolve(link).Text(), resolver.Resolve(escaped).Text()) << base << " + " << link;
      ASSERT_EQ(resolver.Resolve(link).Host(), resolver.Resolve(escaped).Host()) << base << " + " << link;
      ASSERT_EQ(resolver.Resolve(link).PathAndQuery(), resolver.Resolve(escaped).PathAndQuery()) << base << " + " << link;
    }
  }
}

TEST(LinkRepair, EscapesWhatTheRfcForbidsAndKeepsTheRest) {
  EXPECT_EQ(RepairLink("a b", true), "a%20b");
  EXPECT_EQ(RepairLink("a\x01\x7f\xff", true), "a%01%7F%FF");
  EXPECT_EQ(RepairLink("//[::1]:80/[x]", true), "//[::1]:80/%5Bx%5D");
  EXPECT_EQ(RepairLink("a\\b?c\\d", true), "a/b?c%5Cd");
  EXPECT_EQ(RepairLink("a\\b", false), "a%5Cb");
  EXPECT_EQ(RepairLink("foo:a\\b", true), "foo:a%5Cb");
  EXPECT_EQ(RepairLink("x#a#b", true), "x");
  EXPECT_EQ(RepairLink("%zz%4", true), "%25zz%254");
  EXPECT_EQ(RepairLink("!$&'()*+,;=:@/?-._~%41", true), "!$&'()*+,;=:@/?-._~%41");
}
