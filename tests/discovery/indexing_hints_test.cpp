// What a page says about being indexed: robots directives and its canonical link.

#include <gtest/gtest.h>

#include <string>

#include "discovery/IndexingHints.h"
#include "discovery/PageHandlers.h"

namespace {

// A directive that follows a crawler name belongs to that crawler until another name comes. In
// "googlebot: noindex, nofollow" both directives are googlebot's and forbid nothing here, while in
// "otherbot: none, varnholtsitemap: none" the second name takes over and its none counts. A colon
// alone makes no crawler name: "max-snippet: 20, noindex" still forbids, because max-snippet is a
// directive with a value. Whole words are compared in any letter case, so "noindexing" and "nonel"
// do not match.
TEST(RobotsDirectives, NoindexOrNoneForAllOrForUs) {
  const std::pair<const char*, bool> cases[] = {
      {"noindex", true},
      {"NOINDEX, follow", true},
      {" index , NoIndex ", true},
      {"none", true},
      {"nofollow", false},
      {"all", false},
      {"", false},
      {"noindexing, nonel", false},
      {"max-snippet: 20, noindex", true},
      {"unavailable_after: 25 Jun 2010 15:00:00 PST", false},
      {"googlebot: noindex", false},
      {"googlebot: noindex, nofollow", false},  // both for googlebot
      {"VarnholtSitemap: noindex", true},
      {"varnholtsitemap: nofollow, otherbot: none", false},
      {"otherbot: none, varnholtsitemap: none", true},
      // The commas of unavailable_after's date split no directive and name no crawler.
      {"unavailable_after: Saturday, 25-Jun-10 15:00:00 PST, noindex", true},
      {"unavailable_after: Saturday, 25-Jun-10 15:00:00 PST, otherbot: noindex", false},
      {"otherbot: unavailable_after: 25 Jun 2010 15:00:00 PST, noindex", false},
  };
  for (const auto& [text, forbidden] : cases) EXPECT_EQ(RobotsDirectivesForbidIndexing(text), forbidden) << text;
}

// The date may hold a comma itself, so its end is found by what follows the comma. In "Saturday,
// 25-Jun-10 15:00:00 PST, noindex" the first comma stays in the date and the second ends it, since
// a known directive comes next; "max-snippet: 20" ends a date in the same way. A date meant for
// another crawler leaves the field empty.
TEST(RobotsDirectives, UnavailableAfterKeepsItsWholeDateForWhomItIsMeant) {
  const struct {
    const char* Text;
    const char* Date;
  } cases[] = {
      {"unavailable_after: Saturday, 25-Jun-10 15:00:00 PST, noindex", "Saturday, 25-Jun-10 15:00:00 PST"},
      {"noarchive, unavailable_after: 2010-06-25T15:00:00Z", "2010-06-25T15:00:00Z"},
      {"unavailable_after: 25 Jun 2010 15:00:00 PST, max-snippet: 20", "25 Jun 2010 15:00:00 PST"},
      {"VarnholtSitemap: unavailable_after: Fri, 25 Jun 2010 15:00:00 GMT", "Fri, 25 Jun 2010 15:00:00 GMT"},
      {"otherbot: unavailable_after: 25 Jun 2010", ""},
      {"noindex", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadRobotsDirectives(c.Text).UnavailableAfter, c.Date) << c.Text;
}

// Member order matters: the handlers are built from Title, Links and Hints, so those must be
// declared, and thus constructed, before them.
struct THintsRun {
  TkocHttpinterp Parser;
  std::string Title;
  TStringList Links;
  TPageHandlers Handlers{Title, Links};
  TIndexingHints Hints;
  TIndexingHintsHandler HintsHandler{Hints};

  // Both handler sets must be attached before Execute, which drives them as it reads the page.
  explicit THintsRun(std::string_view page) {
    Handlers.Attach(Parser);
    HintsHandler.Attach(Parser);
    Parser.LoadContent(page);
    Parser.Execute();
  }
};

// The mixed letter case of tags, attribute names and values must not matter. The canonical link
// loses its outer blanks and has its reference decoded, so " /page?x=1&amp;y " becomes
// "/page?x=1&y"; it is not resolved to a full URL here.
TEST(IndexingHintsHandler, CollectsBesideThePageHandlers) {
  const THintsRun run(
      "<html><head><title>T</title><META NAME=\"Robots\" CONTENT=\"NoIndex, follow\">"
      "<link rel=\"stylesheet\" href=\"/s.css\"><LINK REL=\"Canonical\" HREF=\" /page?x=1&amp;y \"></head>"
      "<body><a href=\"/a\">a</a></body></html>");
  EXPECT_TRUE(run.Hints.NoIndex);
  EXPECT_TRUE(run.Hints.HasCanonical);
  EXPECT_EQ(run.Hints.Canonical, "/page?x=1&y");
  EXPECT_FALSE(run.Hints.CanonicalConflict);
  EXPECT_EQ(run.Title, "T");  // the page handlers still see every tag
  EXPECT_EQ(run.Links, TStringList{"/a"});
}

// The name must be robots or this crawler's own, and rel is read as a list of words: "alternate
// canonical" counts, "canonicalize" does not. An empty href is passed over, so a later canonical
// can still be taken. Of two different ones the first stays and the conflict is marked; repeating
// the same one is no conflict.
TEST(IndexingHintsHandler, OtherMetaTagsAndCanonicalForms) {
  struct Case {
    const char* Page;
    bool NoIndex, HasCanonical;
    const char* Canonical;
    bool Conflict;
  };
  const Case cases[] = {
      {"<meta name=\"description\" content=\"noindex\">", false, false, "", false},
      {"<meta name=\"googlebot\" content=\"noindex\">", false, false, "", false},
      {"<meta name=\"VarnholtSitemap\" content=\"none\">", true, false, "", false},
      {"<meta name=\"robots\" content=\"index, follow\">", false, false, "", false},
      {"<meta name=robots content=noindex>", true, false, "", false},
      {"<link rel=\"alternate canonical\" href=\"http://h/x\">", false, true, "http://h/x", false},
      {"<link rel=\"canonical\" href=\"\"><link rel=canonical href=/b>", false, true, "/b", false},
      {"<link rel=canonical href=/a><link rel=canonical href=/a>", false, true, "/a", false},
      {"<link rel=canonical href=/a><link rel=canonical href=/b>", false, true, "/a", true},
      {"<link rel=\"canonicalize\" href=\"/x\">", false, false, "", false},
  };
  for (const Case& c : cases) {
    // A new run for each case keeps hints of one page from leaking into the next.
    const THintsRun run(c.Page);
    EXPECT_EQ(run.Hints.NoIndex, c.NoIndex) << c.Page;
    EXPECT_EQ(run.Hints.HasCanonical, c.HasCanonical) << c.Page;
    EXPECT_EQ(run.Hints.Canonical, c.Canonical) << c.Page;
    EXPECT_EQ(run.Hints.CanonicalConflict, c.Conflict) << c.Page;
  }
}

// A delay below one second counts as none, so "0.5;url=a.html" is taken and the later "0;url=b"
// ignored. A refresh after 5 seconds does not take the place: the "0;url=/now" behind it is still
// found. Quotes around the target are dropped.
TEST(IndexingHintsHandler, KeepsTheFirstRefreshWithoutDelay) {
  const std::pair<const char*, const char*> cases[] = {
      {"<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL='/next.html'\">", "/next.html"},
      {"<meta http-equiv=refresh content=\"0.5;url=a.html\"><meta http-equiv=refresh content=\"0;url=b\">", "a.html"},
      {"<meta http-equiv=refresh content=\"5; url=/later\"><meta http-equiv=refresh content=\"0;url=/now\">", "/now"},
      {"<meta http-equiv=refresh content=\"3; url=/later\">", ""},
      {"<meta http-equiv=refresh content=0>", ""},  // reloads itself
      {"<meta name=refresh content=\"0;url=/x\">", ""},
  };
  // The temporary run lives until the end of the whole statement, so its Hints can be compared
  // here without a named object.
  for (const auto& [page, target] : cases) EXPECT_EQ(THintsRun(page).Hints.InstantRefresh, target) << page;
}

}  // namespace
