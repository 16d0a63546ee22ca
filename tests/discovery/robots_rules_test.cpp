// robots.txt: which group applies, how rules match, and what a fetch's answer means.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/RobotsAnswer.h"
#include "discovery/RobotsRules.h"

namespace {

// The tests check how a robots.txt text becomes rules and how those rules and a fetch's status
// decide what may be crawled. Most cases parse a small text and ask about paths, with a table for
// the matching rules and a random comparison against a plain matcher that tries every rule. Others
// cover the size cap, the crawl delay and the helpers that cut URLs into the parts a robots check
// needs. The last test goes from an HTTP status to a verdict, the rules to obey and a message for
// the user.
struct TRobotsCase {
  const char* Name;
  std::string RobotsTxt;
  std::vector<std::pair<const char*, bool>> Paths;  // path and query, allowed?
};

class RobotsMatching : public ::testing::TestWithParam<TRobotsCase> {};

TEST_P(RobotsMatching, DecidesEachPath) {
  // The text is parsed once and then asked about each path, so the answers must not depend on
  // earlier questions.
  const TRobotsRules rules = TRobotsRules::Parse(GetParam().RobotsTxt);
  for (const auto& [path, allowed] : GetParam().Paths)
    EXPECT_EQ(rules.IsAllowed(path), allowed) << GetParam().Name << ": " << path;
}

const TRobotsCase RobotsCases[] = {
    {"our group wins over star",
     "User-agent: *\nDisallow: /\n\nUser-agent: varnholtsitemap\nDisallow: /private\n",
     {{"/", true}, {"/page", true}, {"/private/x", false}}},
    {"product token with version and other case",
     "User-agent: VARNHOLTSITEMAP/2.1\nDisallow: /a\nUser-agent: *\nDisallow: /\n",
     {{"/a", false}, {"/b", true}}},
    {"a longer name is another agent",
     "User-agent: VarnholtSitemapPro\nDisallow: /\nUser-agent: *\nDisallow: /star\n",
     {{"/x", true}, {"/star", false}}},
    {"star group when ours is missing", "User-agent: Googlebot\nDisallow: /g\n\nUser-agent: *\nDisallow: /s\n",
     {{"/g", true}, {"/s", false}}},
    {"no matching group: no rules", "User-agent: Googlebot\nDisallow: /\n", {{"/", true}, {"/anything", true}}},
    {"rules before any user-agent are ignored", "Disallow: /\nUser-agent: *\nDisallow: /x\n",
     {{"/", true}, {"/x", false}}},
    {"groups for us merge",
     "User-agent: VarnholtSitemap\nDisallow: /a\n\nUser-agent: Other\nDisallow: /o\n\n"
     "User-agent: varnholtsitemap\nDisallow: /b\n",
     {{"/a", false}, {"/b", false}, {"/o", true}}},
    {"several agents share one group; sitemap line does not end it",
     "User-agent: Other\nUser-agent: VarnholtSitemap\nSitemap: http://h/s.xml\nDisallow: /shared\n"
     "User-agent: Third\nDisallow: /t\n",
     {{"/shared", false}, {"/t", true}}},
    {"an empty group of ours at the end allows all", "User-agent: *\nDisallow: /\nUser-agent: VarnholtSitemap\n",
     {{"/x", true}}},
    {"a blank line does not end the agent lines", "User-agent: VarnholtSitemap\n\nUser-agent: *\nDisallow: /\n",
     {{"/x", false}}},
    {"keys in any case, comments, CR line ends, spaces",
     "USER-AGENT : * # all\r\n  DISALLOW:/c #x\rallow:   /c/ok\r\n",
     {{"/c", false}, {"/c/ok", true}, {"/d", true}}},
    {"empty disallow forbids nothing", "User-agent: *\nDisallow:\n", {{"/", true}, {"/x", true}}},
    {"match is case-sensitive", "User-agent: *\nDisallow: /Private\n", {{"/Private", false}, {"/private", true}}},
    {"query is matched", "User-agent: *\nDisallow: /*?sort=\nDisallow: /search?\n",
     {{"/list?sort=asc", false}, {"/list?page=2&sort=asc", true}, {"/search?q", false}, {"/search", true}}},
    {"star matches any run",
     "User-agent: *\nDisallow: /*.pdf\nDisallow: /a*b*c\nDisallow: *private\n",
     {{"/docs/x.pdf", false}, {"/x.pdfs", false}, {"/abc", false}, {"/a/x/b/y/c/z", false}, {"/acb", true},
      {"/my/private/x", false}, {"/priv", true}}},
    {"dollar anchors the end",
     "User-agent: *\nDisallow: /*.php$\nDisallow: /exact$\nDisallow: /a$b\n",
     {{"/x.php", false}, {"/x.php?y", true}, {"/x.php5", true}, {"/exact", false}, {"/exact/", true},
      {"/a$b/c", false}}},
    {"longest match wins",
     "User-agent: *\nDisallow: /shop\nAllow: /shop/public\nDisallow: /shop/public/secret\nAllow: /*.css\n",
     {{"/shop/x", false}, {"/shop/public/y", true}, {"/shop/public/secret1", false}, {"/shop/a.css", true}}},
    {"wildcard rule beats a shorter literal",
     "User-agent: *\nAllow: /\nDisallow: /*/tmp/*\n",
     {{"/a/tmp/b", false}, {"/a/tmpx/b", true}}},
    {"allow wins a tie", "User-agent: *\nDisallow: /page\nAllow: /page\nDisallow: /p*$\nAllow: /p*$\n",
     {{"/page", true}, {"/pages", true}}},
    {"disallow wins when longer, whatever the order", "User-agent: *\nDisallow: /folder/\nAllow: /folder\n",
     {{"/folder/page", false}, {"/folder", true}}},
    {"percent-escapes compare after normalising",
     "User-agent: *\nDisallow: /%7Euser\nDisallow: /caf%c3%a9\nDisallow: /a%2fb\nDisallow: /x y\n"
     "Disallow: /\xC3\xBC" "ber\n",
     {{"/~user/x", false}, {"/%7euser", false}, {"/caf%C3%A9", false}, {"/a%2Fb", false}, {"/a/b", true},
      {"/x%20y", false}, {"/%C3%BCber", false}, {"/%c3%bcber", false}}},
    {"robots.txt itself is always allowed", "User-agent: *\nDisallow: /\n",
     {{"/robots.txt", true}, {"/robots.txt?x=1", true}, {"/robots.txt2", false}, {"", false}}},
    {"empty file", "", {{"/", true}}},
    {"garbage lines are skipped", "\xEF\xBB\xBFUser-agent: *\n<html>\nno colon here\nDisallow /x\nDisallow: /y\n",
     {{"/x", true}, {"/y", false}}},
};

// No name generator is given because the case names contain blanks, which test names may not have.
// The failure messages print the name instead.
INSTANTIATE_TEST_SUITE_P(Table, RobotsMatching, ::testing::ValuesIn(RobotsCases));

TEST(RobotsRules, SizeCapDropsTheCutLine) {
  // "Disallow: /cut" starts 12 bytes before the cap, so only "Disallow: /c" is inside it.
  std::string text = "User-agent: *\nDisallow: /early\n";
  // The loop stops while at least 300 bytes are still free below the cap, so the subtraction that
  // sizes the next line cannot wrap below zero.
  const std::string filler = "# " + std::string(100, 'x') + "\n";
  while (text.size() + filler.size() < RobotsMaxBytes - 300) text += filler;
  // The "#" and the line end are the 2 taken off, so the text is now exactly RobotsMaxBytes - 12
  // long and the next line starts there.
  text += "#" + std::string(RobotsMaxBytes - 12 - text.size() - 2, 'y') + "\n";
  text += "Disallow: /cut\nDisallow: /late\n";
  // Guards the arithmetic above: if the cut fell elsewhere, the checks below could pass without
  // testing a cut line.
  ASSERT_EQ(text.substr(RobotsMaxBytes - 12, 12), "Disallow: /c");
  const TRobotsRules rules = TRobotsRules::Parse(text);
  EXPECT_FALSE(rules.IsAllowed("/early"));
  EXPECT_TRUE(rules.IsAllowed("/c"));  // "Disallow: /c" would be a cut rule
  EXPECT_TRUE(rules.IsAllowed("/cut"));
  EXPECT_TRUE(rules.IsAllowed("/late"));
  // Only /early is left; a count of 2 would mean the cut line had been kept in some form.
  EXPECT_EQ(rules.RuleCount(), 1u);
}

TEST(RobotsRules, CrawlDelayOfTheMatchedGroup) {
  struct Case {
    const char* RobotsTxt;
    std::optional<double> Delay;
  };
  // Delays above 30 seconds are lowered to 30, and text or a negative number counts as no delay. A
  // group of our own without a delay does not borrow the 7 from the star group. When two groups of
  // ours merge, the later delay replaces the earlier one, so 3 wins over 2.
  const Case cases[] = {
      {"User-agent: *\nCrawl-delay: 5\n", 5.0},
      {"User-agent: *\nCrawl-delay: 0.5\n", 0.5},
      {"User-agent: *\nCrawl-delay: 120\n", 30.0},
      {"User-agent: *\nCrawl-delay: soon\n", std::nullopt},
      {"User-agent: *\nCrawl-delay: -1\n", std::nullopt},
      {"User-agent: *\nCrawl-delay: 7\nUser-agent: VarnholtSitemap\nDisallow: /x\n", std::nullopt},
      {"User-agent: VarnholtSitemap\nCrawl-delay: 2\nUser-agent: varnholtsitemap\nCrawl-delay: 3\n", 3.0},
      {"User-agent: Other\nCrawl-delay: 9\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TRobotsRules::Parse(c.RobotsTxt).CrawlDelaySeconds(), c.Delay) << c.RobotsTxt;
}

// The matching rules written out plainly: every rule is tried, "*" by backtracking.
bool GlobMatches(std::string_view pattern, std::string_view path) {
  if (pattern.empty()) return true;  // a rule matches any path it is a beginning of
  // Reached only when the "$" is the last character left; one further forward falls through to the
  // literal comparison at the end.
  if (pattern == "$") return path.empty();
  if (pattern.front() == '*') {
    // The bound includes path.size(), so the star can match nothing at all as well as the whole
    // rest of the path.
    for (std::size_t skip = 0; skip <= path.size(); ++skip)
      if (GlobMatches(pattern.substr(1), path.substr(skip))) return true;
    return false;
  }
  return !path.empty() && path.front() == pattern.front() && GlobMatches(pattern.substr(1), path.substr(1));
}

TEST(RobotsRules, AgreesWithEveryRuleTriedInTurn) {
  // Random rules and paths over a small alphabet, so that prefixes, wildcards and anchors
  // meet often; the trie and its shortcuts must give what trying every rule gives.
  const std::string alphabet = "/ab*$%.?";
  // A fixed seed gives the same rules and paths on each run, so a failure can be repeated.
  std::uint32_t seed = 42;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after very few steps, so the number is taken from
    // the upper half.
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::pair<bool, std::string>> written;
    std::string text = "User-agent: *\n";
    const std::uint32_t count = 1 + next(12);
    for (std::uint32_t r = 0; r < count; ++r) {
      std::string pattern = "/";
      const std::uint32_t length = next(6);
      // A pattern is "/" and up to five more characters. "#" is not in the alphabet, since it
      // would begin a comment and cut the rule short.
      for (std::uint32_t k = 0; k < length; ++k) pattern += alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];
      const bool allow = next(2) == 0;
      written.emplace_back(allow, pattern);
      text += (allow ? "Allow: " : "Disallow: ") + pattern + "\n";
    }
    const TRobotsRules rules = TRobotsRules::Parse(text);
    for (int p = 0; p < 40; ++p) {
      std::string path = "/";
      const std::uint32_t length = next(8);
      // Paths leave out "*" and "%": without escapes the path needs no normalising before the
      // plain matcher sees it. The 6 keeps the index off the string's closing zero.
      for (std::uint32_t k = 0; k < length; ++k) path += "/ab$.?"[next(6)];
      // Below the length of any pattern, so the first match always replaces it. If nothing
      // matches, the path stays allowed.
      int bestLength = -1;
      bool allowed = true;
      for (const auto& [allow, raw] : written) {
        // A "$" is an anchor only at the end; elsewhere it is a character like any other.
        const std::string pattern = NormaliseRobotsPath(raw);
        const bool matches = GlobMatches(pattern, path);
        const int length = static_cast<int>(pattern.size());
        // On equal length only an allow may replace the best rule, so the result does not depend
        // on the order of the lines. With "Allow: /a" and "Disallow: /a" the path is allowed
        // either way round.
        if (matches && (length > bestLength || (length == bestLength && allow))) {
          bestLength = length;
          allowed = allow;
        }
      }
      ASSERT_EQ(rules.IsAllowed(path), allowed) << text << "path: " << path;
    }
  }
}

TEST(RobotsRules, UrlHelpers) {
  // The query stays because rules can match it; the fragment goes because it is never sent to a
  // server.
  EXPECT_EQ(RobotsPathOf("http://h:8080/a/b?x=1#frag"), "/a/b?x=1");
  EXPECT_EQ(RobotsPathOf("https://h"), "");
  EXPECT_EQ(RobotsPathOf("/plain?q"), "/plain?q");
  EXPECT_EQ(RobotsTxtUrlOf("http://h:8080/a/b?x"), "http://h:8080/robots.txt");
  // User name and password are left out, so URLs that differ only in them share one robots.txt
  // address.
  EXPECT_EQ(RobotsTxtUrlOf("https://user:pw@h/x"), "https://h/robots.txt");
  EXPECT_EQ(RobotsHostRootOf("http://h?q"), "http://h/");
  EXPECT_EQ(RobotsTxtUrlOf("not a url"), "");
  const TRobotsRules rules = TRobotsRules::Parse("User-agent: *\nDisallow: /x\n");
  EXPECT_FALSE(rules.IsUrlAllowed("http://h/x#top"));
  EXPECT_TRUE(rules.IsUrlAllowed("http://h/"));
  // This URL has an empty path, which must be judged like the "/" above it.
  EXPECT_TRUE(rules.IsUrlAllowed("http://h"));
}

TEST(RobotsAnswer, StatusDecidesWhatIsFetched) {
  const std::string body = "User-agent: *\nDisallow: /x\n";
  const TRobotsAnswer ok = RobotsAnswerFor("http://h/", 200, body);
  EXPECT_EQ(ok.Verdict, TRobotsVerdict::ObeyRules);
  EXPECT_FALSE(ok.Rules.IsAllowed("/x"));
  EXPECT_TRUE(ok.Message.empty());

  // The body forbids /x on purpose: with these statuses it must be ignored, so the rules in the
  // answer have to be empty as well.
  for (const int status : {400, 401, 403, 404, 410, 301, 100}) {
    const TRobotsAnswer missing = RobotsAnswerFor("http://h/", status, body);
    EXPECT_EQ(missing.Verdict, TRobotsVerdict::AllowAll) << status;
    EXPECT_TRUE(missing.Rules.IsAllowed("/x")) << status;
  }

  const TRobotsAnswer unavailable = RobotsAnswerFor("http://host/", 503, body);
  EXPECT_EQ(unavailable.Verdict, TRobotsVerdict::HostBlocked);
  EXPECT_EQ(unavailable.Message,
            "robots.txt of http://host/ could not be read (503): nothing of this host was crawled");
  // 429 (once its retries are used up) is a server that could not answer, as 5xx.
  EXPECT_EQ(RobotsAnswerFor("http://host/", 429, body).Verdict, TRobotsVerdict::HostBlocked);
  // Status 0 stands for a fetch without an HTTP answer. The message then shows the given reason in
  // the place where a status number would be.
  const TRobotsAnswer silent = RobotsAnswerFor("http://host:81/", 0, "", "connection refused");
  EXPECT_EQ(silent.Verdict, TRobotsVerdict::HostBlocked);
  EXPECT_EQ(silent.Message,
            "robots.txt of http://host:81/ could not be read (connection refused): nothing of this host was crawled");
}

}  // namespace
