/*
 * Checks the date-serial conversions: whole days counted from 30 December 1899 with the time of
 * day as the fraction. A table of known day counts drives encoding, decoding and weekdays
 * together. Invalid input is checked in both forms: the try-form returns an empty optional and the
 * plain form throws ConvertError. Further cases cover leap-year rules, exact round trips through
 * encodeDateTime and decodeDateTime, negative values before the epoch, and rounding to the nearest
 * millisecond.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/datetime.h"
#include "base/errors.h"
#include "base_test_support.h"

namespace cz {
namespace {

// Times are written as milliseconds over this divisor, so 06:00 is 21,600,000 / 86,400,000 = 0.25.
constexpr double kMsPerDay = 86'400'000.0;

struct DateCase {
  int year, month, day;
  double value;  // day count from 30 December 1899
  int weekday;   // 1 = Sunday
};

// Day counts as spreadsheets and the Windows OLE date give them, with the real weekdays.
const std::vector<DateCase>& knownDates() {
  // Built once on first call and shared by reference across tests. The rows around 1900 show that
  // day counts run on without a gap: 28 February 1900 is 60 and 1 March is 61.
  static const std::vector<DateCase> cases = {
      {1, 1, 1, -693593, 2},      {1600, 12, 31, -109206, 1}, {1800, 1, 1, -36522, 4},
      {1899, 12, 29, -1, 6},      {1899, 12, 30, 0, 7},       {1899, 12, 31, 1, 1},
      {1900, 1, 1, 2, 2},         {1900, 2, 28, 60, 4},       {1900, 3, 1, 61, 5},
      {2000, 2, 29, 36585, 3},    {2000, 3, 1, 36586, 4},     {2009, 10, 22, 40108, 5},
      {2009, 10, 23, 40109, 6},   {2024, 12, 31, 45657, 3},   {2100, 3, 1, 73110, 2},
      {9999, 12, 31, 2958465, 6},
  };
  return cases;
}

TEST(BaseDateTime, LeapYearsAndMonthLengths) {
  struct Case {
    int year, month, days;
  };
  // Month 0 and month 13 give 0 rather than throwing. 1900 and 2100 are not leap years (centuries
  // must divide by 400); 2000 and 2400 are.
  const std::vector<Case> cases = {
      {2009, 1, 31}, {2009, 2, 28}, {2009, 4, 30}, {2009, 12, 31}, {2008, 2, 29},
      {2000, 2, 29}, {1900, 2, 28}, {2100, 2, 28}, {2400, 2, 29}, {2009, 13, 0}, {2009, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(daysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  }
  EXPECT_TRUE(isLeapYear(2008));
  EXPECT_TRUE(isLeapYear(2000));
  EXPECT_FALSE(isLeapYear(1900));
  EXPECT_FALSE(isLeapYear(2009));
}

TEST(BaseDateTime, EncodesAndDecodesKnownDates) {
  for (const auto& c : knownDates()) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(encodeDate(c.year, c.month, c.day), c.value);
    // A whole-day value decodes to midnight, with every time part zero.
    EXPECT_EQ(decodeDateTime(c.value), (DateTimeParts{c.year, c.month, c.day, 0, 0, 0, 0}));
    EXPECT_EQ(dayOfWeek(c.value), c.weekday);
  }
}

TEST(BaseDateTime, RejectsInvalidDates) {
  struct Case {
    int year, month, day;
  };
  // Years must lie in 1..9999, and 29 February is accepted only in a leap year.
  const std::vector<Case> cases = {
      {0, 1, 1},     {10000, 1, 1}, {-1, 1, 1},    {2009, 0, 1},  {2009, 13, 1}, {2009, 1, 0},
      {2009, 1, 32}, {2009, 2, 29}, {1900, 2, 29}, {2000, 2, 30}, {2009, 4, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_FALSE(tryEncodeDate(c.year, c.month, c.day).has_value());
    EXPECT_THROW(encodeDate(c.year, c.month, c.day), ConvertError);
  }
}

TEST(BaseDateTime, EncodesTimesOfDay) {
  struct Case {
    int hour, minute, second, ms;
    double value;
  };
  // Worked row: 13:45:11.007 is 13·3,600,000 + 45·60,000 + 11·1,000 + 7 = 49,511,007 ms.
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 0.0},
      {6, 0, 0, 0, 0.25},
      {12, 0, 0, 0, 0.5},
      {18, 0, 0, 0, 0.75},
      {0, 0, 0, 1, 1 / kMsPerDay},
      {0, 0, 1, 0, 1000 / kMsPerDay},
      {0, 1, 0, 0, 60000 / kMsPerDay},
      {13, 45, 11, 7, 49511007 / kMsPerDay},
      {23, 59, 59, 999, 86399999 / kMsPerDay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second << "." << c.ms);
    // EXPECT_DOUBLE_EQ allows a few units of last-place difference, because the expected values
    // come from a division.
    EXPECT_DOUBLE_EQ(encodeTime(c.hour, c.minute, c.second, c.ms), c.value);
  }
}

TEST(BaseDateTime, RejectsInvalidTimes) {
  struct Case {
    int hour, minute, second, ms;
  };
  // Each field is range-checked on its own: hour 0..23, minute and second 0..59, millisecond
  // 0..999.
  const std::vector<Case> cases = {
      {24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second << "." << c.ms);
    EXPECT_FALSE(tryEncodeTime(c.hour, c.minute, c.second, c.ms).has_value());
    EXPECT_THROW(encodeTime(c.hour, c.minute, c.second, c.ms), ConvertError);
  }
}

TEST(BaseDateTime, DateAndTimeRoundTrip) {
  const std::vector<DateTimeParts> cases = {
      {2009, 10, 22, 13, 45, 11, 7},  {2009, 10, 22, 23, 59, 59, 999}, {2009, 10, 22, 0, 0, 0, 1},
      {2000, 2, 29, 12, 0, 0, 500},   {1900, 3, 1, 1, 2, 3, 4},        {9999, 12, 31, 23, 59, 59, 999},
      {1899, 12, 30, 8, 30, 0, 0},    {1899, 12, 29, 6, 0, 0, 0},      {1800, 1, 1, 17, 5, 33, 250},
      {1, 1, 1, 0, 0, 0, 0},          {2038, 1, 19, 3, 14, 8, 0},
  };
  for (const auto& parts : cases) {
    SCOPED_TRACE(testing::PrintToString(parts));
    // Exact equality: decoding must land on the same millisecond that was encoded, including the
    // first day of year 1.
    EXPECT_EQ(decodeDateTime(encodeDateTime(parts)), parts);
  }
}

TEST(BaseDateTime, BeforeTheEpochTheFractionIsStillTheTimeOfDay) {
  // 29 December 1899 06:00 is -1.25, not -0.75.
  EXPECT_EQ(encodeDateTime({1899, 12, 29, 6, 0, 0, 0}), -1.25);
  // The day is the integral part (-1) and the time is the fraction's magnitude (0.25 → 06:00).
  // Likewise -2.75 is day -2 at 18:00.
  EXPECT_EQ(decodeDateTime(-1.25), (DateTimeParts{1899, 12, 29, 6, 0, 0, 0}));
  EXPECT_EQ(decodeDateTime(-2.75), (DateTimeParts{1899, 12, 28, 18, 0, 0, 0}));
  // The weekday comes from the day alone, matching the table's entry for -1.
  EXPECT_EQ(dayOfWeek(-1.25), 6);
}

TEST(BaseDateTime, DecodingRoundsToTheNearestMillisecond) {
  const double day = encodeDate(2009, 10, 22);
  struct Case {
    double msIntoDay;
    DateTimeParts parts;
  };
  // 0.4 ms rounds down and 0.6 rounds up; 59,999.6 ms rounds to 60,000 and carries into the
  // minute.
  const std::vector<Case> cases = {
      {0.4, {2009, 10, 22, 0, 0, 0, 0}},
      {0.6, {2009, 10, 22, 0, 0, 0, 1}},
      {49511006.7, {2009, 10, 22, 13, 45, 11, 7}},
      {49511007.3, {2009, 10, 22, 13, 45, 11, 7}},
      {59999.6, {2009, 10, 22, 0, 1, 0, 0}},
      {86399998.6, {2009, 10, 22, 23, 59, 59, 999}},
      // 23:59:59.9996 is closer to midnight than to 23:59:59.999: the carry reaches the date.
      {86399999.6, {2009, 10, 23, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msIntoDay);
    EXPECT_EQ(decodeDateTime(day + c.msIntoDay / kMsPerDay), c.parts);
  }
  // 22 October 2009 is a Thursday (5), so the carried value falls on Friday (6).
  EXPECT_EQ(dayOfWeek(day + 86399999.6 / kMsPerDay), 6);  // Friday, the day carried into
  EXPECT_EQ(dayOfWeek(day + 86399998.6 / kMsPerDay), 5);

  // Before the epoch the time of day rounds on its own, and its carry moves to the day after.
  EXPECT_EQ(decodeDateTime(-1 - 21600000.4 / kMsPerDay), (DateTimeParts{1899, 12, 29, 6, 0, 0, 0}));
  // 86,399,999.6 ms rounds to a full day, so day -1 plus that carry decodes as midnight on day 0.
  EXPECT_EQ(decodeDateTime(-1 - 86399999.6 / kMsPerDay), (DateTimeParts{1899, 12, 30, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace cz
