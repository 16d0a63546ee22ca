// The page handlers: a page's raw links and title as page completion receives them.

#include <gtest/gtest.h>

#include <string>

#include "discovery/PageHandlers.h"
#include "discovery/RefreshLink.h"
#include "discovery/xplic.h"

namespace {

// One page through a wired tokenizer, as page completion runs it.
struct TPageRun {
  TkocHttpinterp Parser;
  std::string PageTitle;
  TStringList PageLinkList;
  // Declared after the title and the list because members are initialised in that order and the
  // handlers are given both. The tests read the results from those two members.
  TPageHandlers Handlers{PageTitle, PageLinkList};

  TPageRun() { Handlers.Attach(Parser); }

  void Read(std::string_view page) {
    // Without this the links of the page before would still be in the list when a test reads a
    // second page through the same run.
    Handlers.ClearLinks();
    Parser.LoadContent(page);
    // Must come before Execute: a page without a usable title keeps this default, while setting it
    // afterwards would overwrite the title just found.
    PageTitle = "Untitled";
    Handlers.BeginPage();
    Parser.Execute();
  }
};

struct TLinkCase {
  const char* Page;
  TStringList Links;
};

class PageLinks : public ::testing::TestWithParam<TLinkCase> {};

// The whole list is compared, so the order, repeated links and the empty entries count as well.
TEST_P(PageLinks, AppendsHrefOfATagsAndSrcOfFrameTags) {
  TPageRun run;
  run.Read(GetParam().Page);
  EXPECT_EQ(run.PageLinkList, GetParam().Links) << "page: " << GetParam().Page;
}

// An "a" or "frame" tag without its own attribute still adds an empty entry, so a frame with only
// an href gives "". Where href is given twice the first one counts. The quoted "<" in title='1<2'
// makes the whole tag drop out, so not even an empty entry appears for it.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, PageLinks,
    ::testing::Values(TLinkCase{"<a name=top>", {""}}, TLinkCase{"<a href=''>", {""}},
                      TLinkCase{"<a href=' \t '>", {""}}, TLinkCase{"<A HREF=' x.html '>", {"x.html"}},
                      TLinkCase{"<a href='a.php?x=1&amp;y=2'>", {"a.php?x=1&y=2"}},
                      TLinkCase{"<a href=one.html href=two.html>", {"one.html"}},
                      TLinkCase{"<a class=x hRef=\"b.html\">", {"b.html"}},
                      TLinkCase{"<frame src=menu.html>", {"menu.html"}}, TLinkCase{"<FRAME SRC=m.html>", {"m.html"}},
                      TLinkCase{"<frame href=x.html>", {""}},
                      TLinkCase{"<iframe src=menu.html><area href=x.html><link href=s.css><img src=i.png>"
                                "<base href=/><form action=f><meta name=refresh content='0;url=r'>",
                                {}},
                      TLinkCase{"</a><abbr href=x><frameset src=y><a/ href=z>", {}},
                      TLinkCase{"<a title='1<2' href=x.html>", {}},
                      TLinkCase{"<a href=x><p><a href=x>", {"x", "x"}},
                      TLinkCase{"<!-- <a href=c.html> --><script>'<a href=s.html>'</script>", {}},
                      TLinkCase{"<a href=1><frame src=2><a href=3>", {"1", "2", "3"}}));

struct TTitleCase {
  const char* Page;
  const char* Title;
};

class PageTitles : public ::testing::TestWithParam<TTitleCase> {};

TEST_P(PageTitles, KeepsTheLastTextRightAfterATitleTag) {
  TPageRun run;
  run.Read(GetParam().Page);
  EXPECT_EQ(run.PageTitle, GetParam().Title) << "page: " << GetParam().Page;
}

// What counts is the tag just before a text. In "A<b>B</b>" the B follows a "b" tag, so the title
// stays "A"; in "T</title>after" the last text follows "/title" and is passed over. A comment in
// between does not break the link to the title tag.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, PageTitles,
    ::testing::Values(TTitleCase{"<title>Home</title>", "Home"},
                      TTitleCase{"<title>A</title>x<title>B</title>", "B"},
                      TTitleCase{"<title></title>", "Untitled"}, TTitleCase{"<p>no title</p>", "Untitled"},
                      TTitleCase{"<title>A > B</title>", "Untitled"}, TTitleCase{"<title>A<b>B</b></title>", "A"},
                      TTitleCase{"<TITLE>Caf&eacute; \r\n   Menu</TITLE>", "Caf\xC3\xA9 Menu"},
                      TTitleCase{"<title><!-- x -->Home</title>", "Home"},
                      TTitleCase{"<Title lang=en>\r\n  Spaced  out \r\n</Title>", "Spaced out"},
                      TTitleCase{"<title>T</title>after", "T"}, TTitleCase{"<title/>x", "Untitled"}));

TEST(PageHandlers, ClearedLinkListHoldsOnlyTheNextPagesLinks) {
  TPageRun run;
  // The first page leaves long strings in the list and the second brings more links, all of them
  // short. A list that reuses its old entries must shorten their texts and also grow from three to
  // four.
  const std::string longLink(600, 'x');
  run.Read("<a href='" + longLink + "'><a href=a-much-longer-link-than-sso.html><a href=b>");
  EXPECT_EQ(run.PageLinkList, (TStringList{longLink, "a-much-longer-link-than-sso.html", "b"}));
  run.Read("<a href=c><frame src=d><a href=e><a href=f>");
  EXPECT_EQ(run.PageLinkList, (TStringList{"c", "d", "e", "f"}));
  run.Handlers.ClearLinks();
  EXPECT_TRUE(run.PageLinkList.empty());
}

TEST(PageHandlers, LastTagNameCarriesOverToTheNextPage) {
  TPageRun run;
  EXPECT_EQ(run.Handlers.LastTagName(), "");
  // The page ends right at the title tag, so no text follows it and the default title stays. The
  // tag name is kept in the case it was written in.
  run.Read("<p>first<TITLE>");
  EXPECT_EQ(run.PageTitle, "Untitled");
  EXPECT_EQ(run.Handlers.LastTagName(), "TITLE");
  // The carried TITLE makes the leading text of this page its title. The p tag then takes over as
  // last tag, so "more" does not replace it.
  run.Read("Next page\n<p>more");
  EXPECT_EQ(run.PageTitle, "Next page");
  EXPECT_EQ(run.Handlers.LastTagName(), "p");
  // Rejected tags, comments and declarations leave it alone.
  run.Read("<title><!-- c --><!x><b title='<'>Kept");
  EXPECT_EQ(run.Handlers.LastTagName(), "title");
  // A closing tag keeps its slash in the name, which is what tells the text after "</title>" from
  // the text after "<title>".
  run.Read("<Em&#65;>x</a>");
  EXPECT_EQ(run.Handlers.LastTagName(), "/a");
}

TEST(PageHandlers, TheFirstBaseWithAnHrefIsThePagesBase) {
  TPageRun run;
  // The first base has only a target and is passed over, the second gives its trimmed href, and
  // the third comes too late.
  run.Read("<base target=_top><a href=a.html><BASE HREF=' /docs/ '><base href=/other/>");
  EXPECT_EQ(run.Handlers.BaseHref(), "/docs/");
  EXPECT_EQ(run.PageLinkList, (TStringList{"a.html"}));  // a base is no link
  run.Read("<base href=''><a href=b.html>");
  EXPECT_EQ(run.Handlers.BaseHref(), "");  // the next page starts without the old base
}

TEST(PageHandlers, ARefreshMetaTagIsOneMoreLink) {
  TPageRun run;
  // The refresh link takes its place in page order, between 1 and 2. The other three add nothing,
  // not even an empty entry: one has a delay but no address, one has another http-equiv value, and
  // one says name instead of http-equiv.
  run.Read("<a href=1><META HTTP-EQUIV=Refresh CONTENT='0; URL=/next.html'><a href=2>"
           "<meta http-equiv=refresh content=5><meta http-equiv=content-type content='0;url=x'>"
           "<meta name=refresh content='0;url=y'>");
  EXPECT_EQ(run.PageLinkList, (TStringList{"1", "/next.html", "2"}));
}

TEST(RefreshUrl, ReadsTheContentAsBrowsersDo) {
  struct Case {
    const char* Content;
    const char* Url;
  };
  // A number must come first, so "url=a.html" gives nothing, and "0x" fails because neither a
  // separator nor a blank follows the digits. A quoted address ends at its closing quote, which
  // drops the trailing x, or at the end of the text if the quote is never closed. Without a "="
  // after it, "url" is part of the address, as in "urlx.html".
  const Case cases[] = {
      {"0; url=/a.html", "/a.html"},   {"0;URL=/a.html", "/a.html"},  {"  3 , url = 'b c.html' x", "b c.html"},
      {"0; url=\"q.html", "q.html"},  {"1.5; x.html", "x.html"},      {"0;url=", ""},
      {"5", ""},                         {"", ""},                        {"url=a.html", ""},
      {"0x; url=a", ""},                 {"0 url=u.html ", "u.html"},     {"0; urlx.html", "urlx.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(RefreshUrl(c.Content), c.Url) << c.Content;
}

TEST(RefreshIsInstant, WholeSecondsZero) {
  // The fraction is dropped, so 0.9 and .5 both count as zero seconds.
  for (const char* content : {"0", "0; url=x", " 0 , x", "0.9;x", ".5;x", "00"}) EXPECT_TRUE(RefreshIsInstant(content)) << content;
  // "10" guards against judging by one digit alone. Text without a leading number is not an
  // instant refresh, and neither is a signed zero.
  for (const char* content : {"1", "10; url=x", "5", "", "x", "url=0", "-0"}) EXPECT_FALSE(RefreshIsInstant(content)) << content;
}

TEST(AttributeValue, FirstMatchingKeyIgnoringCase) {
  // The value starts after the first "=", so "HREF=a=b" gives "a=b". An entry without "=" reads
  // like a missing one.
  const TStringList attributes = {"class=x", "HREF=a=b", "href=second", "noequals", "\xC9t\xE9=latin"};
  EXPECT_EQ(AttributeValue(attributes, "href"), "a=b");
  EXPECT_EQ(AttributeValue(attributes, "Class"), "x");
  EXPECT_EQ(AttributeValue(attributes, "src"), "");
  EXPECT_EQ(AttributeValue(attributes, "noequals"), "");
  // 0xC9 and 0xE9 are the capital and small form of one letter in Latin-1, so ignoring case goes
  // beyond ASCII here.
  EXPECT_EQ(AttributeValue(attributes, "\xE9T\xC9"), "latin");
  EXPECT_EQ(AttributeValue({}, "href"), "");
}

}  // namespace

namespace {

// The text of each link when asked for: the first run after its "a" tag, converted and
// trimmed, at most MaxLinkTextBytes cut at a whole character; other links have none.
TEST(PageLinkTexts, TheFirstTextAfterEachLinkBounded) {
  TPageRun run;
  run.Read("<a href=\"/x\">x</a>");
  EXPECT_TRUE(run.Handlers.LinkTexts().empty());  // not gathered unless asked

  run.Handlers.GatherLinkTexts(run.Parser, true);
  // The accented letter fills bytes 100 and 101. The expected text ends after 99 bytes, so the
  // letter is dropped whole instead of leaving half a UTF-8 sequence.
  const std::string longText = std::string(99, 'a') + "\xc3\xa9" + "tail";
  run.Read("<title>T</title><a href=\"/a\"> Caf&eacute;  au lait </a><frame src=\"/f\">"
           "<a href=\"/b\"><img src=\"i.png\">after</a><a href=\"/c\">" + longText + "</a>");
  EXPECT_EQ(run.PageLinkList, (TStringList{"/a", "/f", "/b", "/c"}));
  // The texts line up with the links by index, so links without a text need an empty entry. The
  // frame has none, and for /b the img tag comes before "after".
  EXPECT_EQ(run.Handlers.LinkTexts(), (TStringList{"Caf\xc3\xa9 au lait", "", "", std::string(99, 'a')}));
  EXPECT_EQ(run.PageTitle, "T");

  // Switching off must also empty the list from the page before, and titles must still be read,
  // since they come from text too.
  run.Handlers.GatherLinkTexts(run.Parser, false);
  run.Read("<title>U</title><a href=\"/x\">x</a>");
  EXPECT_TRUE(run.Handlers.LinkTexts().empty());
  EXPECT_EQ(run.PageTitle, "U");
}

}  // namespace
