/*
 * Checks how the links found on a page become the URLs a crawl queues. A link is resolved against
 * the page or its base element, then tested for site, file extension, excluded names, text filter
 * and depth, and what passes is added to the admitted list unless it was visited. The fixture runs
 * each set of links both in one call and in two separate steps and demands the same outcome, so a
 * change to one path that misses the other fails here. The smaller tests after it pin down the
 * single decisions with tables of URLs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/LinkAdmission.h"

namespace {

// The list is built with its default comparison, which ignores letter case; that is why "JPG" is
// found although the text holds lower case extensions.
TSortedStringList DefaultSkipExtensions() {
  TSortedStringList list;
  for (const std::string& line : SplitLines(DefaultSkipExtensionsText)) list.Add(line);
  return list;
}

// Copies the list in its own sort order, so expected values in the tests are written in that order
// and not in the order of the links.
std::vector<std::string> Entries(const TSortedStringList& list) { return {list.begin(), list.end()}; }

// GoogleTest builds a new fixture for each test, so visited and admitted URLs do not carry over
// between tests, but they do between several Admit calls inside one test.
class AdmitPageLinksTest : public ::testing::Test {
 protected:
  // By default the depth does not restrict anything, so a test that is about something else need
  // not care for it.
  AdmitPageLinksTest() {
    Settings.StartingUrl = "http://example.com/";
    Settings.NoDepthLimit = true;
    Settings.DepthLimit = -1;
  }

  // Returns the whole admitted list, not just what this call added. A test that calls it again and
  // wants the new URLs alone must clear Admitted first.
  std::vector<std::string> Admit(const TStringList& links, int depth = 0,
                                 const std::string& pageUrl = "http://example.com/dir/p.html",
                                 const std::string& baseHref = "") {
    // The copy must be taken before AdmitPageLinks changes Admitted, so that both ways start from
    // the same list.
    TSortedStringList splitAdmitted = Admitted;
    AdmitPageLinks(links, pageUrl, depth, Settings, Visited, SkipExt, Candidates, Admitted, baseHref);
    // The same links in two halves, as a page read away from the lists is admitted: the
    // same URLs, whatever the storage of the candidates held before.
    PassingCandidates.assign(3, "stale storage");
    FindLinkCandidates(links, pageUrl, depth, Settings, SkipExt, PassingCandidates, baseHref);
    // This half alone looks at the visited URLs; the candidate search before it is not given that
    // list.
    AdmitUnvisitedCandidates(PassingCandidates, Visited, splitAdmitted);
    EXPECT_EQ(Entries(splitAdmitted), Entries(Admitted));
    return Entries(Admitted);
  }

  // URLs compare exactly, as the crawl compares them unless it folds letter case.
  TAdmissionSettings Settings;
  // Both lists must compare letter case by the same rule, or a URL could count as visited in one
  // and as new in the other.
  TSortedStringList Visited{TLetterCase::Exact}, Admitted{TLetterCase::Exact};
  TStringList PassingCandidates;
  TSortedStringList SkipExt = DefaultSkipExtensions();
  TStringList Candidates;
};

TEST(DefaultSkipExtensions, HoldsTheFiftyOneExtensionsEachEndedByCrLf) {
  const std::string text = DefaultSkipExtensionsText;
  const TStringList lines = SplitLines(text);
  // Stops the test on a wrong count, since front() and back() below need a list that is not empty.
  ASSERT_EQ(lines.size(), 51u);
  // Joining the lines again must give the exact text, which proves that the last line has its line
  // end too and that no blank line is hidden in between.
  EXPECT_EQ(JoinLines(lines), text);
  EXPECT_EQ(lines.front(), "ace");
  EXPECT_EQ(lines.back(), "zip");
  const TSortedStringList list = DefaultSkipExtensions();
  EXPECT_EQ(list.Count(), 51u);
  EXPECT_TRUE(list.Contains("JPG"));
  EXPECT_FALSE(list.Contains(""));
}

// Candidates keeps one entry for each link, in link order, even for links that are not queued: an
// empty link gives an empty entry and a mail link stays as written. Old content is replaced.
// "#top" resolves to the page itself, which was marked as visited, so it is missing from the
// queue, and the two spellings of x.html are queued once.
TEST_F(AdmitPageLinksTest, BuildsOneCandidatePerLinkAndQueuesThePassingOnes) {
  Visited.Add("http://example.com/dir/p.html");
  Candidates = {"left over"};
  const auto queue = Admit({"a b.html", "x.html#part", "#top", "", "x.html", "mailto:a@b.c"});
  EXPECT_EQ(Candidates, (TStringList{"http://example.com/dir/a%20b.html", "http://example.com/dir/x.html",
                                     "http://example.com/dir/p.html", "", "http://example.com/dir/x.html",
                                     "mailto:a@b.c"}));
  EXPECT_EQ(queue, (std::vector<std::string>{"http://example.com/dir/a%20b.html",
                                             "http://example.com/dir/x.html"}));
}

// Here the page itself is not marked as visited, so "#top" does bring p.html into the queue. The
// blank in "y.html #c" becomes "%20" once the fragment is cut off, which makes it a different URL
// from y.html.
TEST_F(AdmitPageLinksTest, RepeatedLinksShareTheirWorkButKeepTheirOwnCandidates) {
  // Links that differ only in their fragment or outer blanks are one link; a blank
  // before the "#" is part of the link.
  const auto queue = Admit({"y.html#a", " y.html#b", "y.html\t", "y.html #c", "#top", "y.html#a", "mailto:x@y.z"});
  EXPECT_EQ(Candidates, (TStringList{"http://example.com/dir/y.html", "http://example.com/dir/y.html",
                                     "http://example.com/dir/y.html", "http://example.com/dir/y.html%20",
                                     "http://example.com/dir/p.html", "http://example.com/dir/y.html",
                                     "mailto:x@y.z"}));
  EXPECT_EQ(queue, (std::vector<std::string>{"http://example.com/dir/p.html", "http://example.com/dir/y.html",
                                             "http://example.com/dir/y.html%20"}));
}

// Links are admitted when the depth of their page is below the limit: with limit 1 a page at depth
// 0 passes its links on, and a page at depth 1 does not. Limit 0 admits no links even from the
// start page.
TEST_F(AdmitPageLinksTest, KeepsToTheDepthLimit) {
  Settings.NoDepthLimit = false;
  Settings.DepthLimit = 0;
  EXPECT_TRUE(Admit({"a.html"}, 0).empty());

  Settings.DepthLimit = 1;
  EXPECT_EQ(Admit({"a.html"}, 0), (std::vector<std::string>{"http://example.com/dir/a.html"}));
  Admitted.Clear();
  EXPECT_TRUE(Admit({"b.html"}, 1).empty());

  Settings.NoDepthLimit = true;
  Settings.DepthLimit = -1;
  EXPECT_EQ(Admit({"c.html"}, 11), (std::vector<std::string>{"http://example.com/dir/c.html"}));
  Admitted.Clear();
  // The largest int as depth guards against adding one to it, which would overflow a signed
  // number.
  EXPECT_EQ(Admit({"d.html"}, 2147483647), (std::vector<std::string>{"http://example.com/dir/d.html"}));
}

// The mail test looks for its text anywhere and in any letter case, so "x?to=MailTo:y" is dropped
// although it would resolve to a web address. A query does not hide an extension, as
// "song.mp3?x=1" shows, while names without a dot, such as "script", and directories pass.
TEST_F(AdmitPageLinksTest, SkipsVisitedMailAndFileLinks) {
  Visited.Add("http://example.com/dir/seen.html");
  const auto queue = Admit({"seen.html", "MAILTO:someone", "x?to=MailTo:y", "pic.Gif", "song.mp3?x=1", "setup.exe",
                            "page.html", "sub/", "script"});
  EXPECT_EQ(queue, (std::vector<std::string>{"http://example.com/dir/page.html", "http://example.com/dir/script",
                                             "http://example.com/dir/sub/"}));
}

// A path that differs from a visited one only in letter case is another page, unless the
// crawl folds letter case; then it counts as visited and its spellings as one link.
TEST_F(AdmitPageLinksTest, LetterCaseOfThePathCountsUnlessFolded) {
  Visited.Add("http://example.com/dir/Seen.html");
  // The expected order puts "seen" before "U", and "U.HTML" before "u.html": the exact list orders
  // letters without regard to case first and lets case decide between otherwise equal URLs.
  EXPECT_EQ(Admit({"seen.HTML", "u.html", "u.html", "U.HTML"}),
            (std::vector<std::string>{"http://example.com/dir/seen.HTML", "http://example.com/dir/U.HTML",
                                      "http://example.com/dir/u.html"}));
  EXPECT_EQ(Candidates.size(), 4u);

  // Reset also empties the list, so the visited URL has to be added again. With case folded,
  // "seen.HTML" equals it, and of the three spellings of u.html the first one met is kept.
  Visited.Reset(TLetterCase::Ignored);
  Admitted.Reset(TLetterCase::Ignored);
  Visited.Add("http://example.com/dir/Seen.html");
  EXPECT_EQ(Admit({"seen.HTML", "u.html", "u.html", "U.HTML"}), (std::vector<std::string>{"http://example.com/dir/u.html"}));
}

TEST_F(AdmitPageLinksTest, StaysOnTheSiteAndOffExcludedSites) {
  Settings.StartingUrl = "http://www.example.com/";
  const auto queue = Admit({"http://example.com/a", "http://WWW.example.com/b", "http://blog.example.com/c",
                            "http://EXAMPLE.com/d", "http://example.org/", "https://example.org/e",
                            "/youtube.com.html", "http://example.com/go?u=EBAY.COM", "http://facebook.com/"},
                           0, "http://www.example.com/");
  EXPECT_EQ(queue, (std::vector<std::string>{"http://blog.example.com/c", "http://example.com/a",
                                             "http://example.com/d", "http://www.example.com/b"}));
}

// URLs are brought to one form before they are compared: dot segments are resolved, scheme and
// host put in lower case, the default port 80 removed and "%78" decoded to "x". So six spellings
// give a single d0/x.html. A javascript link leaves an empty candidate, and "?page=2" keeps the
// page's path and adds the query.
TEST_F(AdmitPageLinksTest, QueuesEverySpellingOfAPageAsOneUrl) {
  Visited.Add("http://example.com/dir/p.html");
  const auto queue = Admit({"/dir/../dir/d0/x.html", "d0/./x.html", "./d0/x.html", "d0/x.html#top",
                            "HTTP://Example.COM:80/dir/d0/x.html", "../dir/d0/%78.html", "p.html", "#top",
                            "javascript:void(0)", "tel:123", "?page=2", "clean-url"});
  EXPECT_EQ(Candidates[8], "");
  EXPECT_EQ(Candidates[7], "http://example.com/dir/p.html");
  EXPECT_EQ(queue, (std::vector<std::string>{"http://example.com/dir/clean-url", "http://example.com/dir/d0/x.html",
                                             "http://example.com/dir/p.html?page=2"}));
}

// "../other/" taken from /dir/p.html gives /other/, where "x.html" then lands. "#top" still means
// the page itself, not the base, which is why p.html is in the queue.
TEST_F(AdmitPageLinksTest, ResolvesAgainstTheBaseElement) {
  // The base itself is resolved against the page URL.
  EXPECT_EQ(Admit({"x.html", "/y.html", "#top"}, 0, "http://example.com/dir/p.html", "../other/"),
            (std::vector<std::string>{"http://example.com/dir/p.html", "http://example.com/other/x.html",
                                      "http://example.com/y.html"}));
  Admitted.Clear();
  // A base that is no http URL is ignored.
  EXPECT_EQ(Admit({"x.html"}, 0, "http://example.com/dir/p.html", "javascript:x"),
            (std::vector<std::string>{"http://example.com/dir/x.html"}));
  Admitted.Clear();
  // A base on another host takes the links there, where the same-site test drops them.
  EXPECT_TRUE(Admit({"x.html"}, 0, "http://example.com/dir/p.html", "http://cdn.other.org/").empty());
}

// With MustContainAll unset one matching item is enough, so "news.html" passes; once it is set,
// "2007" must be there too and only "news2007.html" is left.
TEST_F(AdmitPageLinksTest, AppliesTheUrlFilter) {
  Settings.MustContainList = {"news", "2007"};
  EXPECT_EQ(Admit({"news.html", "sport.html"}), (std::vector<std::string>{"http://example.com/dir/news.html"}));
  Admitted.Clear();
  Settings.MustContainAll = true;
  EXPECT_EQ(Admit({"news.html", "news2007.html"}),
            (std::vector<std::string>{"http://example.com/dir/news2007.html"}));
}

TEST(IsOffSite, ComparesHostsAtLabelBoundaries) {
  struct Case {
    std::string Start, Url;
    bool OffSite;
  };
  const Case cases[] = {
      // Addresses and localhost match only themselves.
      {"http://127.0.0.1:8080/", "http://127.0.0.1:9090/x", false},
      {"http://127.0.0.1/", "http://27.0.0.1/", true},
      {"http://127.0.0.1/", "http://127.0.0.10/", true},
      {"http://127.0.0.1/", "http://[::1]/", true},
      {"http://[::1]/", "http://[::1]:81/", false},
      {"http://localhost/", "http://LOCALHOST/a", false},
      {"http://localhost/", "http://www.localhost/", true},
      {"http://localhost/", "http://a.localhost/", true},
      // Names: the host, with or without "www.", its sub-domains and parent domains.
      {"http://example.com/", "http://ample.com/", true},
      {"http://example.com/", "http://example.com.attacker.net/", true},
      {"http://example.com/", "http://blog.example.com/", false},
      {"http://example.com/", "http://www.example.com/", false},
      {"http://example.com/", "http://EXAMPLE.com/", false},
      {"http://example.com/", "http://notexample.com/", true},
      {"http://example.com/", "http://example.com.au/", true},
      {"http://example.com/", "http://example.com:8080/", false},
      {"https://example.com/", "http://example.com/", false},
      {"http://www.example.com/", "http://example.com/a", false},
      {"http://www.example.com/", "http://WWW.example.com/a", false},
      {"http://www.example.com/", "http://blog.example.com/a", false},
      {"http://www.example.com/", "http://example.org/", true},
      {"http://shop.example.com/", "http://example.com/", false},
      {"http://shop.example.com/", "http://other.example.com/", true},
      {"http://shop.example.com/", "http://com/", true},
      {"http://a.www.b.com/", "http://a.b.com/", true},
      {"http://example.com/", "http://user@other.org/", true},
      {"http://example.com/", "http://other.org/?example.com", true},
      // No host, no site.
      {"http://www.example.com/", "", true},
      {"http://www.example.com/", "mailto:a@www.example.com", true},
      {"", "http://example.com/", true},
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOffSite(c.Start, c.Url), c.OffSite) << c.Start << " " << c.Url;
}

// Dots in directories, query and fragment are ignored. "archive.tar.gz" gives "tar.gz", which is
// not in the list, so it is not skipped, whereas "a.gz" is. A name that holds "=" is not skipped
// either, nor is a path that ends with a slash.
TEST(HasSkippedExtension, TakesTheTextAfterTheFirstDotOfTheDocument) {
  const TSortedStringList list = DefaultSkipExtensions();
  struct Case {
    std::string Url;
    bool Skipped;
  };
  const Case cases[] = {
      {"http://h/photo.JPG", true},       {"http://h/a.b/photo.jpg#x", true}, {"http://h/show.php?f=a.jpg", false},
      {"http://h/archive.tar.gz", false}, {"http://h/a.gz", true},           {"http://h/zip", false},
      {"http://h/file.", false},          {"http://h/a.js/", false},         {"http://h/page=x.gif", false},
      {"http://h/x.css?v=2", true},       {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasSkippedExtension(list, c.Url), c.Skipped) << c.Url;

  // A list with a blank entry must not match URLs that have no extension, or plain directories
  // would be skipped.
  TSortedStringList withBlankLine = list;
  withBlankLine.Add("");
  EXPECT_FALSE(HasSkippedExtension(withBlankLine, "http://h/dir/"));
}

// This is a plain text search without regard to host or label borders, so "myfacebook.community"
// matches through "facebook.com" inside it. A partial name does not: "amazon.co" lacks its last
// letter.
TEST(IsExcludedSite, FindsTheNamesAnywhereInAnyCase) {
  EXPECT_TRUE(IsExcludedSite("http://www.facebook.com/x"));
  EXPECT_TRUE(IsExcludedSite("http://de.WIKIPEDIA.org/"));
  EXPECT_TRUE(IsExcludedSite("http://example.com/youtube.com.html"));
  EXPECT_TRUE(IsExcludedSite("http://shop.example.com/?r=amazon.com"));
  EXPECT_TRUE(IsExcludedSite("http://ebay.com"));
  EXPECT_FALSE(IsExcludedSite("http://example.com/ebay.html"));
  EXPECT_FALSE(IsExcludedSite(""));
  // At either end of the text, inside a longer name, and cut short.
  EXPECT_TRUE(IsExcludedSite("EBAY.COM"));
  EXPECT_TRUE(IsExcludedSite("http://x/a.b.c.myfacebook.community"));
  EXPECT_FALSE(IsExcludedSite("http://x/amazon.co"));
  EXPECT_FALSE(IsExcludedSite("http://x/bay.com.ebay"));
}

// An empty list restricts nothing, and both lists must agree for a URL to pass. The "all" flag of
// the second list weakens it: with "print" and "mail" both required for a rejection, the URL
// passes, and is rejected once "?mail" is added.
TEST(PassesUrlFilter, ActsOnAnyOrAllItems) {
  struct Case {
    TStringList MustContain, MustNotContain;
    bool ContainAll, NotContainAll;
    std::string Url;
    bool Passes;
  };
  const std::string url = "http://example.com/news/Print.html";
  const Case cases[] = {
      {{}, {}, false, false, url, true},
      {{"news", "2007"}, {}, false, false, url, true},
      {{"news", "2007"}, {}, true, false, url, false},
      {{"NEWS", "print"}, {}, true, false, url, true},
      {{"sport"}, {}, false, false, url, false},
      {{}, {"print", "mail"}, false, false, url, false},
      {{}, {"print", "mail"}, false, true, url, true},
      {{}, {"print", "mail"}, false, true, url + "?mail", false},
      {{"news"}, {"print"}, false, false, url, false},
      {{"news"}, {"sport"}, false, false, url, true},
  };
  for (const Case& c : cases) {
    TAdmissionSettings settings;
    settings.MustContainList = c.MustContain;
    settings.MustNotContainList = c.MustNotContain;
    settings.MustContainAll = c.ContainAll;
    settings.MustNotContainAll = c.NotContainAll;
    EXPECT_EQ(PassesUrlFilter(settings, c.Url), c.Passes) << c.Url;
  }
}

// The count is of list items found, not of places in the text: "a" occurs twice in "xaax" and
// counts once, while the same item listed twice counts twice.
TEST(CountFilterMatches, CountsEachItemOnce) {
  EXPECT_EQ(CountFilterMatches({"a", "b"}, "xaax"), 1);
  EXPECT_EQ(CountFilterMatches({"A", "b"}, "ab"), 2);
  EXPECT_EQ(CountFilterMatches({"c"}, "ab"), 0);
  EXPECT_EQ(CountFilterMatches({"a", "a"}, "a"), 2);
}

}  // namespace

namespace {

// What the filter or the depth limit kept out is told apart, each with the link it came
// from; links off the site, mail links and skipped files are no such links.
TEST_F(AdmitPageLinksTest, TellsTheLinksTheFilterOrTheDepthKeptOut) {
  Settings.MustNotContainList = {"skip"};
  const TStringList links = {"a.html", "skip.html", "mailto:x@example.com", "http://other.test/",
                             "b.png", "a.html#top", "c.html"};
  TCandidateDetails details;
  TStringList candidates;
  FindLinkCandidates(links, "http://example.com/dir/p.html", 0, Settings, SkipExt, candidates, {}, nullptr, &details);
  EXPECT_EQ(candidates, (TStringList{"http://example.com/dir/a.html", "http://example.com/dir/c.html"}));
  // Position 5, "a.html#top", is missing because it repeats the link at 0, and the first position
  // is the one reported.
  EXPECT_EQ(details.LinkOf, (std::vector<std::size_t>{0, 6}));
  EXPECT_EQ(details.Filtered, (TStringList{"http://example.com/dir/skip.html"}));
  EXPECT_EQ(details.FilteredLinkOf, (std::vector<std::size_t>{1}));
  EXPECT_TRUE(details.TooDeep.empty());

  Settings.NoDepthLimit = false;
  Settings.DepthLimit = 1;
  // The same details object is used again to show that a call replaces its content. A page at
  // depth 1 with limit 1 passes nothing on, so the former candidates move to TooDeep.
  FindLinkCandidates(links, "http://example.com/dir/p.html", 1, Settings, SkipExt, candidates, {}, nullptr, &details);
  EXPECT_TRUE(candidates.empty());
  EXPECT_EQ(details.TooDeep, (TStringList{"http://example.com/dir/a.html", "http://example.com/dir/c.html"}));
  EXPECT_EQ(details.TooDeepLinkOf, (std::vector<std::size_t>{0, 6}));
  // One entry and not two: the earlier result is gone, and "skip.html" counts as filtered, not as
  // too deep, even when both would keep it out.
  EXPECT_EQ(details.Filtered.size(), 1u);
}

}  // namespace
