/*
 * Checks the locale format records: the long time pattern built from three flags, the full Chinese
 * Simplified and spot-checked US English presets, and the program-wide current formats. Tests on
 * the current formats use a fixture that saves them in SetUp and restores them in TearDown, so a
 * test that changes them cannot leak into later tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/locale_formats.h"
#include "base_test_support.h"

namespace cz {
namespace {

using test::readable;

// markerInFront matters only when twelveHour is set; leadingZero picks "hh" over "h"; the marker
// is written as AMPM.
TEST(BaseLocaleFormats, LongTimePatternFromTheThreeSettings) {
  struct Case {
    bool twelveHour, markerInFront, leadingZero;
    Text pattern;
  };
  const std::vector<Case> cases = {
      {false, false, false, "h:mm:ss"},      {false, false, true, "hh:mm:ss"},
      {false, true, false, "h:mm:ss"},       {false, true, true, "hh:mm:ss"},
      {true, false, false, "h:mm:ss AMPM"},  {true, false, true, "hh:mm:ss AMPM"},
      {true, true, false, "AMPM h:mm:ss"},   {true, true, true, "AMPM hh:mm:ss"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(assembleLongTimePattern(c.twelveHour, c.markerInFront, c.leadingZero), c.pattern)
        << c.twelveHour << c.markerInFront << c.leadingZero;
  }
}

TEST(BaseLocaleFormats, ChineseSimplified) {
  const LocaleFormats f = chineseSimplifiedFormats();
  EXPECT_EQ(f.shortDatePattern, "yyyy/M/d");
  // Chinese characters in the long date pattern sit in single quotes, so they stand as literal
  // text between the fields.
  EXPECT_EQ(readable(f.longDatePattern), readable("yyyy'年'M'月'd'日'"));
  EXPECT_EQ(f.longTimePattern, "h:mm:ss");
  EXPECT_EQ(f.dateSeparator, '/');
  EXPECT_EQ(f.timeSeparator, ':');
  EXPECT_EQ(f.decimalSeparator, '.');
  EXPECT_EQ(readable(f.amMarker), readable("上午"));
  EXPECT_EQ(readable(f.pmMarker), readable("下午"));
  // Index 0 is January; the short names are the same as the long ones.
  const char* months[] = {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(readable(f.longMonthNames[i]), readable(months[i])) << i;
    EXPECT_EQ(readable(f.shortMonthNames[i]), readable(months[i])) << i;
  }
  // Index 0 is Sunday, as in the day tables of the datetime tests.
  const char* days[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
  const char* shortDays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(readable(f.longDayNames[i]), readable(days[i])) << i;
    EXPECT_EQ(readable(f.shortDayNames[i]), readable(shortDays[i])) << i;
  }
}

TEST(BaseLocaleFormats, EnglishUs) {
  const LocaleFormats f = englishUsFormats();
  EXPECT_EQ(f.shortDatePattern, "M/d/yyyy");
  EXPECT_EQ(f.longDatePattern, "dddd, MMMM d, yyyy");
  EXPECT_EQ(f.longTimePattern, "h:mm:ss AMPM");
  EXPECT_EQ(f.dateSeparator, '/');
  EXPECT_EQ(f.timeSeparator, ':');
  EXPECT_EQ(f.decimalSeparator, '.');
  EXPECT_EQ(f.amMarker, "AM");
  EXPECT_EQ(f.pmMarker, "PM");
  EXPECT_EQ(f.longMonthNames[0], "January");
  EXPECT_EQ(f.longMonthNames[8], "September");
  EXPECT_EQ(f.longMonthNames[11], "December");
  EXPECT_EQ(f.shortMonthNames[0], "Jan");
  EXPECT_EQ(f.shortMonthNames[4], "May");
  EXPECT_EQ(f.shortMonthNames[11], "Dec");
  EXPECT_EQ(f.longDayNames[0], "Sunday");
  EXPECT_EQ(f.longDayNames[3], "Wednesday");
  EXPECT_EQ(f.longDayNames[6], "Saturday");
  EXPECT_EQ(f.shortDayNames[0], "Sun");
  EXPECT_EQ(f.shortDayNames[6], "Sat");
}

// Leaves the program-wide formats as it found them, whatever the test does.
class BaseCurrentLocaleFormats : public testing::Test {
protected:
  // Copies the current formats by value, so later changes to the shared object do not touch the
  // saved copy.
  void SetUp() override { saved_ = currentLocaleFormats(); }
  void TearDown() override { setCurrentLocaleFormats(saved_); }

private:
  LocaleFormats saved_;
};

#ifndef _WIN32
// Only on non-Windows hosts: there the formats start as the Chinese Simplified preset.
TEST_F(BaseCurrentLocaleFormats, HostStartsWithChineseSimplified) {
  EXPECT_EQ(currentLocaleFormats(), chineseSimplifiedFormats());
}

TEST_F(BaseCurrentLocaleFormats, HostReloadKeepsWhatWasSet) {
  setCurrentLocaleFormats(englishUsFormats());
  // On the host, reloading keeps whatever was last set instead of resetting to the preset.
  reloadLocaleFormats();
  EXPECT_EQ(currentLocaleFormats(), englishUsFormats());
}
#endif

// currentLocaleFormats hands out a reference to one shared object, and setCurrentLocaleFormats
// overwrites that object in place.
TEST_F(BaseCurrentLocaleFormats, SetReplacesTheSharedObject) {
  const LocaleFormats& shared = currentLocaleFormats();
  LocaleFormats custom = englishUsFormats();
  custom.shortDatePattern = "dd.MM.yyyy";
  custom.dateSeparator = '.';
  setCurrentLocaleFormats(custom);
  EXPECT_EQ(currentLocaleFormats(), custom);
  // A reference taken before stays valid and sees the change.
  EXPECT_EQ(&shared, &currentLocaleFormats());
  EXPECT_EQ(shared.shortDatePattern, "dd.MM.yyyy");
  // Setting a preset again replaces the custom values in full.
  setCurrentLocaleFormats(chineseSimplifiedFormats());
  EXPECT_EQ(currentLocaleFormats(), chineseSimplifiedFormats());
}

}  // namespace
}  // namespace cz
