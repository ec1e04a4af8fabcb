// The user's regional settings, read from Windows each time they are asked for.
#include <windows.h>

#include "base/locale_formats_platform.h"

namespace cz {
namespace {

// A setting as code page 936 text, or the fallback when Windows has none.
Text setting(LCTYPE type, const Text& fallback) {
  int size = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, nullptr, 0);
  if (size <= 0) return fallback;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  size = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, wide.data(), size);
  if (size <= 0) return fallback;
  wide.resize(static_cast<std::size_t>(size - 1));  // the count includes the terminating zero
  return fromWide(wide);
}

char separator(LCTYPE type, char fallback) {
  Text text = setting(type, Text(1, fallback));
  return text.empty() ? fallback : text[0];
}

}  // namespace

LocaleFormats readUserLocaleFormats() {
  // Field by field over the US formats, so that a setting Windows cannot give keeps a usable value.
  const LocaleFormats us = englishUsFormats();
  LocaleFormats f = us;
  f.shortDatePattern = setting(LOCALE_SSHORTDATE, us.shortDatePattern);
  f.longDatePattern = setting(LOCALE_SLONGDATE, us.longDatePattern);
  f.dateSeparator = separator(LOCALE_SDATE, us.dateSeparator);
  f.timeSeparator = separator(LOCALE_STIME, us.timeSeparator);
  f.decimalSeparator = separator(LOCALE_SDECIMAL, us.decimalSeparator);
  f.amMarker = setting(LOCALE_S1159, us.amMarker);
  f.pmMarker = setting(LOCALE_S2359, us.pmMarker);

  bool twelveHourClock = setting(LOCALE_ITIME, "0") == "0";
  bool markerInFront = setting(LOCALE_ITIMEMARKPOSN, "0") == "1";
  bool leadingZero = setting(LOCALE_ITLZERO, "0") == "1";
  f.longTimePattern = assembleLongTimePattern(twelveHourClock, markerInFront, leadingZero);

  for (int i = 0; i < 12; ++i) {
    f.shortMonthNames[i] = setting(LOCALE_SABBREVMONTHNAME1 + i, us.shortMonthNames[i]);
    f.longMonthNames[i] = setting(LOCALE_SMONTHNAME1 + i, us.longMonthNames[i]);
  }
  // Windows counts the days from Monday (1) to Sunday (7); the program from Sunday.
  for (int i = 0; i < 7; ++i) {
    int windowsDay = i == 0 ? 6 : i - 1;
    f.shortDayNames[i] = setting(LOCALE_SABBREVDAYNAME1 + windowsDay, us.shortDayNames[i]);
    f.longDayNames[i] = setting(LOCALE_SDAYNAME1 + windowsDay, us.longDayNames[i]);
  }
  return f;
}

namespace detail {

LocaleFormats initialLocaleFormats() { return readUserLocaleFormats(); }

std::optional<LocaleFormats> reloadedLocaleFormats() { return readUserLocaleFormats(); }

}  // namespace detail
}  // namespace cz
