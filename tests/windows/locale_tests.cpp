// The regional settings read from Windows (under Wine in these runs), for a Chinese and an American
// user. Wine's zh-CN differs from Windows' own in places (hours with a leading zero, "1月" as the
// short month name, no quotes in the long date); the expectations are what Wine 8 reports.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/datetime.h"
#include "base/datetime_format.h"
#include "base/datetime_parse.h"
#include "base/locale_formats.h"
#include "base/text.h"

#if defined(CZ_EXPECTED_LOCALE_ZH_CN) == defined(CZ_EXPECTED_LOCALE_EN_US)
#error "define exactly one of CZ_EXPECTED_LOCALE_ZH_CN and CZ_EXPECTED_LOCALE_EN_US"
#endif

namespace cz {
namespace {

// Converts to UTF-8 so that each check compares std::string values and a failure prints readable
// text instead of raw Text.
std::string readable(const Text& text) { return toUtf8(text); }

LocaleFormats expectedFormats() {
#ifdef CZ_EXPECTED_LOCALE_ZH_CN
  // Only the long date, the long time and the short month names are overridden; every other zh-CN
  // field must match the built-in Chinese formats unchanged.
  LocaleFormats f = chineseSimplifiedFormats();
  f.longDatePattern = "yyyy年M月d日dddd";
  f.longTimePattern = "hh:mm:ss";
  f.shortMonthNames = {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"};
  return f;
#else
  return englishUsFormats();
#endif
}

// Checks field by field rather than whole structs, so a failure names the exact field that
// differs; the separators are compared directly, without conversion.
void expectSameFormats(const LocaleFormats& actual, const LocaleFormats& expected) {
  EXPECT_EQ(readable(actual.shortDatePattern), readable(expected.shortDatePattern));
  EXPECT_EQ(readable(actual.longDatePattern), readable(expected.longDatePattern));
  EXPECT_EQ(readable(actual.longTimePattern), readable(expected.longTimePattern));
  EXPECT_EQ(actual.dateSeparator, expected.dateSeparator);
  EXPECT_EQ(actual.timeSeparator, expected.timeSeparator);
  EXPECT_EQ(actual.decimalSeparator, expected.decimalSeparator);
  EXPECT_EQ(readable(actual.amMarker), readable(expected.amMarker));
  EXPECT_EQ(readable(actual.pmMarker), readable(expected.pmMarker));
  // Failure messages number the months from 1, so index 0 reports as "month 1", while the day loop
  // below reports its 0-based index.
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(readable(actual.shortMonthNames[i]), readable(expected.shortMonthNames[i])) << "month " << i + 1;
    EXPECT_EQ(readable(actual.longMonthNames[i]), readable(expected.longMonthNames[i])) << "month " << i + 1;
  }
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(readable(actual.shortDayNames[i]), readable(expected.shortDayNames[i])) << "day " << i;
    EXPECT_EQ(readable(actual.longDayNames[i]), readable(expected.longDayNames[i])) << "day " << i;
  }
}

// Runs first: nothing has touched the program-wide formats yet.
TEST(LocaleWin, CurrentFormatsStartAsTheUsersSettings) {
  expectSameFormats(currentLocaleFormats(), expectedFormats());
}

TEST(LocaleWin, UserSettings) {
  // Reads the user's settings directly, without going through the program-wide current formats.
  expectSameFormats(readUserLocaleFormats(), expectedFormats());
}

TEST(LocaleWin, TheUsersLocaleIsTheOneExpected) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  // The call returns the length including the terminator, so 0 means it failed; stopping here
  // avoids comparing an empty name.
  ASSERT_GT(GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 0);
#ifdef CZ_EXPECTED_LOCALE_ZH_CN
  EXPECT_EQ(std::wstring(name), L"zh-CN");
#else
  EXPECT_EQ(std::wstring(name), L"en-US");
#endif
}

TEST(LocaleWin, ReloadReadsTheSettingsAgain) {
  LocaleFormats other = chineseSimplifiedFormats();
  // A pattern that neither locale uses, asserted as current, so the check after the reload proves
  // that the reload replaced it.
  other.shortDatePattern = "dd.MM.yyyy";
  other.dateSeparator = '.';
  setCurrentLocaleFormats(other);
  ASSERT_EQ(currentLocaleFormats().shortDatePattern, "dd.MM.yyyy");
  reloadLocaleFormats();
  expectSameFormats(currentLocaleFormats(), expectedFormats());
}

// The user changes a setting in the control panel; the next reload (on WM_SETTINGCHANGE) sees it.
TEST(LocaleWin, ReloadPicksUpAChangedUserSetting) {
  wchar_t original[80] = {};
  // Saves the user's pattern so it can be put back; a return of 0 means nothing was read.
  ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, original, 80), 0);
  ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, L"yyyy-M-d"));
  reloadLocaleFormats();
  // Copied before restoring, because the restore must happen before any check can fail and leave
  // the user's setting changed.
  const Text changed = currentLocaleFormats().shortDatePattern;
  SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, original);
  // A second reload brings the program-wide formats back to the restored setting.
  reloadLocaleFormats();
  EXPECT_EQ(readable(changed), "yyyy-M-d");
  EXPECT_EQ(readable(currentLocaleFormats().shortDatePattern), readable(expectedFormats().shortDatePattern));
}

// Each case must format to its exact text and then parse back, with 2009 passed to the parser, to
// the same date and time. For example, 0:05:03 in en-US becomes "12:05:03 AM", zh-CN pads 9:05 as
// "09:05", and a midnight value prints the date alone.
TEST(LocaleWin, ClientTimeTextsReadBack) {
  struct Case {
    DateTime value;
    Text text;
  };
#ifdef CZ_EXPECTED_LOCALE_ZH_CN
  const Case cases[] = {
      {encodeDateTime({2009, 10, 22, 13, 45, 11, 0}), "2009/10/22 13:45:11"},
      {encodeDateTime({2009, 1, 5, 9, 5, 3, 0}), "2009/1/5 09:05:03"},
      {encodeDateTime({2009, 10, 22, 0, 0, 0, 0}), "2009/10/22"},
  };
#else
  const Case cases[] = {
      {encodeDateTime({2009, 10, 22, 13, 45, 11, 0}), "10/22/2009 1:45:11 PM"},
      {encodeDateTime({2009, 1, 5, 0, 5, 3, 0}), "1/5/2009 12:05:03 AM"},
      {encodeDateTime({2009, 10, 22, 0, 0, 0, 0}), "10/22/2009"},
  };
#endif
  // Reloaded so the formats come from the user's settings, whatever an earlier test set.
  reloadLocaleFormats();
  const LocaleFormats& formats = currentLocaleFormats();
  for (const auto& c : cases) {
    SCOPED_TRACE(readable(c.text));
    Text text = clientTimeText(c.value, formats);
    EXPECT_EQ(readable(text), readable(c.text));
    std::optional<DateTime> back = tryParseDateTime(text, formats, 2009);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(decodeDateTime(*back), decodeDateTime(c.value));
  }
}

}  // namespace
}  // namespace cz
