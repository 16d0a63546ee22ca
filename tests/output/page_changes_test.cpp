// What changed since the last complete crawl: the classification of a URL, the counts'
// words and the CSV file.

#include <gtest/gtest.h>

#include <string>

#include "output/PageChanges.h"

namespace {

// One row of the table: the comparison put in, and the kind and reason that must come out. Reason
// is None unless the page is gone.
struct TClassifyCase {
  const char* Name;
  TPageComparison Page;
  TChangeKind Kind;
  TGoneReason Reason;
};

// A page listed by the previous crawl and not by this one. The status stays 0 for causes where no
// answer was received, such as robots rules.
TPageComparison GoneBy(TUnlistedCause cause, int status = 0) { return {true, false, false, cause, status}; }

class ChangeKinds : public ::testing::TestWithParam<TClassifyCase> {};

TEST_P(ChangeKinds, NamesTheChangeAndWhyAPageIsGone) {
  const std::optional<TChange> change = ClassifyChange(GetParam().Page);
  // A page can also yield no change at all, so presence is asserted before the result is read.
  ASSERT_TRUE(change);
  EXPECT_EQ(change->Kind, GetParam().Kind);
  EXPECT_EQ(change->Reason, GetParam().Reason);
}

// Only the Status cause looks at the number: 404 and 410 have reasons of their own, and 500 falls
// under NotReached, the same as a page never fetched. The other causes decide alone, so a redirect
// with status 200 is still a Redirect.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeKinds,
    ::testing::Values(
        TClassifyCase{"New", {false, true, false, {}, 200}, TChangeKind::New, TGoneReason::None},
        TClassifyCase{"Changed", {true, true, true, {}, 200}, TChangeKind::Changed, TGoneReason::None},
        TClassifyCase{"Unchanged", {true, true, false, {}, 304}, TChangeKind::Unchanged, TGoneReason::None},
        TClassifyCase{"Gone404", GoneBy(TUnlistedCause::Status, 404), TChangeKind::Gone, TGoneReason::NotFound},
        TClassifyCase{"Gone410", GoneBy(TUnlistedCause::Status, 410), TChangeKind::Gone, TGoneReason::GoneStatus},
        TClassifyCase{"GoneServerError", GoneBy(TUnlistedCause::Status, 500), TChangeKind::Gone, TGoneReason::NotReached},
        TClassifyCase{"GoneRedirect", GoneBy(TUnlistedCause::Redirected, 200), TChangeKind::Gone, TGoneReason::Redirect},
        TClassifyCase{"GoneNoIndex", GoneBy(TUnlistedCause::NoIndex, 200), TChangeKind::Gone, TGoneReason::NoIndex},
        TClassifyCase{"GoneCanonical", GoneBy(TUnlistedCause::Canonical, 200), TChangeKind::Gone,
                      TGoneReason::CanonicalElsewhere},
        TClassifyCase{"GoneRobots", GoneBy(TUnlistedCause::Robots), TChangeKind::Gone, TGoneReason::Robots},
        TClassifyCase{"GoneNotReached", GoneBy(TUnlistedCause::NotFetched), TChangeKind::Gone, TGoneReason::NotReached}),
    [](const auto& info) { return std::string(info.param.Name); });

// The first two flags decide this: with neither crawl listing the page, the set changed flag and
// the 404 have no effect.
TEST(PageChanges, APageNeitherCrawlListedIsNoChange) { EXPECT_FALSE(ClassifyChange({false, false, true, {}, 404})); }

TEST(PageChanges, SummaryCountsEachKindAndTheReasonsOfTheGone) {
  TChangeCounts counts;
  counts.Add({TChangeKind::New, TGoneReason::None});
  counts.Add({TChangeKind::Changed, TGoneReason::None});
  counts.Add({TChangeKind::Unchanged, TGoneReason::None});
  counts.Add({TChangeKind::Unchanged, TGoneReason::None});
  // NoIndex is added before NotFound, but the summary prints 404 first, so the reasons follow a
  // fixed order and not that of arrival.
  counts.Add({TChangeKind::Gone, TGoneReason::NoIndex});
  counts.Add({TChangeKind::Gone, TGoneReason::NotFound});
  EXPECT_EQ(ChangeSummaryText(counts), "1 new, 1 changed, 2 unchanged, 2 gone (404: 1, noindex: 1)");
  // Kinds with a count of zero are still printed, whereas the brackets with the reasons vanish
  // when nothing is gone.
  EXPECT_EQ(ChangeSummaryText(TChangeCounts{}), "0 new, 0 changed, 0 unchanged, 0 gone");
}

TEST(PageChanges, CsvHasItsHeaderLineDatesAndQuotedFields) {
  // The two dates of the first row are 86400 seconds apart and must come out as 14 and 15
  // November. The second row has no dates and a comma in its URL; the third has status 0.
  const std::vector<TPageChange> changes{
      {"http://site/a", {TChangeKind::Changed, TGoneReason::None}, 1'700'000'000, 1'700'086'400, 200},
      {"http://site/b,c", {TChangeKind::Gone, TGoneReason::CanonicalElsewhere}, std::nullopt, std::nullopt, 200},
      {"http://site/d", {TChangeKind::Gone, TGoneReason::NotReached}, 1'700'000'000, std::nullopt, 0},
  };
  // Missing dates, the reason None and status 0 all become empty fields, so every row keeps its
  // six columns. Only the URL with the comma is quoted, and each line ends in CR LF, the last one
  // too.
  EXPECT_EQ(ChangesCsv(changes),
            "url,change,reason,previous_lastmod,lastmod,status\r\n"
            "http://site/a,changed,,2023-11-14T22:13:20+00:00,2023-11-15T22:13:20+00:00,200\r\n"
            "\"http://site/b,c\",gone,canonical elsewhere,,,200\r\n"
            "http://site/d,gone,not reached,2023-11-14T22:13:20+00:00,,\r\n");
}

}  // namespace
