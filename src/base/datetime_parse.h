// Reading a date-time text back, as the timed shutdown and the clock correction compare and set it.
#pragma once

#include <optional>

#include "base/datetime.h"
#include "base/locale_formats.h"

namespace cz {

// A date of two or three numbers in the short date pattern's order, optionally followed by a time;
// or a time alone (on day 0). currentYear fills in a missing year and places one- and two-digit
// years in the hundred years that begin fifty years before it.
std::optional<DateTime> tryParseDateTime(const Text& text, const LocaleFormats& formats, int currentYear);

// As above; throws ConvertError("'<text>' is not a valid date and time").
DateTime parseDateTime(const Text& text, const LocaleFormats& formats, int currentYear);

}  // namespace cz
