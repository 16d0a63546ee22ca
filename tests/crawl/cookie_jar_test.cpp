// The cookies of a Netscape cookie file: which lines are read, and where each cookie goes.
#include <gtest/gtest.h>

#include <string>

#include "crawl/CookieJar.h"
#include "crawl/HttpLogin.h"

namespace {

// A fixed clock, handed to both reading and lookup, so expiry results do not depend on the day the
// tests run.
constexpr std::int64_t Now = 1'800'000'000;

// Joins the seven tab-separated fields in file order. Lines with a missing field or a non-numeric
// expiry cannot be made here, so the tests spell those out by hand.
std::string Line(const std::string& domain, const char* subdomains, const std::string& path, const char* secure,
                 std::int64_t expires, const std::string& name, const std::string& value) {
  return domain + "\t" + subdomains + "\t" + path + "\t" + secure + "\t" + std::to_string(expires) + "\t" + name +
         "\t" + value + "\n";
}

TEST(CookieJar, EachCookieGoesOnlyWhereItsDomainPathSecureFlagAndExpiryAllow) {
  // The comment and the blank line count neither as cookies nor as bad lines, yet a line starting
  // with #HttpOnly_ is a cookie although it begins with #. That gives seven cookies from nine
  // lines.
  const std::string file = "# Netscape HTTP Cookie File\n\n" +
                           Line("example.com", "FALSE", "/", "FALSE", 0, "host", "1") +        // session cookie
                           Line(".example.com", "TRUE", "/", "FALSE", Now + 60, "sub", "2") +  // and subdomains
                           Line("example.com", "FALSE", "/app", "FALSE", Now + 60, "app", "3") +
                           Line("example.com", "FALSE", "/", "TRUE", Now + 60, "sec", "4") +
                           "#HttpOnly_" + Line("example.com", "FALSE", "/", "FALSE", 0, "ho", "5") +
                           Line("other.org", "TRUE", "/", "FALSE", 0, "other", "6") +
                           Line("example.com", "FALSE", "/", "FALSE", Now + 10, "soon", "7");
  // Expiry is tested twice: here against the time of reading, and again in HeaderFor against the
  // time of the request. The cookie "soon", due at Now + 10, therefore gets into the jar and is
  // left out at Now + 20.
  const TCookieFileRead read = TCookieJar::ReadText(file, Now);
  ASSERT_TRUE(read.Jar);
  EXPECT_EQ(read.Cookies, 7u);
  EXPECT_EQ(read.BadLines, 0u);
  const TCookieJar& jar = *read.Jar;
  struct TCase {
    const char* Url;
    std::int64_t At;
    const char* Expected;
  };
  // Cookies with equally long paths keep their file order, so "app" moves to the front for
  // /app/page although it stands fourth in the file's text, after "host" and "sub". An expiry of 0
  // never runs out: "host" and "ho" are still sent at Now + 20. An empty string means no cookie
  // matches.
  const TCase cases[] = {
      {"http://example.com/", Now, "host=1; sub=2; ho=5; soon=7"},
      {"https://example.com/", Now, "host=1; sub=2; sec=4; ho=5; soon=7"},  // secure only over https
      {"http://example.com/app/page", Now, "app=3; host=1; sub=2; ho=5; soon=7"},  // longer path first
      {"http://example.com/app", Now, "app=3; host=1; sub=2; ho=5; soon=7"},
      {"http://example.com/apple", Now, "host=1; sub=2; ho=5; soon=7"},  // /app is no prefix of /apple's path
      {"http://www.example.com/", Now, "sub=2"},                       // subdomain flag
      {"http://badexample.com/", Now, ""},                             // not a subdomain
      {"http://example.com/", Now + 20, "host=1; sub=2; ho=5"},        // expired during the crawl
      {"http://other.org/x", Now, "other=6"},
  };
  for (const TCase& c : cases) EXPECT_EQ(jar.HeaderFor(c.Url, c.At), c.Expected) << c.Url;
}

TEST(CookieJar, BadLinesAreSkippedAndCountedExpiredAndPublicSuffixCookiesRefused) {
  const std::string file = Line("example.com", "FALSE", "/", "FALSE", 0, "ok", "1") +
                           "example.com\tFALSE\t/\tFALSE\t0\tsix-fields\n" +             // line 2
                           Line("example.com", "MAYBE", "/", "FALSE", 0, "flag", "1") +  // bad flag
                           Line("example.com", "FALSE", "nopath", "FALSE", 0, "path", "1") +
                           Line("example.com", "FALSE", "/", "FALSE", 0, "bad name", "1") +
                           Line("example.com", "FALSE", "/", "FALSE", 0, "semi", "a;b") +
                           "example.com\tFALSE\t/\tFALSE\tsoon\tx\t1\n" +  // expiry no number
                           std::string(1 << 20, 'x') + "\n" +              // a 1 MB line
                           Line("example.com", "FALSE", "/", "FALSE", Now - 1, "old", "1") +
                           Line("com", "TRUE", "/", "FALSE", 0, "tld", "1") +
                           Line(".co.uk", "TRUE", "/", "FALSE", 0, "suffix", "1") +
                           Line("localhost", "FALSE", "/", "FALSE", 0, "local", "1") +
                           Line("127.0.0.1", "FALSE", "/", "FALSE", 0, "ip", "1");
  const TCookieFileRead read = TCookieJar::ReadText(file, Now);
  ASSERT_TRUE(read.Jar);
  EXPECT_EQ(read.BadLines, 7u);
  // Lines are counted from 1, and the first one is good.
  EXPECT_EQ(read.FirstBadLine, 2u);
  EXPECT_EQ(read.Expired, 1u);
  EXPECT_EQ(read.PublicSuffix, 2u);
  EXPECT_EQ(read.Cookies, 3u);
  EXPECT_EQ(read.Jar->HeaderFor("http://example.com/", Now), "ok=1");
  // The .co.uk cookie has the subdomain flag, so it would be sent here had it been kept.
  EXPECT_EQ(read.Jar->HeaderFor("http://www.co.uk/", Now), "");
  EXPECT_EQ(read.Jar->HeaderFor("http://localhost:8080/", Now), "local=1");  // any port
  EXPECT_EQ(read.Jar->HeaderFor("http://127.0.0.1/", Now), "ip=1");
}

TEST(CookieJar, AFileThatCannotBeReadSaysSo) {
  // A null Jar is the sign of failure, and Problem then names the path. A file with bad lines, by
  // contrast, still yields a jar.
  const TCookieFileRead read = TCookieJar::ReadFile("/nonexistent/cookies.txt", Now);
  EXPECT_FALSE(read.Jar);
  EXPECT_EQ(read.Problem, "the cookie file /nonexistent/cookies.txt cannot be read");
}

TEST(RequestHeader, InjectionAndTransferFieldsAreRefused) {
  struct TCase {
    // A std::string rather than a char pointer, because one case holds a NUL in the middle and its
    // length, 8, must be given explicitly.
    std::string Line;
    const char* Problem;  // empty: accepted
  };
  // The cases also fix the order of checks and the wording. "X\rA" is reported for its CR, not as
  // a bad name. The barred names match in any letter case and are repeated as the user wrote them.
  // A line without a colon is not quoted in its message, so a value pasted by mistake does not
  // show up there.
  const TCase cases[] = {
      {"X-Token: abc", ""},
      {"Authorization:  Bearer t ", ""},
      {"X-Empty:", ""},
      {"X-A: a\r\nX-B: b", "a header name or value holding CR, LF or NUL is refused"},
      {"X-A: a\nb", "a header name or value holding CR, LF or NUL is refused"},
      {std::string("X-A: a\0b", 8), "a header name or value holding CR, LF or NUL is refused"},
      {"X\rA: a", "a header name or value holding CR, LF or NUL is refused"},
      {"Host: evil.example", "Host cannot be set"},
      {"content-length: 5", "content-length cannot be set"},
      {"no colon secret", "a header is written 'Name: value'"},
      {": value", "\"\" is no header name"},
      {"Bad Name: v", "\"Bad Name\" is no header name"},
  };
  for (const TCase& c : cases) {
    THttpHeaderField field;
    EXPECT_EQ(ReadRequestHeader(c.Line, field), c.Problem) << c.Line;
  }
  THttpHeaderField field;
  // Blanks around the value are dropped and those inside stay: two leading and one trailing space
  // go, leaving "Bearer t". The call must succeed before the field is worth comparing.
  ASSERT_EQ(ReadRequestHeader("Authorization:  Bearer t ", field), "");
  EXPECT_EQ(field, (THttpHeaderField{"Authorization", "Bearer t"}));
}

}  // namespace
