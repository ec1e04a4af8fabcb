// Date and time texts in the locale's patterns.
#pragma once

#include "base/datetime.h"
#include "base/locale_formats.h"

namespace cz {

// Pattern letters, case-insensitive: d dd ddd dddd (day, short/long day name), ddddd (short date),
// m mm mmm mmmm (month; minutes right after an hour), yy yyyy, h hh (0..23, or 1..12 when the
// pattern holds an AM/PM marker), n nn, s ss, z zzz, AMPM (the locale's markers), AM/PM, A/P,
// c (client time text), t tt; "/" and ":" are the separators; '...' and "..." are literal;
// every other byte (and every two-byte character) is copied.
Text formatDateTime(const Text& pattern, DateTime value, const LocaleFormats& formats);

// The date written with the short date pattern.
Text dateText(DateTime value, const LocaleFormats& formats);
// The time of day written with the long time pattern.
Text timeOfDayText(DateTime value, const LocaleFormats& formats);
// The date text, then, unless hour, minute and second are all zero, one blank and the time text.
Text clientTimeText(DateTime value, const LocaleFormats& formats);

}  // namespace cz
