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
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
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
  bool Take(char c) {
    if (Pos < Text.size() && Text[Pos] == c) {
      ++Pos;
      return true;
    }
    return false;
  }
  // Exactly count digits (count 0: one or more, at most 4).
  bool Number(int count, int& value) {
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
    if (in.Take(' ') && IsOneOf(weekday, ShortDays)) {
      // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
      ok = in.Number(2, day) && in.Take(' ') && in.Month(month) && in.Take(' ') && in.Number(4, year) &&
           in.Take(' ') && in.Time(hour, minute, second) && in.Take(' ') && in.Zone() && in.AtEnd();
    } else if (IsOneOf(weekday, LongDays)) {
      // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
      ok = in.Number(2, day) && in.Take('-') && in.Month(month) && in.Take('-') && in.Number(2, year) &&
           in.Take(' ') && in.Time(hour, minute, second) && in.Take(' ') && in.Zone() && in.AtEnd();
      year += year < 70 ? 2000 : 1900;
    }
  } else if (in.Take(' ') && IsOneOf(weekday, ShortDays)) {
    // asctime: "Sun Nov  6 08:49:37 1994" (a one-digit day follows a second space)
    ok = in.Month(month) && in.Take(' ') && (in.Take(' ') ? in.Number(1, day) : in.Number(2, day)) &&
         in.Take(' ') && in.Time(hour, minute, second) && in.Take(' ') && in.Number(4, year) && in.AtEnd();
  }
  if (!ok || month < 1 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  if (second == 60) second = 59;  // a leap second is written as the second before it
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
         minute * 60 + second;
}

std::string FormatW3cDatetime(std::int64_t unixSeconds) {
  // Civil date from days since 1970 (the inverse of DaysFromCivil).
  std::int64_t days = unixSeconds / 86400;
  std::int64_t secondsOfDay = unixSeconds % 86400;
  if (secondsOfDay < 0) {
    secondsOfDay += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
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
