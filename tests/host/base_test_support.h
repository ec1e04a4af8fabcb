// Shared by the base library's tests: readable output for code page 936 texts and date-time parts.
#pragma once

#include <ostream>
#include <string>

#include "base/datetime.h"
#include "base/locale_formats.h"
#include "base/text.h"

namespace cz {

// GoogleTest prints a DateTimeParts mismatch in this form.
inline void PrintTo(const DateTimeParts& p, std::ostream* os) {
  *os << p.year << '-' << p.month << '-' << p.day << ' ' << p.hour << ':' << p.minute << ':' << p.second << '.'
      << p.millisecond;
}

}  // namespace cz

namespace cz::test {

// Compared through UTF-8 so that a failure shows the Chinese text rather than escaped GBK bytes.
inline std::string readable(const Text& text) { return toUtf8(text); }

// The text readable and in single quotes, as error messages and traces quote it.
inline std::string quoted(const Text& text) {
  std::string result(1, '\'');
  result += toUtf8(text);
  result += '\'';
  return result;
}

inline DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  return encodeDateTime({year, month, day, hour, minute, second, ms});
}

// A day-month-year locale with points between the date's numbers, a decimal comma, and hours with
// a leading zero.
inline LocaleFormats dottedFormats() {
  LocaleFormats f = englishUsFormats();
  f.shortDatePattern = "dd.MM.yyyy";
  f.dateSeparator = '.';
  f.decimalSeparator = ',';
  f.longTimePattern = assembleLongTimePattern(false, false, true);
  return f;
}

}  // namespace cz::test
