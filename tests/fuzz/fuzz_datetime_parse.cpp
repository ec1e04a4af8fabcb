// Reading a date-time text under several locales. The first byte picks the locale, the next two the
// current year; the rest is the text. Whatever the text, a value that comes out is a real moment
// that the locale writes back and reads again as the same second, and the throwing form agrees.
// Two of every eight inputs build the locale from the input too (pattern, separators, markers), as
// a user may set them: there the value must still be a real moment and write without fault.
#include <cmath>
#include <cstring>
#include <optional>

#include "base/datetime.h"
#include "base/datetime_format.h"
#include "base/datetime_parse.h"
#include "base/errors.h"
#include "base/locale_formats.h"
#include "base_test_support.h"
#include "fuzz_support.h"

namespace cz::fuzz {
namespace {

// The server time's own form, as the clock correction reads it.
LocaleFormats serverTimeFormats() {
  LocaleFormats f = chineseSimplifiedFormats();
  f.shortDatePattern = "yyyy-M-d";
  f.dateSeparator = '-';
  return f;
}

// A 12-hour clock with the locale's own marker in front of the hour: "2009/10/22 下午 1:45:11".
LocaleFormats markerInFrontFormats() {
  LocaleFormats f = chineseSimplifiedFormats();
  f.longTimePattern = assembleLongTimePattern(true, true, false);
  return f;
}

// Points between the date's numbers and between the time's too: "22.10.2009 13.45.11".
LocaleFormats pointsEverywhereFormats() {
  LocaleFormats f = test::dottedFormats();
  f.shortDatePattern = "d/M/yyyy";
  f.timeSeparator = '.';
  return f;
}

const LocaleFormats kLocales[] = {
    chineseSimplifiedFormats(), englishUsFormats(),     test::dottedFormats(),
    serverTimeFormats(),        markerInFrontFormats(), pointsEverywhereFormats(),
};

std::string shown(const DateTimeParts& p) {
  return std::to_string(p.year) + "-" + std::to_string(p.month) + "-" + std::to_string(p.day) + " " +
         std::to_string(p.hour) + ":" + std::to_string(p.minute) + ":" + std::to_string(p.second) + "." +
         std::to_string(p.millisecond);
}

bool sameValue(std::optional<DateTime> a, std::optional<DateTime> b) {
  return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(DateTime)) == 0);
}

// Regional settings as a user can set them: any pattern, separators and markers.
LocaleFormats anyFormats(Input& in) {
  LocaleFormats f = englishUsFormats();
  f.shortDatePattern = in.take(in.byte() % 16);
  f.dateSeparator = static_cast<char>(in.byte());
  f.timeSeparator = static_cast<char>(in.byte());
  f.decimalSeparator = static_cast<char>(in.byte());
  f.amMarker = in.take(in.byte() % 6);
  f.pmMarker = in.take(in.byte() % 6);
  const std::uint8_t clock = in.byte();
  f.longTimePattern = assembleLongTimePattern(clock & 1, clock & 2, clock & 4);
  return f;
}

// roundTrip: the locale is known to write a client time text that its own reading takes back.
void check(const Text& text, const LocaleFormats& formats, int currentYear, bool roundTrip) {
  const std::string context = "text \"" + escaped(text) + "\", short date " + formats.shortDatePattern +
                              ", current year " + std::to_string(currentYear);
  const std::optional<DateTime> value = tryParseDateTime(text, formats, currentYear);

  try {
    const DateTime thrown = parseDateTime(text, formats, currentYear);
    CZ_FUZZ_CHECK(sameValue(thrown, value), context);
  } catch (const ConvertError& e) {
    CZ_FUZZ_CHECK(!value, context);
    CZ_FUZZ_CHECK(e.message() == "'" + text + "' is not a valid date and time", context + ": " + e.message());
  }

  // Blanks are skipped before every number and marker, the first one included.
  CZ_FUZZ_CHECK(sameValue(tryParseDateTime(" " + text, formats, currentYear), value), context);

  if (!value) return;
  CZ_FUZZ_CHECK(std::isfinite(*value), context);
  const DateTimeParts parts = decodeDateTime(*value);
  CZ_FUZZ_CHECK(parts.year >= 1 && parts.year <= 9999, context + " -> " + shown(parts));
  // The value is exactly the moment its parts name: nothing was lost between them.
  CZ_FUZZ_CHECK(encodeDateTime(parts) == *value, context + " -> " + shown(parts));

  // Written back as the client time text (whole seconds) and read again: the same second.
  const Text written = clientTimeText(*value, formats);
  if (!roundTrip) return;
  const std::optional<DateTime> back = tryParseDateTime(written, formats, currentYear);
  CZ_FUZZ_CHECK(back, context + " -> \"" + escaped(written) + "\" does not read back");
  DateTimeParts wholeSeconds = parts;
  wholeSeconds.millisecond = 0;
  CZ_FUZZ_CHECK(decodeDateTime(*back) == wholeSeconds,
                context + " -> \"" + escaped(written) + "\" reads back as " + shown(decodeDateTime(*back)));
}

}  // namespace
}  // namespace cz::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cz::fuzz;
  Input in(data, size);
  const std::size_t locale = in.byte() % (std::size(kLocales) + 2);
  // Any year the clock can hold.
  const int currentYear = 1 + in.u16() % 9999;
  if (locale < std::size(kLocales)) {
    check(in.rest(), kLocales[locale], currentYear, true);
  } else {
    const cz::LocaleFormats formats = anyFormats(in);
    check(in.rest(), formats, currentYear, false);
  }
  return 0;
}
