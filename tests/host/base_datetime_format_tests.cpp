/*
 * Checks how formatDateTime turns a pattern and a DateTime into text under a set of LocaleFormats,
 * and how dateText, timeOfDayText and clientTimeText build a locale's default texts. Each test
 * hands rows of pattern, value and expected text to expectFormats, which formats every row and
 * compares both sides through readable. The rows cover letter counts and letter case, the m that
 * is either month or minutes, month and day names, locale separators, quoted text, two-byte
 * characters whose trail byte looks like a pattern letter, twelve-hour markers, and a pattern that
 * names itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/datetime_format.h"
#include "base/locale_formats.h"
#include "base_test_support.h"

namespace cz {
namespace {

using test::at;
using test::dottedFormats;
using test::quoted;
using test::readable;

// A 12-hour locale that writes its marker in front: 上午 9:05:03.
LocaleFormats markerInFrontFormats() {
  // Only the long time pattern changes, so the markers stay the Chinese locale's 上午 and 下午; the
  // test TwelveHourClockWithTheMarkerInFront pins the pattern this call yields.
  LocaleFormats f = chineseSimplifiedFormats();
  f.longTimePattern = assembleLongTimePattern(true, true, false);
  return f;
}

// Thursday 22 October 2009, 13:45:11.007 and Monday 5 January 2009, 09:05:03.
const DateTime kAfternoon = at(2009, 10, 22, 13, 45, 11, 7);
// Every field of kMorning is below ten, so it shows where one letter drops a leading zero and two
// keep it; kAfternoon has an hour past twelve and 7 ms, for the twelve-hour clock and millisecond
// padding.
const DateTime kMorning = at(2009, 1, 5, 9, 5, 3);

struct Case {
  Text pattern;
  DateTime value;
  Text expected;
};

void expectFormats(const LocaleFormats& formats, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE("pattern " + quoted(c.pattern));
    // Both sides pass through the same readable conversion, so equal texts still compare equal and
    // a failure prints both in one form.
    EXPECT_EQ(readable(formatDateTime(c.pattern, c.value, formats)), readable(c.expected));
  }
}

// One letter prints without padding and two pad to two digits. y and yy both give the two-digit
// year 09, while three or more give four digits, so the year 812 is written 0812. A lone z is the
// bare millisecond count 7; two or more pad to three digits, 007.
TEST(BaseDateTimeFormat, NumbersWithAndWithoutLeadingZeros) {
  expectFormats(chineseSimplifiedFormats(), {
                                                {"yyyy/M/d", kAfternoon, "2009/10/22"},
                                                {"yyyy/M/d", kMorning, "2009/1/5"},
                                                {"yyyy/MM/dd", kMorning, "2009/01/05"},
                                                {"yy", kMorning, "09"},
                                                {"y", kMorning, "09"},
                                                {"yyy", kMorning, "2009"},
                                                {"yyyyy", kMorning, "2009"},
                                                {"yyyy", at(812, 3, 4), "0812"},
                                                {"h:n:s", kMorning, "9:5:3"},
                                                {"hh:nn:ss", kMorning, "09:05:03"},
                                                {"HH:NN:SS", kMorning, "09:05:03"},
                                                {"z", kAfternoon, "7"},
                                                {"zz", kAfternoon, "007"},
                                                {"zzz", kAfternoon, "007"},
                                                {"s.zzz", at(2009, 1, 1, 0, 0, 1, 250), "1.250"},
                                            });
}

// Pattern letters match in either case, so YYYY, D and H act as their lower-case forms and DDDD is
// the long weekday name like dddd.
TEST(BaseDateTimeFormat, LettersInEitherCase) {
  expectFormats(chineseSimplifiedFormats(), {
                                                {"YYYY-m-D", kAfternoon, "2009-10-22"},
                                                {"Yy/mM/Dd", kMorning, "09/01/05"},
                                                {"DDDD", kAfternoon, "星期四"},
                                                {"H:Mm", kMorning, "9:05"},
                                            });
}

// In h:m:m the first m follows h and gives the minutes 5, but the second follows an m, so it gives
// the month 1. A leading mm has no letter element before it and is the month 01.
TEST(BaseDateTimeFormat, MonthOrMinutes) {
  expectFormats(chineseSimplifiedFormats(), {
                                                {"h:m", kMorning, "9:5"},
                                                {"h:mm", kMorning, "9:05"},
                                                {"hh mm", kMorning, "09 05"},
                                                {"h'时'mm", kMorning, "9时05"},
                                                {"h-mm-ss", kMorning, "9-05-03"},
                                                {"mm", kMorning, "01"},
                                                {"mm:ss", kMorning, "01:03"},
                                                // The last letter element before the m decides, not the nearest h.
                                                {"hh dd mm", kAfternoon, "13 22 10"},
                                                {"h:mm:ss mm", kMorning, "9:05:03 01"},
                                                {"h:m:m", kMorning, "9:5:1"},
                                                {"hh:nn mm", kMorning, "09:05 01"},
                                                // Three or more m's are the month's name, after an hour too.
                                                {"h mmm", kMorning, "9 一月"},
                                            });
}

// ddd and dddd are the short and long weekday names, ddddd and dddddd the locale's short and long
// date patterns; mmm and mmmm are month names, and more m's still give the long one. 24 and 25
// October 2009 fall on a Saturday and a Sunday, the two ends of the week.
TEST(BaseDateTimeFormat, MonthAndDayNames) {
  expectFormats(chineseSimplifiedFormats(), {
                                                {"mmm", kAfternoon, "十月"},
                                                {"mmmm", kMorning, "一月"},
                                                {"MMMM", at(2009, 12, 1), "十二月"},
                                                {"ddd", kAfternoon, "周四"},
                                                {"dddd", kAfternoon, "星期四"},
                                                {"dddd", kMorning, "星期一"},
                                                {"dddd", at(2009, 10, 25), "星期日"},
                                                {"ddd", at(2009, 10, 24), "周六"},
                                                {"ddddd", kAfternoon, "2009/10/22"},
                                                {"dddddd", kAfternoon, "2009年10月22日"},
                                            });
  expectFormats(englishUsFormats(), {
                                        {"mmm", kAfternoon, "Oct"},
                                        {"mmmm", kAfternoon, "October"},
                                        {"mmmmmm", kMorning, "January"},
                                        {"ddd", kAfternoon, "Thu"},
                                        {"dddd", kAfternoon, "Thursday"},
                                        {"ddddd", kAfternoon, "10/22/2009"},
                                        {"dddddd", kAfternoon, "Thursday, October 22, 2009"},
                                        {"ddd, d mmm yyyy", kMorning, "Mon, 5 Jan 2009"},
                                    });
}

TEST(BaseDateTimeFormat, SeparatorsComeFromTheLocale) {
  LocaleFormats f = chineseSimplifiedFormats();
  // A slash prints the locale's date separator and a colon its time separator, so changing these
  // two fields changes the output without touching the pattern; separators inside single or double
  // quotes stay as written.
  f.dateSeparator = '-';
  f.timeSeparator = '.';
  expectFormats(f, {
                       {"yyyy/m/d", kAfternoon, "2009-10-22"},
                       {"h:nn:ss", kAfternoon, "13.45.11"},
                       {"yyyy'/'m\"/\"d", kAfternoon, "2009/10/22"},
                   });
  // The slash of dd/mm/yyyy becomes the dotted locale's dot, giving the same text as the literal
  // dots of dd.MM.yyyy.
  expectFormats(dottedFormats(), {
                                     {"dd.MM.yyyy", kMorning, "05.01.2009"},
                                     {"dd/mm/yyyy", kMorning, "05.01.2009"},
                                     {"c", kMorning, "05.01.2009 09:05:03"},
                                 });
}

// Quoted text is copied without its quotes; two quoted runs side by side just join, so 'it''s'
// gives its. An unterminated quote runs to the end of the pattern. Letters that mean nothing, and
// brackets, are copied as they stand. An empty pattern still yields text: for this midnight value,
// the date alone.
TEST(BaseDateTimeFormat, QuotedAndLiteralText) {
  expectFormats(chineseSimplifiedFormats(), {
                                                {"yyyy'年'M'月'd'日'", kAfternoon, "2009年10月22日"},
                                                {"yyyy年M月d日", kAfternoon, "2009年10月22日"},
                                                {"\"date\" yyyy", kMorning, "date 2009"},
                                                {"'d'd", kMorning, "d5"},
                                                {"'it''s'", kMorning, "its"},
                                                {"'unterminated d", kMorning, "unterminated d"},
                                                {"d-[x]", kMorning, "5-[x]"},
                                                {"b e f g i j k l o q r u v w x", kMorning, "b e f g i j k l o q r u v w x"},
                                                {"", at(2009, 10, 22), "2009/10/22"},
                                            });
}

// In h 丄MPM there is no marker, so the hour stays 13; the first M follows h and gives the minutes
// 45, P is copied, and the last M follows an M and gives the month 10.
TEST(BaseDateTimeFormat, TwoByteCharactersWhoseTrailByteLooksLikeALetter) {
  // 點 is FC 63 ("c"), 唄 is 86 68 ("h"), 丄 is 81 41 ("A"), 則 is 84 74 ("t").
  expectFormats(chineseSimplifiedFormats(), {
                                                {"h點", kAfternoon, "13點"},
                                                {"hh'點'nn", kAfternoon, "13點45"},
                                                {"'唄'mm", kAfternoon, "唄10"},
                                                {"唄mm", kAfternoon, "唄10"},
                                                {"d則", kAfternoon, "22則"},
                                                // Not a 12-hour marker: the "A" is the second half of 丄.
                                                {"h 丄MPM", kAfternoon, "13 丄45P10"},
                                            });
}

// tt is the locale's long time and t its short time. Hour 0 shows as 12 AM and hour 12 as 12 PM,
// which the rows at 0:00, 11:59:59, 12:00 and 23:59:59 pin down.
TEST(BaseDateTimeFormat, TwelveHourClockWithTheMarkerBehind) {
  const LocaleFormats us = englishUsFormats();
  expectFormats(us, {
                        {"tt", at(2009, 10, 22, 0, 0, 0), "12:00:00 AM"},
                        {"tt", at(2009, 10, 22, 0, 30, 5), "12:30:05 AM"},
                        {"tt", at(2009, 10, 22, 9, 5, 3), "9:05:03 AM"},
                        {"tt", at(2009, 10, 22, 11, 59, 59), "11:59:59 AM"},
                        {"tt", at(2009, 10, 22, 12, 0, 0), "12:00:00 PM"},
                        {"tt", at(2009, 10, 22, 12, 15, 0), "12:15:00 PM"},
                        {"tt", kAfternoon, "1:45:11 PM"},
                        {"tt", at(2009, 10, 22, 23, 59, 59), "11:59:59 PM"},
                        {"t", kAfternoon, "1:45 PM"},
                        {"hh:nn AMPM", kMorning, "09:05 AM"},
                    });
}

// With the marker leading the long time, c puts the date before the marker; one second past
// midnight reads 上午 12:00:01.
TEST(BaseDateTimeFormat, TwelveHourClockWithTheMarkerInFront) {
  const LocaleFormats f = markerInFrontFormats();
  EXPECT_EQ(f.longTimePattern, "AMPM h:mm:ss");
  expectFormats(f, {
                       {"tt", kMorning, "上午 9:05:03"},
                       {"tt", kAfternoon, "下午 1:45:11"},
                       {"tt", at(2009, 10, 22, 0, 0, 1), "上午 12:00:01"},
                       {"tt", at(2009, 10, 22, 12, 15, 0), "下午 12:15:00"},
                       {"t", kAfternoon, "下午 1:45"},
                       {"c", kAfternoon, "2009/10/22 下午 1:45:11"},
                   });
}

// A two-part marker prints the written half that matches the time, letter case included, so Am/pM
// gives Am before noon and pM after; AMPM prints the locale's own marker. Any unquoted marker
// turns h into a twelve-hour hour, so 13:45 shows as 1.
TEST(BaseDateTimeFormat, FixedMarkersKeepTheirWrittenCase) {
  const LocaleFormats zh = chineseSimplifiedFormats();
  expectFormats(zh, {
                        {"h:nn AM/PM", kAfternoon, "1:45 PM"},
                        {"h:nn am/pm", kMorning, "9:05 am"},
                        {"h:nn Am/pM", kMorning, "9:05 Am"},
                        {"h:nn Am/pM", kAfternoon, "1:45 pM"},
                        {"h:nn a/p", kAfternoon, "1:45 p"},
                        {"h:nn A/P", kMorning, "9:05 A"},
                        {"h:nn ampm", kAfternoon, "1:45 下午"},
                        // The marker counts wherever it stands in the pattern.
                        {"am/pm h", kAfternoon, "pm 1"},
                        // No marker: a lone "a" is a letter like any other, and a quoted one is text.
                        {"h a", kAfternoon, "13 a"},
                        {"h 'AMPM'", kAfternoon, "13 AMPM"},
                        {"h \"am/pm\"", kAfternoon, "13 am/pm"},
                    });
}

// Each row checks the three default texts and that pattern c formats exactly as clientTimeText
// does; the first row's label is its own short date pattern, since it replaces the Chinese
// patterns with custom ones.
TEST(BaseDateTimeFormat, DateAndTimeTexts) {
  struct Case {
    const char* locale;
    LocaleFormats formats;
    DateTime value;
    Text date, time, client;
  };
  LocaleFormats iso = chineseSimplifiedFormats();
  iso.shortDatePattern = "yyyy-M-d";
  iso.longTimePattern = "h:mm:ss";
  const std::vector<Case> cases = {
      {"yyyy-M-d", iso, kAfternoon, "2009-10-22", "13:45:11", "2009-10-22 13:45:11"},
      {"zh-CN", chineseSimplifiedFormats(), kAfternoon, "2009/10/22", "13:45:11", "2009/10/22 13:45:11"},
      {"zh-CN", chineseSimplifiedFormats(), kMorning, "2009/1/5", "9:05:03", "2009/1/5 9:05:03"},
      {"en-US", englishUsFormats(), kAfternoon, "10/22/2009", "1:45:11 PM", "10/22/2009 1:45:11 PM"},
      {"dotted", dottedFormats(), kAfternoon, "22.10.2009", "13:45:11", "22.10.2009 13:45:11"},
      // At midnight the time is left out, even with milliseconds past it.
      {"zh-CN", chineseSimplifiedFormats(), at(2009, 10, 22), "2009/10/22", "0:00:00", "2009/10/22"},
      {"zh-CN", chineseSimplifiedFormats(), at(2009, 10, 22, 0, 0, 0, 500), "2009/10/22", "0:00:00", "2009/10/22"},
      {"en-US", englishUsFormats(), at(2009, 10, 22), "10/22/2009", "12:00:00 AM", "10/22/2009"},
      {"en-US", englishUsFormats(), at(2009, 10, 22, 0, 0, 1), "10/22/2009", "12:00:01 AM", "10/22/2009 12:00:01 AM"},
      {"zh-CN", chineseSimplifiedFormats(), at(2009, 10, 22, 0, 1, 0), "2009/10/22", "0:01:00", "2009/10/22 0:01:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << readable(c.client));
    EXPECT_EQ(readable(dateText(c.value, c.formats)), readable(c.date));
    EXPECT_EQ(readable(timeOfDayText(c.value, c.formats)), readable(c.time));
    EXPECT_EQ(readable(clientTimeText(c.value, c.formats)), readable(c.client));
    EXPECT_EQ(readable(formatDateTime("c", c.value, c.formats)), readable(c.client));
  }
}

// The short date pattern contains c, which itself expands to the short date, so formatting would
// recurse; the test only requires that it stops, with the text opening on repeated brackets,
// ending with the time and staying under 40 characters.
TEST(BaseDateTimeFormat, PatternsThatNameThemselvesStop) {
  LocaleFormats f = chineseSimplifiedFormats();
  f.shortDatePattern = "[c]";
  f.longTimePattern = "h:mm";
  Text text = formatDateTime("c", kAfternoon, f);
  EXPECT_EQ(text.substr(0, 2), "[[");
  EXPECT_EQ(text.substr(text.size() - 6), " 13:45");
  EXPECT_LT(text.size(), 40u);
}

}  // namespace
}  // namespace cz
