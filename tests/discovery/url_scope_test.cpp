// The crawl's scope by pattern, the query parameters stripped from links, and nofollow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/LinkAdmission.h"
#include "discovery/PageReading.h"
#include "discovery/QueryStrip.h"
#include "discovery/UrlScope.h"

namespace {

using TVerdict = TUrlScope::TVerdict;

TEST(UrlScope, IncludeAndExcludeOnTheNormalForm) {
  struct TCase {
    std::vector<std::string> Include, Exclude;
    bool SkipLogout;
    const char* Url;
    TVerdict Expected;
  };
  const TCase cases[] = {
      {{}, {}, false, "http://h/a", TVerdict::In},
      {{"/docs/"}, {}, false, "http://h/docs/x", TVerdict::In},
      {{"/docs/"}, {}, false, "http://h/blog/x", TVerdict::Out},
      {{"/docs/", "/blog/"}, {}, false, "http://h/blog/x", TVerdict::In},  // any include
      {{}, {"\\.pdf$"}, false, "http://h/a.pdf", TVerdict::Out},
      {{}, {"\\.pdf$"}, false, "http://h/a.pdf?x=1", TVerdict::In},  // anchored at the URL's end
      {{"/docs/"}, {"/docs/old/"}, false, "http://h/docs/old/x", TVerdict::Out},  // exclude wins
      // Matched on the normal form: the host in lower case, escapes in upper case.
      {{"^http://h/%C3%A9"}, {}, false, "http://h/%C3%A9t%C3%A9", TVerdict::In},
      {{}, {}, true, "http://h/account/LogOut", TVerdict::Logout},
      {{}, {}, true, "http://h/sign-out.php", TVerdict::Logout},
      {{}, {}, true, "http://h/logoff", TVerdict::Logout},
      {{}, {}, true, "http://h/a?next=logout", TVerdict::In},  // the path only
      {{}, {}, false, "http://h/logout", TVerdict::In},          // no login: followed
      {{"/logout"}, {}, true, "http://h/logout", TVerdict::In},  // an include names it
      {{"/docs/"}, {}, true, "http://h/docs/logout", TVerdict::In},
  };
  for (const TCase& c : cases) {
    std::string problem;
    // A refused pattern gives an empty result and fills problem. The fatal assertion has to come
    // before the dereference below, and it prints the reason.
    const auto scope = TUrlScope::Make(c.Include, c.Exclude, c.SkipLogout, problem);
    ASSERT_TRUE(scope) << problem;
    EXPECT_EQ(scope->Test(c.Url), c.Expected) << c.Url;
  }
}

TEST(UrlScope, APatternThatDoesNotCompileIsRefusedWithRe2sMessage) {
  std::string problem;
  // "ok" compiles on its own, so one bad pattern in a list is enough to refuse the whole scope.
  EXPECT_FALSE(TUrlScope::Make({"ok", "a(b"}, {}, false, problem));
  EXPECT_EQ(problem, "--include: the pattern \"a(b\" does not compile: missing ): a(b");
  // The same bad-pattern rule on the exclude side: the message has to name --exclude, so the user
  // knows which option to correct.
  EXPECT_FALSE(TUrlScope::Make({}, {"[z-a]"}, false, problem));
  EXPECT_NE(problem.find("--exclude: the pattern \"[z-a]\" does not compile: invalid character class range"),
            std::string::npos)
      << problem;
  // A back-reference, which would need backtracking, is no RE2 pattern.
  EXPECT_FALSE(TUrlScope::Make({"(a)\\1"}, {}, false, problem));
  // A pattern of 100 KB is refused or compiled, never hangs; its text is not repeated whole.
  const std::string huge = "(" + std::string(100 * 1024, 'a') + "*)*x{1000}";
  // Both outcomes pass, since whether so large a pattern fits is left to RE2. On a refusal the
  // message must stay under 300 bytes, which a pattern of over 100 KB can only meet if it is cut.
  if (!TUrlScope::Make({huge}, {}, false, problem)) {
    EXPECT_LT(problem.size(), 300u);
  }
}

// Names are split at commas and trimmed, and each must match a whole parameter name without regard
// to case. A "*" stands for any run of characters, also an empty one.
TEST(QueryStrip, RemovesTheNamedParametersKeepingTheOthersInOrder) {
  struct TCase {
    const char* Names;
    const char* Url;
    const char* Expected;
  };
  // With "a*b*c", abxbc matches with "xb" under the second star and abc with both stars empty. acb
  // stays, because it does not end in c.
  const TCase cases[] = {
      {"utm_*,fbclid", "http://h/p?utm_source=x&id=3&utm_medium=y&fbclid=z&b=1", "http://h/p?id=3&b=1"},
      {"utm_*", "http://h/p?utm_source=x&utm_campaign", "http://h/p"},  // none left: no "?"
      {"utm_*", "http://h/p", "http://h/p"},
      {"sessionid", "http://h/p?SessionId=1&sessionid2=4", "http://h/p?sessionid2=4"},  // case ignored, whole name
      {"*id", "http://h/p?gclid=1&sid=2&idx=3", "http://h/p?idx=3"},
      {"a*b*c", "http://h/p?abxbc=1&abc=2&acb=3", "http://h/p?acb=3"},
      {" gclid , ", "http://h/p?x=1&gclid=2", "http://h/p?x=1"},
      {"x", "http://h/p?b=2&a=1&x=0", "http://h/p?b=2&a=1"},  // order kept, not sorted
  };
  for (const TCase& c : cases) EXPECT_EQ(TQueryStrip(c.Names).Apply(c.Url), c.Expected) << c.Names << " " << c.Url;
  // Blanks between commas give no name, so this list strips nothing and counts as empty.
  EXPECT_TRUE(TQueryStrip(" , ").Empty());
}

// Each test sets its rule in Settings first and then calls Admit, which runs a list of links
// through AdmitPageLinks as if found on the start page.
class ScopedAdmissionTest : public ::testing::Test {
 protected:
  ScopedAdmissionTest() {
    Settings.StartingUrl = "http://example.com/";
    // Without a depth limit, a missing link can only be due to the rule under test.
    Settings.NoDepthLimit = true;
  }
  std::vector<std::string> Admit(const TStringList& links) {
    // The visited set is new on each call, so links admitted by one call cannot hide those of the
    // next.
    TSortedStringList visited, skipExt, admitted;
    // Logout is a member so that a test can read it after Admit returns; clearing it keeps out the
    // entries of an earlier call.
    Logout.clear();
    AdmitPageLinks(links, "http://example.com/", 0, Settings, visited, skipExt, admitted, "", &Logout);
    return {admitted.begin(), admitted.end()};
  }
  TAdmissionSettings Settings;
  TStringList Logout;
};

TEST_F(ScopedAdmissionTest, TrackingVariantsOfOnePageAreOneLink) {
  // Stripping has to come before the check for duplicates. The first three links all become /a and
  // count once, while /b?id=1&utm_x=2 keeps its id and becomes /b?id=1.
  Settings.StripQuery = std::make_shared<const TQueryStrip>("utm_*,fbclid");
  const std::vector<std::string> admitted =
      Admit({"/a?utm_source=1", "/a?utm_source=2&fbclid=3", "/a", "/b?id=1&utm_x=2"});
  EXPECT_EQ(admitted, (std::vector<std::string>{"http://example.com/a", "http://example.com/b?id=1"}));
}

TEST_F(ScopedAdmissionTest, LogoutLinksAreSkippedAndReported) {
  std::string problem;
  Settings.Scope = TUrlScope::Make({}, {"/private/"}, true, problem);
  // Two kinds of refusal are mixed here: /private/x falls to the exclude, the first and last links
  // to the logout check.
  const std::vector<std::string> admitted = Admit({"/logout", "/a", "/private/x", "/user/sign-out?x=1"});
  EXPECT_EQ(admitted, (std::vector<std::string>{"http://example.com/a"}));
  // Only logout links are reported; /private/x is dropped without an entry. The reported URLs are
  // absolute and keep their query.
  EXPECT_EQ(Logout, (TStringList{"http://example.com/logout", "http://example.com/user/sign-out?x=1"}));
}

TEST(Nofollow, RelMetaRobotsAndTheirAbsenceSetTheLinksFollowed) {
  struct TCase {
    const char* Page;
    bool Respect;
    TStringList Expected;
  };
  // A nofollow in rel drops that one link, whereas a robots meta tag drops the links of the whole
  // page, the frame's source included. The value none works like nofollow here.
  const TCase cases[] = {
      {"<a href=a rel=nofollow>a</a><a href=b>b</a><a href=c rel='external NoFollow'>c</a>", true, {"b"}},
      {"<a href=a rel=nofollow>a</a><a href=b>b</a>", false, {"a", "b"}},  // off by default
      {"<a href=a rel=nofollower>a</a>", true, {"a"}},                    // a token, not a substring
      {"<meta name=robots content='noindex, nofollow'><a href=a>a</a><frame src=f>", true, {}},
      {"<meta name=robots content=none><a href=a>a</a>", true, {}},
      {"<meta name=otherbot content=nofollow><a href=a>a</a>", true, {"a"}},  // for another crawler
      {"<meta name=robots content=nofollow><a href=a>a</a>", false, {"a"}},
  };
  TPageReading reading;
  for (const TCase& c : cases) {
    // The facts are new for each page, so links of the previous case cannot add to this one.
    TPageFacts facts;
    // One reader serves all cases, so the switch must be set again before each Read; otherwise the
    // value of the previous case would still apply.
    reading.RespectNofollow(c.Respect);
    reading.Read(c.Page, "text/html", facts);
    EXPECT_EQ(facts.Links, c.Expected) << c.Page;
  }
  EXPECT_TRUE(ReadRobotsDirectives("noarchive, NOFOLLOW").NoFollow);
  // A crawler name before the colon limits the directive to that crawler, so it does not bind this
  // one.
  EXPECT_FALSE(ReadRobotsDirectives("otherbot: nofollow").NoFollow);
}

}  // namespace
