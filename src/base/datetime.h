// Date-time values: days since 30 December 1899 00:00 local time; the fraction is the time of day.
#pragma once

#include <optional>

namespace cz {

using DateTime = double;

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  bool operator==(const DateTimeParts&) const = default;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);

// Year 1..9999, month 1..12, day within the month; otherwise nothing.
std::optional<DateTime> tryEncodeDate(int year, int month, int day);
// Hour < 24, minute < 60, second < 60, millisecond < 1000; otherwise nothing.
std::optional<DateTime> tryEncodeTime(int hour, int minute, int second, int millisecond);
// Throwing forms (ConvertError) for values known to be valid by construction.
DateTime encodeDate(int year, int month, int day);
DateTime encodeTime(int hour, int minute, int second, int millisecond = 0);
DateTime encodeDateTime(const DateTimeParts& parts);

// The millisecond is the value's fraction of a second to the nearest millisecond; a rounding that
// reaches a whole day carries into the date.
DateTimeParts decodeDateTime(DateTime value);

// 1 = Sunday .. 7 = Saturday.
int dayOfWeek(DateTime value);

}  // namespace cz
