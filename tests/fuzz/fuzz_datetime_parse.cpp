// Reading a date-time text under several locales. The first byte picks the locale, the next two the
// current year; the rest is the text. Whatever the text, a value that comes out is a real moment
// that the locale writes back and reads again as the same second, and the throwing form agrees.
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

const LocaleFormats kLocales[] = {
    chineseSimplifiedFormats(),
    englishUsFormats(),
    test::dottedFormats(),
    serverTimeFormats(),
};

std::string shown(const DateTimeParts& p) {
  return std::to_string(p.year) + "-" + std::to_string(p.month) + "-" + std::to_string(p.day) + " " +
         std::to_string(p.hour) + ":" + std::to_string(p.minute) + ":" + std::to_string(p.second) + "." +
         std::to_string(p.millisecond);
}

bool sameValue(std::optional<DateTime> a, std::optional<DateTime> b) {
  return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(DateTime)) == 0);
}

void check(const Text& text, const LocaleFormats& formats, int currentYear) {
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
  cz::fuzz::Input in(data, size);
  const cz::LocaleFormats& formats = cz::fuzz::kLocales[in.byte() % std::size(cz::fuzz::kLocales)];
  // Any year the clock can hold.
  const int currentYear = 1 + in.u16() % 9999;
  cz::fuzz::check(in.rest(), formats, currentYear);
  return 0;
}
