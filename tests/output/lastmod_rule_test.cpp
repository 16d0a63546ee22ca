// The lastmod rules as a table: what each source gives a page first seen, unchanged and
// changed, with and without a Last-Modified header, and with one in the future.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "output/LastmodRule.h"

namespace {

// All times here are seconds since 1970, so a day is 86400 of them.
constexpr std::int64_t Day = 86400;
constexpr std::int64_t Previous = 1'700'000'000;  // the earlier fetch
constexpr std::int64_t Now = Previous + 7 * Day;  // this one
// Lies before the earlier fetch on purpose: a header with this date cannot account for a change
// seen after that fetch.
constexpr std::int64_t Old = Previous - 30 * Day; // the lastmod given then

struct TLastmodCase {
  const char* Name;
  TLastmodSource Source;
  TLastmodFacts Facts;
  std::optional<std::int64_t> Expected;
};

// The two flags tell whether the page was known before and whether it changed. A first visit has
// neither, and no earlier lastmod or fetch time.
TLastmodFacts FirstSeen(std::optional<std::int64_t> header) { return {Now, header, false, false, {}, {}}; }
// The default gives the page an earlier date; passing nullopt stands for a known page that never
// had one.
TLastmodFacts Unchanged(std::optional<std::int64_t> header, std::optional<std::int64_t> previous = Old) {
  return {Now, header, true, false, previous, Previous};
}
TLastmodFacts Changed(std::optional<std::int64_t> header) { return {Now, header, true, true, Old, Previous}; }

class LastmodRule : public ::testing::TestWithParam<TLastmodCase> {};

TEST_P(LastmodRule, GivesTheDateOfTheTable) {
  EXPECT_EQ(DecideLastmod(GetParam().Source, GetParam().Facts), GetParam().Expected);
}

// For a changed page the Content source trusts the header only between the two fetches. Now - Day
// is six days after Previous and is taken; Old is too early and Now + Day too late, so both give
// Now. The Header source passes its date on unchecked, even a future one, and an unchanged page
// keeps its earlier date under Content.
INSTANTIATE_TEST_SUITE_P(
    Cases, LastmodRule,
    ::testing::Values(
        TLastmodCase{"FirstSeenWithHeader", TLastmodSource::Content, FirstSeen(Old), Old},
        TLastmodCase{"FirstSeenWithoutHeader", TLastmodSource::Content, FirstSeen({}), std::nullopt},
        TLastmodCase{"FirstSeenFutureHeader", TLastmodSource::Content, FirstSeen(Now + Day), std::nullopt},
        TLastmodCase{"UnchangedKeepsItsDate", TLastmodSource::Content, Unchanged(Now - Day), Old},
        TLastmodCase{"UnchangedStillWithoutDate", TLastmodSource::Content, Unchanged({}, std::nullopt), std::nullopt},
        TLastmodCase{"ChangedWithoutHeader", TLastmodSource::Content, Changed({}), Now},
        TLastmodCase{"ChangedHeaderBetweenFetches", TLastmodSource::Content, Changed(Now - Day), Now - Day},
        TLastmodCase{"ChangedHeaderBeforeEarlierFetch", TLastmodSource::Content, Changed(Old), Now},
        TLastmodCase{"ChangedFutureHeader", TLastmodSource::Content, Changed(Now + Day), Now},
        TLastmodCase{"HeaderSourceTakesHeader", TLastmodSource::Header, Changed(Old), Old},
        TLastmodCase{"HeaderSourceKeepsTodaysFutureDates", TLastmodSource::Header, FirstSeen(Now + Day), Now + Day},
        TLastmodCase{"HeaderSourceWithoutHeader", TLastmodSource::Header, Unchanged({}), std::nullopt},
        TLastmodCase{"NoneGivesNone", TLastmodSource::None, Changed(Now - Day), std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
