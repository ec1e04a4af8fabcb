// The user's regional settings that the date and time texts follow.
#pragma once

#include <array>

#include "base/text.h"

namespace cz {

struct LocaleFormats {
  Text shortDatePattern = "M/d/yyyy";  // "/" stands for the date separator
  Text longDatePattern = "dddd, MMMM d, yyyy";
  Text longTimePattern = "h:mm:ss AMPM";  // assembled, see assembleLongTimePattern
  char dateSeparator = '/';
  char timeSeparator = ':';
  char decimalSeparator = '.';
  Text amMarker = "AM";
  Text pmMarker = "PM";
  std::array<Text, 12> shortMonthNames{};
  std::array<Text, 12> longMonthNames{};
  std::array<Text, 7> shortDayNames{};  // Sunday first
  std::array<Text, 7> longDayNames{};

  bool operator==(const LocaleFormats&) const = default;
};

// The long time pattern from three settings: "AMPM " first for a 12-hour clock with the marker in
// front; "h" or, with a leading zero, "hh"; ":mm:ss"; " AMPM" behind for a 12-hour clock with the
// marker behind.
Text assembleLongTimePattern(bool twelveHourClock, bool markerInFront, bool leadingZeroInHours);

// Explicit locales, for tests and as the host's default.
LocaleFormats chineseSimplifiedFormats();  // zh-CN: yyyy/M/d, H:mm:ss, 上午/下午
LocaleFormats englishUsFormats();          // en-US: M/d/yyyy, h:mm:ss AMPM (marker behind)

// The formats in force for the whole program. On Windows they are first read from the user's
// regional settings; reloadLocaleFormats() reads them again (on WM_SETTINGCHANGE). On the host
// they start as chineseSimplifiedFormats() and tests replace them.
const LocaleFormats& currentLocaleFormats();
void setCurrentLocaleFormats(const LocaleFormats& formats);
void reloadLocaleFormats();

#ifdef _WIN32
// The user's regional settings as Windows gives them (GetLocaleInfoW, converted to code page 936).
LocaleFormats readUserLocaleFormats();
#endif

}  // namespace cz
