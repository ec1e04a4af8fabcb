/*
 * Checks how tryParseDateTime and parseDateTime read a date, a time or both from text under a
 * LocaleFormats and a current year. tryParseDateTime returns an empty optional where parseDateTime
 * throws a ConvertError that quotes the text; expectFails requires both outcomes for each bad
 * text, while expectParses requires a value equal field by field and as a raw number. The cases
 * cover the date order taken from the short date pattern, two-digit year windowing, AM/PM markers
 * in front or behind, ranges, what may follow a time, values before day 0, and that clientTimeText
 * output reads back to its value.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/datetime_format.h"
#include "base/datetime_parse.h"
#include "base/errors.h"
#include "base/locale_formats.h"
#include "base_test_support.h"

namespace cz {
namespace {

using test::at;
using test::dottedFormats;
using test::quoted;
using test::readable;

// The same marker-first locale as in the formatting tests, used here so that its client texts can
// be read back.
LocaleFormats markerInFrontFormats() {
  LocaleFormats f = chineseSimplifiedFormats();
  f.longTimePattern = assembleLongTimePattern(true, true, false);
  return f;
}

// A time of day alone lies on day 0.
DateTime timeOnly(int hour, int minute, int second = 0, int ms = 0) { return encodeTime(hour, minute, second, ms); }

struct Case {
  Text text;
  DateTime expected;
};

void expectParses(const LocaleFormats& formats, int currentYear, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(quoted(c.text));
    std::optional<DateTime> value = tryParseDateTime(c.text, formats, currentYear);
    ASSERT_TRUE(value.has_value());
    // The decoded fields compare first so that a failure shows which part differs; the raw double
    // must then match exactly as well.
    EXPECT_EQ(decodeDateTime(*value), decodeDateTime(c.expected));
    EXPECT_DOUBLE_EQ(*value, c.expected);
  }
}

// Each text must fail both ways: parseDateTime throws a ConvertError whose message quotes the
// text, and tryParseDateTime gives no value. A parse that wrongly succeeds is reported with the
// value it produced, and the loop goes on to the next text.
void expectFails(const LocaleFormats& formats, int currentYear, const std::vector<Text>& texts) {
  for (const auto& text : texts) {
    SCOPED_TRACE(quoted(text));
    try {
      DateTime value = parseDateTime(text, formats, currentYear);
      ADD_FAILURE() << "read as " << testing::PrintToString(decodeDateTime(value));
    } catch (const ConvertError& e) {
      EXPECT_EQ(readable(e.message()), quoted(text) + " is not a valid date and time");
    }
    EXPECT_FALSE(tryParseDateTime(text, formats, currentYear).has_value());
  }
}

// A date may stand alone or be followed by the hour only, hour and minutes, or a full time;
// leading zeros are optional, and 29 February passes in the leap year 2000.
TEST(BaseDateTimeParse, DatesWithAndWithoutTimes) {
  expectParses(chineseSimplifiedFormats(), 2009, {
                                                     {"2009/10/22", at(2009, 10, 22)},
                                                     {"2009/10/22 13:45:11", at(2009, 10, 22, 13, 45, 11)},
                                                     {"2009/10/22 13:45", at(2009, 10, 22, 13, 45)},
                                                     {"2009/10/22 13", at(2009, 10, 22, 13)},
                                                     {"2009/1/5 9:05:03", at(2009, 1, 5, 9, 5, 3)},
                                                     {"2009/01/05 09:05:03", at(2009, 1, 5, 9, 5, 3)},
                                                     {"2009/10/22 0:00:00", at(2009, 10, 22)},
                                                     {"2000/2/29 23:59:59", at(2000, 2, 29, 23, 59, 59)},
                                                 });
}

// Blanks may come before and after every number and separator, including a run between date and
// time and at either end.
TEST(BaseDateTimeParse, BlanksAroundEveryPart) {
  expectParses(chineseSimplifiedFormats(), 2009,
               {
                   {"  2009 / 10 / 22   13 : 45 : 11  ", at(2009, 10, 22, 13, 45, 11)},
                   {"2009/10/22   ", at(2009, 10, 22)},
                   {" 13:45 ", timeOnly(13, 45)},
               });
}

// A single date separator may close the date, with or without a time after it.
TEST(BaseDateTimeParse, TrailingDateSeparator) {
  expectParses(chineseSimplifiedFormats(), 2009, {
                                                     {"2009/10/22/", at(2009, 10, 22)},
                                                     {"2009/10/22/ 13:45", at(2009, 10, 22, 13, 45)},
                                                 });
}

// The digits after the locale's decimal separator are taken as a count, so .5 is 5 ms, not 500;
// the dotted locale uses a comma there.
TEST(BaseDateTimeParse, MillisecondsAfterTheDecimalSeparator) {
  expectParses(chineseSimplifiedFormats(), 2009, {
                                                     {"2009/10/22 13:45:11.250", at(2009, 10, 22, 13, 45, 11, 250)},
                                                     {"13:45:11.007", timeOnly(13, 45, 11, 7)},
                                                     // The digits are a count of milliseconds, not a fraction.
                                                     {"13:45:11.5", timeOnly(13, 45, 11, 5)},
                                                 });
  expectParses(dottedFormats(), 2009, {
                                          {"22.10.2009 13:45:11,250", at(2009, 10, 22, 13, 45, 11, 250)},
                                      });
}

// Once a date has been read, the time ends at the first thing that cannot continue it and the rest
// is dropped: in 18.30.00 the dot is not the time separator, so only the hour 18 is kept.
TEST(BaseDateTimeParse, AnythingAfterACompleteTimeIsIgnored) {
  expectParses(chineseSimplifiedFormats(), 2009,
               {
                   {"2009/10/22 18.30.00", at(2009, 10, 22, 18)},
                   {"2009/10/22 13:45:11 关机", at(2009, 10, 22, 13, 45, 11)},
                   {"2009/10/22 13:45:11.250.9", at(2009, 10, 22, 13, 45, 11, 250)},
                   {"2009/10/22 13:45x", at(2009, 10, 22, 13, 45)},
                   {"2009/10/22 1:30 PMX", at(2009, 10, 22, 13, 30)},
                   // Milliseconds only follow seconds.
                   {"2009/10/22 13:45.500", at(2009, 10, 22, 13, 45)},
               });
}

// The order of day, month and year comes from the letters of the short date pattern; an empty
// pattern gives month, day, year.
TEST(BaseDateTimeParse, DateOrderFollowsTheShortDatePattern) {
  expectParses(englishUsFormats(), 2009, {
                                             {"10/22/2009", at(2009, 10, 22)},
                                             {"1/5/2009 9:05:03 AM", at(2009, 1, 5, 9, 5, 3)},
                                             {"10/22/2009 1:45:11 PM", at(2009, 10, 22, 13, 45, 11)},
                                         });
  expectParses(dottedFormats(), 2009, {
                                          {"22.10.2009", at(2009, 10, 22)},
                                          {"5.1.2009 13:45", at(2009, 1, 5, 13, 45)},
                                      });
  LocaleFormats dayFirstWithText = chineseSimplifiedFormats();
  // Only the pattern's own letters count, not those of quoted text or of a two-byte character
  // (乨 is 81 64, a "d" as its trail byte).
  dayFirstWithText.shortDatePattern = "'year: 'd/M/yyyy";
  LocaleFormats yearFirstBehindTwoByteText = chineseSimplifiedFormats();
  yearFirstBehindTwoByteText.shortDatePattern = "乨yyyy/M/d";
  expectParses(dayFirstWithText, 2009, {{"22/10/2009", at(2009, 10, 22)}});
  expectParses(yearFirstBehindTwoByteText, 2009, {{"2009/10/22", at(2009, 10, 22)}});
  LocaleFormats noLetters = chineseSimplifiedFormats();
  noLetters.shortDatePattern = "";
  expectParses(noLetters, 2009, {{"10/22/2009", at(2009, 10, 22)}});
}

// Digits are read while the number stays at most 999: in 20091 the number reaches 2009, which
// passes 999 and ends it, so the 1 becomes the hour. 00002009 stays 0, 2, 20 and 200 before
// reaching 2009 on its last digit, so all eight digits form the year.
TEST(BaseDateTimeParse, ANumberEndsOnceItPassesNineHundredNinetyNine) {
  expectParses(englishUsFormats(), 2009, {
                                             // The fifth digit is left over and starts the time.
                                             {"10/22/20091", at(2009, 10, 22, 1)},
                                             // Leading zeros keep the value small, so they are all read.
                                             {"10/22/00002009", at(2009, 10, 22)},
                                         });
}

// With only two numbers the year is dropped from the locale's order and taken from the currentYear
// argument: month then day for the Chinese and US patterns, day then month for the dotted one.
TEST(BaseDateTimeParse, TwoNumbersAreADateInTheCurrentYear) {
  expectParses(chineseSimplifiedFormats(), 2011, {
                                                     // Year first: month, then day.
                                                     {"10/22", at(2011, 10, 22)},
                                                     {"10/22 13:45", at(2011, 10, 22, 13, 45)},
                                                 });
  expectParses(englishUsFormats(), 2011, {{"10/22", at(2011, 10, 22)}});
  expectParses(dottedFormats(), 2011, {{"22.10", at(2011, 10, 22)}});
  // With the one trailing separator a date may carry, and a time after it.
  expectParses(chineseSimplifiedFormats(), 2011, {
                                                     {"10/22/", at(2011, 10, 22)},
                                                     {"10/22/ 8:05", at(2011, 10, 22, 8, 5)},
                                                     {"10/22/  ", at(2011, 10, 22)},
                                                 });
  expectParses(dottedFormats(), 2011, {{"22.10.", at(2011, 10, 22)}, {"22.10. 8:05", at(2011, 10, 22, 8, 5)}});
  expectParses(englishUsFormats(), 2011, {{"10/22/ 8:05 PM", at(2011, 10, 22, 20, 5)}});
  // The current year is taken as it is, even one that would be windowed if written with two digits.
  expectParses(chineseSimplifiedFormats(), 99, {{"10/22", at(99, 10, 22)}});
}

// A year of one or two digits lands in the hundred years starting fifty before the current year:
// from 2009 the window is 1959 to 2058, so 59 is 1959 and 58 is 2058; from 2060 it is 2010 to
// 2109, so 10 is 2010 and 9 is 2109. Leading zeros count as digits, so 0009 is the year 9.
TEST(BaseDateTimeParse, ShortYearsFallInTheHundredYearsFromFiftyBefore) {
  expectParses(chineseSimplifiedFormats(), 2009, {
                                                     {"09/10/22", at(2009, 10, 22)},
                                                     {"9/10/22", at(2009, 10, 22)},
                                                     {"59/1/1", at(1959, 1, 1)},
                                                     {"58/1/1", at(2058, 1, 1)},
                                                     {"99/1/1", at(1999, 1, 1)},
                                                     {"0/1/1", at(2000, 1, 1)},
                                                     {"00/1/1", at(2000, 1, 1)},
                                                     // Three or four digits are the year itself.
                                                     {"109/10/22", at(109, 10, 22)},
                                                     {"0009/10/22", at(9, 10, 22)},
                                                 });
  expectParses(englishUsFormats(), 2009, {{"10/22/09", at(2009, 10, 22)}, {"10/22/60", at(1960, 10, 22)}});
  expectParses(chineseSimplifiedFormats(), 2060, {
                                                     {"10/1/1", at(2010, 1, 1)},
                                                     {"9/1/1", at(2109, 1, 1)},
                                                     {"60/1/1", at(2060, 1, 1)},
                                                 });
  expectParses(chineseSimplifiedFormats(), 2050, {{"0/1/1", at(2000, 1, 1)}, {"99/12/31", at(2099, 12, 31)}});
}

// Without a date the result is the time of day alone on day 0; a single number is an hour.
TEST(BaseDateTimeParse, TimeAloneLiesOnDayZero) {
  expectParses(chineseSimplifiedFormats(), 2009, {
                                                     {"13:45:11", timeOnly(13, 45, 11)},
                                                     {"13:45", timeOnly(13, 45)},
                                                     {"18", timeOnly(18, 0)},
                                                     {"0", timeOnly(0, 0)},
                                                     {"23:59:59", timeOnly(23, 59, 59)},
                                                     {"9:5:3", timeOnly(9, 5, 3)},
                                                 });
}

// AM and PM match in any letter case, before or after the time, with or without a blank between.
// 12 AM is hour 0 and 12 PM stays 12, and a marker in front of the time still works after a date.
TEST(BaseDateTimeParse, MarkersInFrontOrBehindInAnyCase) {
  expectParses(englishUsFormats(), 2009, {
                                             {"1:45 PM", timeOnly(13, 45)},
                                             {"1:45 pm", timeOnly(13, 45)},
                                             {"1:45pM", timeOnly(13, 45)},
                                             {"PM 1:45", timeOnly(13, 45)},
                                             {"pm1:45", timeOnly(13, 45)},
                                             {"9:05 AM", timeOnly(9, 5)},
                                             {"am 9:05", timeOnly(9, 5)},
                                             {"12:00 AM", timeOnly(0, 0)},
                                             {"12:30:15 am", timeOnly(0, 30, 15)},
                                             {"12:00 PM", timeOnly(12, 0)},
                                             {"12:30 Pm", timeOnly(12, 30)},
                                             {"11 PM", timeOnly(23, 0)},
                                             {"10/22/2009 12:15 AM", at(2009, 10, 22, 0, 15)},
                                             {"10/22/2009 PM 12:15", at(2009, 10, 22, 12, 15)},
                                         });
}

// The locale's own markers are read as well as the English ones, and markers made of letters and
// dots match in any letter case.
TEST(BaseDateTimeParse, TheLocalesOwnMarkers) {
  expectParses(chineseSimplifiedFormats(), 2009, {
                                                     {"上午 9:05", timeOnly(9, 5)},
                                                     {"下午 1:05", timeOnly(13, 5)},
                                                     {"下午1:05", timeOnly(13, 5)},
                                                     {"1:05 下午", timeOnly(13, 5)},
                                                     {"1:05下午", timeOnly(13, 5)},
                                                     {"12:00 上午", timeOnly(0, 0)},
                                                     {"下午 12:00", timeOnly(12, 0)},
                                                     // The English markers are understood everywhere.
                                                     {"1:05 PM", timeOnly(13, 5)},
                                                     {"2009/10/22 下午 1:45:11", at(2009, 10, 22, 13, 45, 11)},
                                                 });
  LocaleFormats dotted = chineseSimplifiedFormats();
  dotted.amMarker = "a.m.";
  dotted.pmMarker = "p.m.";
  expectParses(dotted, 2009, {
                                 {"1:30 P.M.", timeOnly(13, 30)},
                                 {"a.m. 9:00", timeOnly(9, 0)},
                             });
  // Markers whose two-byte characters differ only in a trail byte's letter case (丄 is 81 41, 乤 is
  // 81 61): only letters match in either case, not the halves of two-byte characters.
  LocaleFormats lookAlike = chineseSimplifiedFormats();
  lookAlike.amMarker = "丄午";
  lookAlike.pmMarker = "乤午";
  expectParses(lookAlike, 2009, {
                                    {"丄午 1:00", timeOnly(1, 0)},
                                    {"乤午 1:00", timeOnly(13, 0)},
                                    {"1:00 乤午", timeOnly(13, 0)},
                                });
}

// With a marker the hour must lie from 1 to 12, so 0 and 13 fail with the marker in either
// position and in either locale.
TEST(BaseDateTimeParse, HourWithAMarkerMustBeOneToTwelve) {
  expectFails(englishUsFormats(), 2009, {"0:30 AM", "0 PM", "13 PM", "13:00 AM", "AM 13:00", "PM 0:15", "10/22/2009 13:00 PM"});
  expectFails(chineseSimplifiedFormats(), 2009, {"下午 13:00", "0:00 上午"});
}

// Hour 24 fails even as 24:00, minutes and seconds stop at 59 and milliseconds at 999. In 12345
// the digits pass 999 at 1234, which is no valid hour.
TEST(BaseDateTimeParse, TimesOutOfRange) {
  expectFails(chineseSimplifiedFormats(), 2009, {
                                                    "25",
                                                    "24",
                                                    "24:00",
                                                    "13:60",
                                                    "13:45:60",
                                                    "2009/10/22 25:00",
                                                    "2009/10/22 24:00:00",
                                                    "2009/10/22 13:45:11.1000",
                                                    "2009/10/22 12345",
                                                });
}

// Month and day are checked against the month's length and leap years, and 2009 is not one. A
// four-digit year 0 is refused, and the two-number 2/30 falls in the current year 2009, whose
// February has 28 days.
TEST(BaseDateTimeParse, DatesOutOfRange) {
  expectFails(chineseSimplifiedFormats(), 2009, {
                                                    "2009/13/1",
                                                    "2009/0/1",
                                                    "2009/2/29",
                                                    "2009/4/31",
                                                    "2009/10/0",
                                                    "0000/1/1",
                                                    "2/30",
                                                });
}

// Text that is empty, has no digits, ends on a separator, leaves a part out or uses a separator
// other than the locale's fails, and so does a marker with no time.
TEST(BaseDateTimeParse, IncompleteOrMalformedTexts) {
  expectFails(chineseSimplifiedFormats(), 2009, {
                                                    "",
                                                    " ",
                                                    "abc",
                                                    "关机",
                                                    "2009",
                                                    "2009/",
                                                    "2009/10/",
                                                    "2009//22",
                                                    // A trailing separator must end the date.
                                                    "10/22/x",
                                                    "10/22/:05",
                                                    "/10/22",
                                                    "2009-10-22",
                                                    "2009/10/22 abc",
                                                    "2009/10/22 13:",
                                                    "2009/10/22 13:45:",
                                                    "2009/10/22 13:45:11.",
                                                    "13:",
                                                    "13:45:",
                                                    "13:45:11.",
                                                    ":45",
                                                    "PM",
                                                    "上午",
                                                    // A time alone must end the text.
                                                    "18.30.00",
                                                    "13:45 x",
                                                    "13:45.500",
                                                    "1:30 PMX",
                                                });
}

// The message wraps the text in single quotes; the second check shows that parseDateTime returns
// the value itself when reading succeeds.
TEST(BaseDateTimeParse, ErrorQuotesTheText) {
  try {
    parseDateTime("下午 13:00", chineseSimplifiedFormats(), 2009);
    FAIL() << "no error";
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'下午 13:00' is not a valid date and time");
  }
  EXPECT_EQ(parseDateTime("2009/10/22 13:45", chineseSimplifiedFormats(), 2009), at(2009, 10, 22, 13, 45));
}

// The result is a day number plus the fraction of a day the time takes, with 1899/12/30 as day 0.
// Before it the fraction is subtracted: 1899/12/29 06:00 is -1 - 0.25 = -1.25, and 1800/1/1 18:00
// is -36522 - 0.75 = -36522.75.
TEST(BaseDateTimeParse, BeforeTheEpochTheTimeIsSubtracted) {
  expectParses(chineseSimplifiedFormats(), 2009, {
                                                     {"1899/12/29 06:00", -1.25},
                                                     {"1899/12/30 06:00", 0.25},
                                                     {"1800/1/1 18:00", -36522.75},
                                                 });
}

// For every locale, clientTimeText of each value must parse back to the same fields with 2009 as
// the current year, covering midnight, where the text is the date alone, one second past midnight,
// noon, the last second of a year and a value in the next year.
TEST(BaseDateTimeParse, ClientTimeTextsReadBack) {
  struct Case {
    const char* name;
    LocaleFormats formats;
  };
  const std::vector<Case> locales = {
      {"zh-CN", chineseSimplifiedFormats()},
      {"en-US", englishUsFormats()},
      {"marker in front", markerInFrontFormats()},
      {"dotted", dottedFormats()},
  };
  const std::vector<DateTime> values = {
      at(2009, 10, 22, 13, 45, 11), at(2009, 10, 22), at(2009, 1, 5, 0, 0, 1), at(2009, 1, 5, 12, 0, 0),
      at(2009, 12, 31, 23, 59, 59), at(2010, 1, 1, 0, 30),
  };
  for (const auto& locale : locales) {
    for (DateTime value : values) {
      Text text = clientTimeText(value, locale.formats);
      SCOPED_TRACE(testing::Message() << locale.name << ": " << readable(text));
      std::optional<DateTime> back = tryParseDateTime(text, locale.formats, 2009);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(decodeDateTime(*back), decodeDateTime(value));
    }
  }
}

}  // namespace
}  // namespace cz
