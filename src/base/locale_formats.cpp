/*
 * Builds the long time pattern from three clock settings, defines two fixed locales, and holds the
 * one LocaleFormats object the program reads. The holder is filled from the platform's initial
 * formats on its first use. setCurrentLocaleFormats and reloadLocaleFormats assign into that same
 * object, so references from currentLocaleFormats keep pointing at it and see the new values.
 */
#include "base/locale_formats.h"

#include "base/locale_formats_platform.h"

namespace cz {

Text assembleLongTimePattern(bool twelveHourClock, bool markerInFront, bool leadingZeroInHours) {
  Text pattern;
  // Example: a 12-hour clock with the marker behind and no leading zero gives "h:mm:ss AMPM". A
  // 24-hour clock gives "h:mm:ss" whatever markerInFront says.
  if (twelveHourClock && markerInFront) pattern += "AMPM ";
  pattern += leadingZeroInHours ? "hh" : "h";
  pattern += ":mm:ss";
  if (twelveHourClock && !markerInFront) pattern += " AMPM";
  return pattern;
}

LocaleFormats chineseSimplifiedFormats() {
  LocaleFormats f;
  f.shortDatePattern = "yyyy/M/d";
  f.longDatePattern = "yyyy'年'M'月'd'日'";
  // A 24-hour clock without a leading zero: "h:mm:ss".
  f.longTimePattern = assembleLongTimePattern(false, false, false);
  f.dateSeparator = '/';
  f.timeSeparator = ':';
  f.decimalSeparator = '.';
  f.amMarker = "上午";
  f.pmMarker = "下午";
  f.longMonthNames = {"一月", "二月", "三月", "四月", "五月", "六月",
                      "七月", "八月", "九月", "十月", "十一月", "十二月"};
  // This locale uses the same names for short and long months.
  f.shortMonthNames = f.longMonthNames;
  f.longDayNames = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
  f.shortDayNames = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  return f;
}

LocaleFormats englishUsFormats() {
  LocaleFormats f;
  f.shortDatePattern = "M/d/yyyy";
  f.longDatePattern = "dddd, MMMM d, yyyy";
  f.longTimePattern = assembleLongTimePattern(true, false, false);
  f.dateSeparator = '/';
  f.timeSeparator = ':';
  f.decimalSeparator = '.';
  f.amMarker = "AM";
  f.pmMarker = "PM";
  f.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                      "July",    "August",   "September", "October", "November", "December"};
  f.shortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  f.longDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  f.shortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return f;
}

// One object for the program's lifetime, so that references handed out stay valid. It is read and
// replaced on the user-interface thread, the one that sees the settings change.
static LocaleFormats& current() {
  static LocaleFormats formats = detail::initialLocaleFormats();
  return formats;
}

const LocaleFormats& currentLocaleFormats() { return current(); }

void setCurrentLocaleFormats(const LocaleFormats& formats) { current() = formats; }

void reloadLocaleFormats() {
  LocaleFormats& formats = current();
  // A reload that yields nothing, as on the host, leaves the formats unchanged. A reload that
  // yields formats moves them into the same static object.
  if (auto reloaded = detail::reloadedLocaleFormats()) formats = std::move(*reloaded);
}

}  // namespace cz
