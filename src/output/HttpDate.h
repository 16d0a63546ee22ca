#pragma once
// HTTP dates (the Last-Modified header) and the W3C Datetime form site maps write them in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Seconds since 1970-01-01 00:00:00 UTC of an HTTP date in any of its three forms:
// "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994".
// Month and weekday names in any letter case; a two-digit year below 70 is 20xx. None for
// anything else, or for a day or time that does not exist.
std::optional<std::int64_t> ParseHttpDate(std::string_view text);

// Seconds since 1970 UTC of a date as sites write it in robots directives (unavailable_after):
// the HTTP forms with any zone (GMT, UTC, UT, Z, the US zones EST to PDT, or +hhmm / -hh:mm),
// with or without the weekday and the seconds, "25 Jun 2010 15:00:00 PST", and ISO 8601
// ("2010-06-25", "2010-06-25T15:00:00Z", "2010-06-25T15:00+02:00"). A date without a zone is
// taken as UTC. None for anything else.
std::optional<std::int64_t> ParseLooseDate(std::string_view text);

// "2026-03-14T09:12:00+00:00" for seconds since 1970 in UTC (years 0 to 9999).
std::string FormatW3cDatetime(std::int64_t unixSeconds);
