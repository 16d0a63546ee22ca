// The checks of typed addresses that both front ends use (the starting URL, where site
// maps are published, the proxy): what they clean, and what they refuse and why.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "crawl/StartingUrl.h"

namespace {

constexpr const char* NotHttp = "it is not an http or https URL";
constexpr const char* NoHost = "it has no host that can be read";
constexpr const char* BadPort = "the port must be a number from 1 to 65535";

TEST(StartingUrl, CleansTheAddressAndSaysWhyItIsRefused) {
  struct TCase {
    std::string Typed, Cleaned, Problem;  // Problem empty: the address is crawled
  };
  const TCase cases[] = {
      // Trimmed, "www" completed, spaces encoded; the fragment stays (the queue drops it).
      {" www.example.com ", "http://www.example.com", ""},
      {"\t\r\n http://example.com/my page.html\x01", "http://example.com/my%20page.html", ""},
      {"http://example.com/#top", "http://example.com/#top", ""},
      {"https://example.com/", "https://example.com/", ""},
      {"https://Example.COM:8443/x", "https://Example.COM:8443/x", ""},
      {"http://127.0.0.1:18082/", "http://127.0.0.1:18082/", ""},
      {"http://[::1]:8080/", "http://[::1]:8080/", ""},
      {"http://a:65535/", "http://a:65535/", ""},
      // The scheme, in exact letter case.
      {"example.com", "example.com", NotHttp},
      {"WWW.example.com", "WWW.example.com", NotHttp},
      {"HTTP://example.com", "HTTP://example.com", NotHttp},
      {"ftp://example.com/", "ftp://example.com/", NotHttp},
      {"my page", "my%20page", NotHttp},
      {"http", "http", NotHttp},
      {"   ", "", NotHttp},
      {"", "", NotHttp},
      // A host that is a name or an address, a port from 1 to 65535.
      {"http://", "http://", NoHost},
      {"http://[::1", "http://[::1", NoHost},
      {"http://127.0.0.1 :18082/", "http://127.0.0.1%20:18082/",
       "the host \"127.0.0.1%20\" is not a name or an address"},
      {"http://a..b/", "http://a..b/", "the host \"a..b\" is not a name or an address"},
      {"http://a:0/", "http://a:0/", BadPort},
      {"http://a:65536/", "http://a:65536/", BadPort},
  };
  for (const TCase& c : cases) {
    const TStartingUrlCheck check = CheckStartingUrl(c.Typed);
    EXPECT_EQ(check.Url, c.Cleaned) << c.Typed;
    EXPECT_EQ(check.Problem, c.Problem) << c.Typed;
    EXPECT_EQ(check.Usable(), c.Problem.empty()) << c.Typed;
  }
}

// Where split site maps are published: the same test of scheme, host and port, with only
// the blanks around it trimmed.
TEST(StartingUrl, ASitemapAddressIsAnHttpOrHttpsUrlWithAHost) {
  struct TCase {
    std::string Typed, Cleaned, Problem;
  };
  const TCase cases[] = {
      {" https://maps.example/sitemaps/ ", "https://maps.example/sitemaps/", ""},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080", ""},
      {"not a url", "not a url", NotHttp},
      {"www.example.com/maps/", "www.example.com/maps/", NotHttp},
      {"http:maps", "http:maps", NotHttp},
      {"", "", NotHttp},
      {"http://", "http://", NoHost},
      {"http://maps example/", "http://maps example/", "the host \"maps%20example\" is not a name or an address"},
      {"https://maps..example/", "https://maps..example/", "the host \"maps..example\" is not a name or an address"},
      {"http://a:65536/", "http://a:65536/", BadPort},
  };
  for (const TCase& c : cases) {
    const TStartingUrlCheck check = CheckSitemapUrl(c.Typed);
    EXPECT_EQ(check.Url, c.Cleaned) << c.Typed;
    EXPECT_EQ(check.Problem, c.Problem) << c.Typed;
  }
}

TEST(StartingUrl, AProxyIsAHostAndAPort) {
  const std::pair<std::string, std::string> hosts[] = {
      {"proxy.example", ""},
      {"Proxy.Example", ""},
      {"10.0.0.1", ""},
      {"[::1]", ""},
      {"", "no proxy host is given"},
      {"http://proxy", "the proxy host \"http://proxy\" is not a name or an address"},
      {"proxy:3128", "the proxy host \"proxy:3128\" is not a name or an address"},
      {"proxy/path", "the proxy host \"proxy/path\" is not a name or an address"},
      {"a b", "the proxy host \"a b\" is not a name or an address"},
  };
  for (const auto& [host, problem] : hosts) EXPECT_EQ(ProxyHostProblem(host), problem) << host;
  const std::string badPort = "the proxy port must be a number from 1 to 65535";
  const std::pair<std::string, std::string> ports[] = {
      {"80", ""}, {"65535", ""}, {"1", ""}, {"0", badPort}, {"65536", badPort}, {"", badPort}, {"8o", badPort}, {"-1", badPort},
  };
  for (const auto& [port, problem] : ports) EXPECT_EQ(ProxyPortProblem(port), problem) << port;
}

}  // namespace
