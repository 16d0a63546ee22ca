// The page reader: the threaded one finds what the inline one finds, the last tag carried
// from page to page included, gives the results in the order the pages were given (small
// pages read at once, large ones on its threads) and hands every body back.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "crawl/PageReader.h"

namespace {

std::string PageNumber(int n) {
  const std::string number = std::to_string(n);
  if (n % 10 == 9) return "only text " + number;  // no tag: the tag before it carries on
  // Text before the first tag is the title when the page before ended on a title tag.
  std::string page = n % 2 == 1 ? "lead " + number + "<!-- c -->text " + number : std::string();
  page += "<html><head>";
  if (n % 4 != 1) page += "<title>Page " + number + "</title>";
  if (n % 3 == 0) page += "<base href=\"/b" + std::to_string(n) + "/\">";
  if (n % 4 == 0) page += "<meta name=robots content=noindex><link rel=canonical href=\"/c" + std::to_string(n) + "\">";
  page += "</head><body>";
  for (int k = 0; k < n % 7; ++k) page += "<a href=\"p" + std::to_string(n * 10 + k) + ".html\">x</a>\n";
  if (n % 5 == 0) page += "<meta http-equiv=refresh content=\"0; url=/r" + std::to_string(n) + "\">";
  page += "</body></html>";
  if (n % 3 == 0) page += "<TITLE>";  // the next page's leading text may be its title
  return page;
}

TPageJob JobFor(int n) {
  TPageJob job;
  job.Ticket = static_cast<std::uint64_t>(n) + 1;
  job.Body = n == 11 ? std::string() : PageNumber(n);  // one page without text
  // Every third page is large (read on the reader's thread), the others small (read at once
  // when the reader is idle, else queued behind the large ones).
  if (n % 3 == 1) job.Body += "<p>" + std::string(40000, 'x') + "</p>";
  // Large pages: several fit the reader's budget of bytes read at once, one does not (it
  // is read when nothing else is).
  if (n % 25 == 4) job.Body += "<p>" + std::string(300000, 'y') + "</p>";
  if (n == 150) job.Body += "<p>" + std::string(3500000, 'z') + "</p>";
  job.ContentType = "text/html; charset=utf-8";
  return job;
}

void ExpectSameFacts(const TPageFacts& a, const TPageFacts& b) {
  EXPECT_EQ(a.HasText, b.HasText);
  EXPECT_EQ(a.Title, b.Title);
  EXPECT_EQ(a.Links, b.Links);
  EXPECT_EQ(a.BaseHref, b.BaseHref);
  EXPECT_EQ(a.Hints.NoIndex, b.Hints.NoIndex);
  EXPECT_EQ(a.Hints.Canonical, b.Hints.Canonical);
  EXPECT_EQ(a.Hints.InstantRefresh, b.Hints.InstantRefresh);
}

TEST(PageReader, ThreadedReadsAsInlineInTheOrderGiven) {
  constexpr int pages = 200;
  const auto inlineReader = MakeInlinePageReader();
  const auto threaded = MakeThreadedPageReader(3);
  std::atomic<int> told{0};
  threaded->OnDone = [&told] { ++told; };
  for (int n = 0; n < pages; ++n) {
    inlineReader->Read(JobFor(n));
    threaded->Read(JobFor(n));
  }
  threaded->WaitAll();
  EXPECT_GE(told.load(), 1);  // told once per batch of results, not per page
  EXPECT_LE(told.load(), pages);
  for (int n = 0; n < pages; ++n) {
    SCOPED_TRACE(n);
    const auto expected = inlineReader->TakeDone();
    const auto got = threaded->TakeDone();
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->Ticket, static_cast<std::uint64_t>(n) + 1);
    EXPECT_EQ(got->Body, JobFor(n).Body);  // handed back for its storage
    EXPECT_FALSE(got->Failed);
    ExpectSameFacts(got->Facts, expected->Facts);
  }
  EXPECT_FALSE(threaded->TakeDone().has_value());
}

// One set of link rules is shared by the reader threads (the ThreadSanitizer run checks that
// they only read it): each page's candidates are the inline reader's.
TEST(PageReader, ThreadsShareOneSetOfLinkRules) {
  constexpr int pages = 120;
  TAdmissionSettings settings;
  settings.StartingUrl = "http://site.test/";
  settings.NoDepthLimit = true;
  TSortedStringList skipExt;
  skipExt.Add("pdf");
  const auto rules = std::make_shared<const TLinkRules>(settings, skipExt);
  const auto jobFor = [&rules](int n) {
    TPageJob job = JobFor(n);
    job.Body += "<a href=\"doc" + std::to_string(n) + ".pdf\">skipped</a><a href=\"/q" + std::to_string(n) + "\">q</a>";
    job.PageUrl = "http://site.test/dir/page" + std::to_string(n) + ".html";
    job.Links.Rules = rules;
    return job;
  };
  const auto inlineReader = MakeInlinePageReader();
  const auto threaded = MakeThreadedPageReader(3);
  for (int n = 0; n < pages; ++n) {
    inlineReader->Read(jobFor(n));
    threaded->Read(jobFor(n));
  }
  threaded->WaitAll();
  for (int n = 0; n < pages; ++n) {
    SCOPED_TRACE(n);
    const auto expected = inlineReader->TakeDone();
    const auto got = threaded->TakeDone();
    ASSERT_TRUE(expected.has_value() && got.has_value());
    EXPECT_EQ(got->Links.Rules, rules);
    EXPECT_EQ(got->Links.Candidates, expected->Links.Candidates);
    EXPECT_EQ(got->Links.Candidates.back(), "http://site.test/q" + std::to_string(n));
    for (const std::string& candidate : got->Links.Candidates) EXPECT_FALSE(candidate.ends_with(".pdf")) << candidate;
  }
}

TEST(PageReader, TheLastTagOfAPageDecidesTheNextPagesLeadingText) {
  // Read apart and carried in order, as the threaded reader does it.
  TPageReading first(TCarryMode::PerPage);
  TPageReading second(TCarryMode::PerPage);
  TPageCarry carry;
  const auto read = [&carry](TPageReading& reading, const std::string& body) {
    TPageFacts facts;
    reading.Read(body, "text/html", facts);
    carry.Apply(facts);
    return facts.Title;
  };
  EXPECT_EQ(read(first, "lead<p>x"), "Untitled");  // no tag before it
  EXPECT_EQ(read(second, "<p>x<Title>"), "Untitled");
  EXPECT_EQ(read(first, " lead  one <!-- c --> two <p>"), "two");
  EXPECT_EQ(read(second, "no tag at all"), "Untitled");  // the tag before it was "p"
  EXPECT_EQ(read(first, "<title>"), "Untitled");
  EXPECT_EQ(read(second, "text only"), "text only");
  EXPECT_EQ(read(first, "again"), "again");  // the title tag carries over a page without tags
  EXPECT_EQ(read(second, "lead<title>own</title>"), "own");  // its own title wins
}

TEST(PageReader, FactsOfTheRightPageWhenStorageIsReused) {
  const auto reader = MakeInlinePageReader();
  TPageJob first = JobFor(6);
  reader->Read(std::move(first));
  TPageDone done = *reader->TakeDone();
  EXPECT_EQ(done.Facts.Title, "Page 6");
  EXPECT_EQ(done.Facts.BaseHref, "/b6/");
  EXPECT_EQ(done.Facts.Links.size(), 6u);
  // The next page gets the old facts as storage: nothing of page 6 may stay.
  TPageJob second = JobFor(2);
  second.Facts = std::move(done.Facts);
  reader->Read(std::move(second));
  done = *reader->TakeDone();
  EXPECT_EQ(done.Facts.Title, "Page 2");
  EXPECT_EQ(done.Facts.BaseHref, "");
  EXPECT_EQ(done.Facts.Links, (TStringList{"p20.html", "p21.html"}));
}

}  // namespace
