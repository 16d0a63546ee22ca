/*
 * Runs a strict and a loose date parser over tables that pair each text with its moment in W3C
 * form, or with none where the text must be refused. A shared helper parses the text to seconds
 * since 1970 and formats them back, so each accepted row tests parser and formatter together. A
 * few direct comparisons with numbers pin the seconds themselves, which the round trip alone would
 * not. The strict parser refuses a zone such as CET, while the loose one converts offsets like
 * +0200 to UTC.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "output/HttpDate.h"

namespace {

// A date text and the moment it names in W3C form; none: not a date.
struct TDateCase {
  const char* Text;
  std::optional<std::string> W3c;
};

// N is deduced from the array, so rows can be added without a count. The function returns void
// because the fatal assertion inside needs it; a failure there ends this table, not the calling
// test.
template <std::size_t N>
void ExpectDates(std::optional<std::int64_t> (*parse)(std::string_view), const TDateCase (&cases)[N]) {
  for (const TDateCase& c : cases) {
    const std::optional<std::int64_t> parsed = parse(c.Text);
    // Comparing presence first makes the dereference of W3c below valid: past this line both
    // values are there or both are missing.
    ASSERT_EQ(parsed.has_value(), c.W3c.has_value()) << c.Text;
    if (parsed) {
      EXPECT_EQ(FormatW3cDatetime(*parsed), *c.W3c) << c.Text;
    }
  }
}

TEST(HttpDate, ThreeFormsGiveTheSameMoment) {
  // The second 60 is taken as 59. The year 2100 divides by 100 but not by 400, so its 29 February
  // is refused, while that of 2024 is accepted.
  const TDateCase cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06T08:49:37+00:00"},
      {"Sunday, 06-Nov-94 08:49:37 GMT", "1994-11-06T08:49:37+00:00"},
      {"Sun Nov  6 08:49:37 1994", "1994-11-06T08:49:37+00:00"},
      {"Sat, 14 Mar 2026 09:12:00 GMT", "2026-03-14T09:12:00+00:00"},
      {"  sat, 14 MAR 2026 09:12:00 gmt ", "2026-03-14T09:12:00+00:00"},
      {"Saturday, 14-Mar-26 09:12:00 GMT", "2026-03-14T09:12:00+00:00"},
      {"Thu Feb 29 23:59:59 2024", "2024-02-29T23:59:59+00:00"},
      {"Thu, 01 Jan 1970 00:00:00 GMT", "1970-01-01T00:00:00+00:00"},
      {"Wed, 31 Dec 1969 23:59:59 GMT", "1969-12-31T23:59:59+00:00"},
      {"Fri, 31 Dec 9999 23:59:60 GMT", "9999-12-31T23:59:59+00:00"},
      {"Tue, 01 Mar 2100 12:00:00 UTC", "2100-03-01T12:00:00+00:00"},
      // Not dates
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"1773479520", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 CET", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
      {"Sun, 31 Apr 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 29 Feb 2100 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Xyz 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT trailing", std::nullopt},
      {"Sun Nov 6 08:49:37 1994", std::nullopt},
      {"Sunday, 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
  };
  ExpectDates(ParseHttpDate, cases);
  EXPECT_EQ(ParseHttpDate("Sat, 14 Mar 2026 09:12:00 GMT"), 1773479520);
  // Two-digit years turn between 69 and 70: 70 is read as 1970, giving second 0, and 69 in the
  // next line as 2069.
  EXPECT_EQ(ParseHttpDate("Thursday, 01-Jan-70 00:00:00 GMT"), 0);
  EXPECT_EQ(FormatW3cDatetime(*ParseHttpDate("Monday, 01-Jan-69 00:00:00 GMT")), "2069-01-01T00:00:00+00:00");
}

// The dates of unavailable_after: the HTTP forms with other zones and without weekday or
// seconds, and ISO 8601.
TEST(HttpDate, LooseDatesOfRobotsDirectives) {
  // Zones are turned into UTC: 15:00 PST is 8 hours behind and becomes 23:00, 15:00 +0200 becomes
  // 13:00. A date without a time means midnight UTC, and fractions of a second are dropped.
  const TDateCase cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06T08:49:37+00:00"},
      {"Sunday, 06-Nov-94 08:49:37 GMT", "1994-11-06T08:49:37+00:00"},
      {"Sun Nov  6 08:49:37 1994", "1994-11-06T08:49:37+00:00"},
      {"Saturday, 25-Jun-10 15:00:00 PST", "2010-06-25T23:00:00+00:00"},
      {"25 Jun 2010 15:00:00 PST", "2010-06-25T23:00:00+00:00"},
      {"25 June 2010 15:00 EDT", "2010-06-25T19:00:00+00:00"},
      {"Fri, 25 Jun 2010 15:00:00 +0200", "2010-06-25T13:00:00+00:00"},
      {"Fri, 25 Jun 2010 15:00:00 -05:30", "2010-06-25T20:30:00+00:00"},
      {"25 Jun 2010", "2010-06-25T00:00:00+00:00"},
      {"2010-06-25", "2010-06-25T00:00:00+00:00"},
      {"2010-06-25T15:00:00Z", "2010-06-25T15:00:00+00:00"},
      {"2010-06-25T15:00+02:00", "2010-06-25T13:00:00+00:00"},
      {"2010-06-25 15:00:00.250-0100", "2010-06-25T16:00:00+00:00"},
      {"", std::nullopt},
      {"soon", std::nullopt},
      {"2010-13-01", std::nullopt},
      {"2010-06-25T25:00Z", std::nullopt},
      {"31 Apr 2010", std::nullopt},
      {"25 Jun 2010 15:00:00 XYZ", std::nullopt},
      {"Jun 2010", std::nullopt},
  };
  ExpectDates(ParseLooseDate, cases);
}

}  // namespace
