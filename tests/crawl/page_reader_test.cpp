// The page reader: the threaded one finds what the inline one finds, gives the results in
// the order the pages were given (small pages read at once, large ones on its thread) and
// hands every body back.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "crawl/PageReader.h"

namespace {

std::string PageNumber(int n) {
  std::string page = "<html><head><title>Page " + std::to_string(n) + "</title>";
  if (n % 3 == 0) page += "<base href=\"/b" + std::to_string(n) + "/\">";
  if (n % 4 == 0) page += "<meta name=robots content=noindex><link rel=canonical href=\"/c" + std::to_string(n) + "\">";
  page += "</head><body>";
  for (int k = 0; k < n % 7; ++k) page += "<a href=\"p" + std::to_string(n * 10 + k) + ".html\">x</a>\n";
  if (n % 5 == 0) page += "<meta http-equiv=refresh content=\"0; url=/r" + std::to_string(n) + "\">";
  return page + "</body></html>";
}

TPageJob JobFor(int n) {
  TPageJob job;
  job.Ticket = static_cast<std::uint64_t>(n) + 1;
  job.Body = n == 11 ? std::string() : PageNumber(n);  // one page without text
  // Every third page is large (read on the reader's thread), the others small (read at once
  // when the reader is idle, else queued behind the large ones).
  if (n % 3 == 1) job.Body += "<p>" + std::string(40000, 'x') + "</p>";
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
  const auto threaded = MakeThreadedPageReader();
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

TEST(PageReader, FactsOfTheRightPageWhenStorageIsReused) {
  const auto reader = MakeInlinePageReader();
  TPageJob first = JobFor(6);
  reader->Read(std::move(first));
  TPageDone done = *reader->TakeDone();
  EXPECT_EQ(done.Facts.Title, "Page 6");
  EXPECT_EQ(done.Facts.BaseHref, "/b6/");
  EXPECT_EQ(done.Facts.Links.size(), 6u);
  // The next page gets the old facts as storage: nothing of page 6 may stay.
  TPageJob second = JobFor(1);
  second.Facts = std::move(done.Facts);
  reader->Read(std::move(second));
  done = *reader->TakeDone();
  EXPECT_EQ(done.Facts.Title, "Page 1");
  EXPECT_EQ(done.Facts.BaseHref, "");
  EXPECT_EQ(done.Facts.Links, (TStringList{"p10.html"}));
}

}  // namespace
