/*
 * Turns date text into seconds since 1970 and seconds back into text by integer arithmetic,
 * without the C library's time functions or the local time zone. ParseHttpDate reads three fixed
 * layouts through TDateReader, a cursor that consumes pieces in order. ParseLooseDate sends text
 * that looks like a year and a hyphen to ParseIsoDate and otherwise sorts words and numbers into
 * slots by their look; both paths end in CivilSeconds, which checks ranges and takes off the zone
 * offset. DaysFromCivil is the calendar step for all the parsers, and FormatW3cDatetime undoes it.
 */
#include "output/HttpDate.h"

#include <array>
#include <cstdio>

#include "text/AsciiText.h"

namespace {

constexpr std::array<std::string_view, 12> Months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 7> ShortDays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr std::array<std::string_view, 7> LongDays = {"monday", "tuesday", "wednesday", "thursday",
                                                      "friday", "saturday", "sunday"};

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // The year is counted from March, so a leap day is the last day of its year and shifts no month.
  year -= month <= 2 ? 1 : 0;
  // Rounds down for negative years too: year -1 gives era -1, which keeps yearOfEra within 0 to
  // 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31 for
  // April, 61 for May.
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years hold 146097 days, and 719468 makes 1970-01-01 day 0: year 1969, era 4, yearOfEra 369
  // and dayOfYear 306 give dayOfEra 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

// A reader over the date text that takes fixed pieces in order.
class TDateReader {
 public:
  explicit TDateReader(std::string_view text) : Text(text) {}
  bool AtEnd() const { return Pos == Text.size(); }
  // Moves only on a match, so a caller can try another character after a failure.
  bool Take(char c) {
    if (Pos < Text.size() && Text[Pos] == c) {
      ++Pos;
      return true;
    }
    return false;
  }
  // Exactly count digits (count 0: one or more, at most 4).
  bool Number(int count, int& value) {
    // Digits read stay consumed on failure. With the counts used here at most four are taken, so
    // the value cannot overflow.
    value = 0;
    int taken = 0;
    const int most = count == 0 ? 4 : count;
    while (taken < most && Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9') {
      value = value * 10 + (Text[Pos++] - '0');
      ++taken;
    }
    return count == 0 ? taken > 0 : taken == count;
  }
  std::string_view Word() {
    const std::size_t start = Pos;
    while (Pos < Text.size() && ((Text[Pos] | 0x20) >= 'a' && (Text[Pos] | 0x20) <= 'z')) ++Pos;
    return Text.substr(start, Pos - start);
  }
  bool Month(int& month) {
    const std::string_view word = Word();
    for (std::size_t i = 0; i < Months.size(); ++i) {
      if (EqualsAsciiNoCase(word, Months[i])) {
        month = static_cast<int>(i) + 1;
        return true;
      }
    }
    return false;
  }
  bool Time(int& hour, int& minute, int& second) {
    return Number(2, hour) && Take(':') && Number(2, minute) && Take(':') && Number(2, second);
  }
  bool Zone() {
    const std::string_view zone = Word();
    return EqualsAsciiNoCase(zone, "GMT") || EqualsAsciiNoCase(zone, "UTC");
  }

 private:
  std::string_view Text;
  std::size_t Pos = 0;
};

template <std::size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& names) {
  for (const std::string_view name : names)
    if (EqualsAsciiNoCase(word, name)) return true;
  return false;
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
  TDateReader in(TrimSpaces(text));
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const std::string_view weekday = in.Word();
  bool ok = false;
  if (in.Take(',')) {
    // This test consumes the space even when the weekday turns out to be a long one, so the RFC
    // 850 branch below starts at the day number.
    if (in.Take(' ') && IsOneOf(weekday, ShortDays)) {
      // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
      ok = in.Number(2, day) && in.Take(' ') && in.Month(month) && in.Take(' ') && in.Number(4, year) &&
           in.Take(' ') && in.Time(hour, minute, second) && in.Take(' ') && in.Zone() && in.AtEnd();
    } else if (IsOneOf(weekday, LongDays)) {
      // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
      ok = in.Number(2, day) && in.Take('-') && in.Month(month) && in.Take('-') && in.Number(2, year) &&
           in.Take(' ') && in.Time(hour, minute, second) && in.Take(' ') && in.Zone() && in.AtEnd();
      // 94 becomes 1994 and 26 becomes 2026. This has to come before the day check, which needs
      // the full year for February 29.
      year += year < 70 ? 2000 : 1900;
    }
  } else if (in.Take(' ') && IsOneOf(weekday, ShortDays)) {
    // asctime: "Sun Nov  6 08:49:37 1994" (a one-digit day follows a second space)
    ok = in.Month(month) && in.Take(' ') && (in.Take(' ') ? in.Number(1, day) : in.Number(2, day)) &&
         in.Take(' ') && in.Time(hour, minute, second) && in.Take(' ') && in.Number(4, year) && in.AtEnd();
  }
  // The tests before DaysInMonth keep the month 0 of a failed read from indexing its table.
  if (!ok || month < 1 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  if (second == 60) second = 59;  // a leap second is written as the second before it
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
         minute * 60 + second;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Minutes east of UTC of a zone name; none for a word that is no zone.
std::optional<int> ZoneOffsetMinutes(std::string_view zone) {
  struct TZone {
    std::string_view Name;
    int Minutes;
  };
  static constexpr std::array<TZone, 12> Zones = {{{"gmt", 0},
                                                   {"utc", 0},
                                                   {"ut", 0},
                                                   {"z", 0},
                                                   {"est", -300},
                                                   {"edt", -240},
                                                   {"cst", -360},
                                                   {"cdt", -300},
                                                   {"mst", -420},
                                                   {"mdt", -360},
                                                   {"pst", -480},
                                                   {"pdt", -420}}};
  for (const TZone& known : Zones)
    if (EqualsAsciiNoCase(zone, known.Name)) return known.Minutes;
  return std::nullopt;
}

// Reads digits at pos (at most `most`); the count taken, 0 when none.
int TakeDigits(std::string_view text, std::size_t& pos, int most, int& value) {
  value = 0;
  int taken = 0;
  while (taken < most && pos < text.size() && IsDigit(text[pos])) {
    value = value * 10 + (text[pos++] - '0');
    ++taken;
  }
  return taken;
}

// "+hhmm", "-hh:mm", "+hh" at pos: minutes east of UTC.
std::optional<int> TakeOffset(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  const int sign = text[pos] == '-' ? -1 : 1;
  ++pos;
  int hours = 0, minutes = 0;
  if (TakeDigits(text, pos, 2, hours) != 2) return std::nullopt;
  if (pos < text.size() && text[pos] == ':') ++pos;
  // The minutes may be absent, but a single digit is refused: "+02" gives 120, "-05:30" gives
  // -330, "+023" gives none.
  if (pos < text.size() && IsDigit(text[pos]) && TakeDigits(text, pos, 2, minutes) != 2) return std::nullopt;
  if (hours > 23 || minutes > 59) return std::nullopt;
  return sign * (hours * 60 + minutes);
}

std::optional<std::int64_t> CivilSeconds(int year, int month, int day, int hour, int minute, int second,
                                         int offsetMinutes) {
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 60)
    return std::nullopt;
  if (second == 60) second = 59;
  // Local time in the east is ahead of UTC, so the offset is subtracted: 15:00 at +120 minutes is
  // 13:00 UTC, and 15:00 at -480 is 23:00 UTC.
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
         minute * 60 + second - static_cast<std::int64_t>(offsetMinutes) * 60;
}

// ISO 8601: "2010-06-25", "2010-06-25T15:00", "2010-06-25 15:00:00.5Z", "...+02:00".
std::optional<std::int64_t> ParseIsoDate(std::string_view text) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, offset = 0;
  if (TakeDigits(text, pos, 4, year) != 4 || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  if (TakeDigits(text, pos, 2, month) != 2 || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  if (TakeDigits(text, pos, 2, day) != 2) return std::nullopt;
  // Without a time the value is midnight UTC, and a zone is accepted only after a time:
  // "2010-06-25Z" fails the final length test.
  if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
    ++pos;
    if (TakeDigits(text, pos, 2, hour) != 2 || pos >= text.size() || text[pos++] != ':') return std::nullopt;
    if (TakeDigits(text, pos, 2, minute) != 2) return std::nullopt;
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      if (TakeDigits(text, pos, 2, second) != 2) return std::nullopt;
      if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int fraction = 0;
        // The fraction is skipped in groups of nine digits, which fit a 32-bit int; the loop ends
        // at the first shorter group.
        while (TakeDigits(text, pos, 9, fraction) == 9) {
        }
      }
    }
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
      ++pos;
    } else if (pos < text.size()) {
      const std::optional<int> east = TakeOffset(text, pos);
      if (!east) return std::nullopt;
      offset = *east;
    }
  }
  if (pos != text.size()) return std::nullopt;
  return CivilSeconds(year, month, day, hour, minute, second, offset);
}

}  // namespace

std::optional<std::int64_t> ParseLooseDate(std::string_view text) {
  text = TrimSpaces(text);
  // Digits at 0 and 3 with a hyphen at 4 mark the ISO form; once it is chosen, a failure there is
  // final.
  if (text.size() >= 10 && IsDigit(text[0]) && IsDigit(text[3]) && text[4] == '-') return ParseIsoDate(text);
  // The HTTP forms and their relatives: words and numbers in the usual orders.
  int year = -1, month = 0, day = 0, hour = -1, minute = 0, second = 0, offset = 0;
  bool zoneSeen = false;
  std::size_t pos = 0;
  // A filled slot is not overwritten. Year and hour start at -1 because 0 is a real value for
  // them, while month and day use 0 for unset.
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == ' ' || c == '\t' || c == ',') {
      ++pos;
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
      const std::size_t start = pos;
      while (pos < text.size() && (text[pos] | 0x20) >= 'a' && (text[pos] | 0x20) <= 'z') ++pos;
      const std::string_view word = text.substr(start, pos - start);
      int found = 0;
      // Only the first three letters count, so "June" and "Sept" match; no weekday or zone name in
      // the tables starts like a month.
      for (std::size_t i = 0; i < Months.size() && word.size() >= 3; ++i)
        if (EqualsAsciiNoCase(word.substr(0, 3), Months[i])) found = static_cast<int>(i) + 1;
      if (found != 0 && month == 0) {
        month = found;
      } else if (IsOneOf(word, ShortDays) || IsOneOf(word, LongDays)) {
        // the weekday says nothing the date does not
      } else if (const std::optional<int> zone = ZoneOffsetMinutes(word); zone && !zoneSeen && hour >= 0) {
        // A zone is taken once and only after the time, so "GMT" before it ends the parse with
        // none.
        offset = *zone;
        zoneSeen = true;
      } else {
        return std::nullopt;
      }
      // In "25-Jun-10" the first hyphen goes with the day and this one with the month; left in
      // place it would be taken for a zone sign or refused.
      if (pos < text.size() && text[pos] == '-' && month != 0 && day != 0 && year < 0) ++pos;  // "25-Jun-10"
    } else if (IsDigit(c)) {
      int value = 0;
      const int digits = TakeDigits(text, pos, 4, value);
      if (pos < text.size() && text[pos] == ':' && hour < 0) {
        ++pos;
        // A colon after the digits makes them the hour; one digit is enough, but three or four are
        // refused.
        hour = value;
        if (digits > 2 || TakeDigits(text, pos, 2, minute) != 2) return std::nullopt;
        if (pos < text.size() && text[pos] == ':') {
          ++pos;
          if (TakeDigits(text, pos, 2, second) != 2) return std::nullopt;
        }
      } else if (digits == 4 && year < 0) {
        year = value;
      } else if (day == 0 && digits <= 2) {
        // The first number of one or two digits is the day, and a later one of two digits the
        // year: "25 Jun 10" is 25 June 2010.
        day = value;
        if (pos < text.size() && text[pos] == '-') ++pos;  // "25-Jun-10"
      } else if (year < 0 && digits == 2) {
        year = value + (value < 70 ? 2000 : 1900);
      } else {
        return std::nullopt;
      }
    } else if ((c == '+' || c == '-') && hour >= 0 && !zoneSeen) {
      const std::optional<int> east = TakeOffset(text, pos);
      if (!east) return std::nullopt;
      offset = *east;
      zoneSeen = true;
    } else {
      return std::nullopt;
    }
  }
  if (year < 0 || month == 0 || day == 0) return std::nullopt;
  return CivilSeconds(year, month, day, hour < 0 ? 0 : hour, minute, second, offset);
}

std::string FormatW3cDatetime(std::int64_t unixSeconds) {
  // Civil date from days since 1970 (the inverse of DaysFromCivil).
  std::int64_t days = unixSeconds / 86400;
  std::int64_t secondsOfDay = unixSeconds % 86400;
  // C++ division rounds towards zero: -1 gives day 0 and second -1, corrected here to day -1 and
  // second 86399, which is 1969-12-31T23:59:59.
  if (secondsOfDay < 0) {
    secondsOfDay += 86400;
    --days;
  }
  // Days are counted from 0000-03-01, so years run from March as in DaysFromCivil.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365: dayOfEra 1460 gives 1459 / 365 = 3, so the
  // leap day stays the last day (365) of year 3 instead of opening year 4.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Here mp counts months from March; 10 and 11 are January and February, which belong to the next
  // civil year, hence the 1 added below.
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
  char out[64];
  std::snprintf(out, sizeof out, "%04lld-%02u-%02uT%02lld:%02lld:%02lld+00:00", static_cast<long long>(year), month,
                day, static_cast<long long>(secondsOfDay / 3600), static_cast<long long>(secondsOfDay / 60 % 60),
                static_cast<long long>(secondsOfDay % 60));
  return out;
}
