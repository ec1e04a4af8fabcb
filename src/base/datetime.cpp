#include "base/datetime.h"

#include <cmath>
#include <cstdint>

#include "base/errors.h"
#include "base/text.h"

namespace cz {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Days from 1 January of year 1 to 30 December 1899, the value 0.
constexpr std::int64_t kDaysBeforeEpoch = 693'594;
constexpr std::int64_t kDaysPer400Years = 146'097;
constexpr std::int64_t kDaysPer100Years = 36'524;
constexpr std::int64_t kDaysPer4Years = 1'461;

constexpr int kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A value as a whole day number and the milliseconds into that day, after rounding to the nearest
// millisecond. Before the epoch the integral part is the day and the fraction, taken as positive,
// is the time of day (so -1.25 is 29 December 1899, 06:00).
struct DayAndTime {
  std::int64_t day;
  std::int64_t ms;
};

DayAndTime split(DateTime value) {
  if (value >= 0) {
    auto total = static_cast<std::int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    return {total / kMsPerDay, total % kMsPerDay};
  }
  double whole = std::trunc(value);
  auto day = static_cast<std::int64_t>(whole);
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay)));
  if (ms >= kMsPerDay) {
    // The end of a day before the epoch is the start of the day after it.
    ++day;
    ms = 0;
  }
  return {day, ms};
}

}  // namespace

bool isLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int daysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  const int* table = kDaysBeforeMonth[isLeapYear(year) ? 1 : 0];
  return table[month] - table[month - 1];
}

std::optional<DateTime> tryEncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
    return std::nullopt;
  }
  std::int64_t y = year - 1;
  std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[isLeapYear(year) ? 1 : 0][month - 1] + day;
  return static_cast<DateTime>(days - kDaysBeforeEpoch);
}

std::optional<DateTime> tryEncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || millisecond < 0 ||
      millisecond >= 1000) {
    return std::nullopt;
  }
  std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  return static_cast<DateTime>(ms) / static_cast<DateTime>(kMsPerDay);
}

DateTime encodeDate(int year, int month, int day) {
  if (auto date = tryEncodeDate(year, month, day)) return *date;
  throw ConvertError("Invalid argument to date encode");
}

DateTime encodeTime(int hour, int minute, int second, int millisecond) {
  if (auto time = tryEncodeTime(hour, minute, second, millisecond)) return *time;
  throw ConvertError("Invalid argument to time encode");
}

DateTime encodeDateTime(const DateTimeParts& parts) {
  DateTime date = encodeDate(parts.year, parts.month, parts.day);
  DateTime time = encodeTime(parts.hour, parts.minute, parts.second, parts.millisecond);
  return date >= 0 ? date + time : date - time;
}

DateTimeParts decodeDateTime(DateTime value) {
  DayAndTime at = split(value);
  DateTimeParts parts;

  // Day number counted from 1 January of year 1, then whole 400-, 100-, 4- and 1-year spans.
  std::int64_t n = at.day + kDaysBeforeEpoch - 1;
  std::int64_t cycles400 = floorDiv(n, kDaysPer400Years);
  n -= cycles400 * kDaysPer400Years;
  std::int64_t cycles100 = n / kDaysPer100Years;
  if (cycles100 == 4) cycles100 = 3;  // the last day of a 400-year span (31 December of a leap century)
  n -= cycles100 * kDaysPer100Years;
  std::int64_t cycles4 = n / kDaysPer4Years;
  n -= cycles4 * kDaysPer4Years;
  std::int64_t years = n / 365;
  if (years == 4) years = 3;  // 31 December of the leap year that ends a 4-year span
  n -= years * 365;

  int year = static_cast<int>(cycles400 * 400 + cycles100 * 100 + cycles4 * 4 + years + 1);
  const int* table = kDaysBeforeMonth[isLeapYear(year) ? 1 : 0];
  int month = 1;
  while (month < 12 && n >= table[month]) ++month;
  parts.year = year;
  parts.month = month;
  parts.day = static_cast<int>(n - table[month - 1]) + 1;

  std::int64_t ms = at.ms;
  parts.hour = static_cast<int>(ms / 3'600'000);
  parts.minute = static_cast<int>(ms / 60'000 % 60);
  parts.second = static_cast<int>(ms / 1000 % 60);
  parts.millisecond = static_cast<int>(ms % 1000);
  return parts;
}

int dayOfWeek(DateTime value) {
  // 1 January of year 1 was a Monday.
  std::int64_t n = split(value).day + kDaysBeforeEpoch - 1;
  return static_cast<int>(n + 1 - floorDiv(n + 1, 7) * 7) + 1;
}

}  // namespace cz
