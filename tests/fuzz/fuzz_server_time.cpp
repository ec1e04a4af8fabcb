// Cutting the server time out of a time page: the input is the page. The slice is what follows the
// first marker; SplitText gives back exactly its text; ShowServerTime either fails with the index of
// the first piece it misses and changes nothing, or builds lbl3 and ServerTimeText from the slice's
// pieces; and the server time, when the clock correction can read it, is a real moment that reads
// back the same.
#include <algorithm>
#include <cstring>
#include <optional>

#include "base/datetime.h"
#include "base/datetime_format.h"
#include "base/errors.h"
#include "base/locale_formats.h"
#include "clock/clock_correction.h"
#include "clock/server_time_reader.h"
#include "fuzz_support.h"
#include "net/http.h"
#include "net/memory_stream.h"
#include "ui/form.h"
#include "ui/headless/headless_application.h"

namespace cz::fuzz {
namespace {

using clock::SplitText;

class LabelForm : public ui::Form {
public:
  explicit LabelForm(ui::Application& app) : ui::Form(app) {}
  ui::Label& lbl3 = own<ui::Label>(1, "lbl3", nullptr);
};

// One reader for the whole run, as the window keeps one; its client is never asked.
struct Fixture {
  ui::headless::HeadlessApplication app;
  LabelForm form{app};
  net::MemoryConnector connector;
  net::HttpClient client{net::ClientSettings::timePage(), connector};
  clock::ServerTimeReader reader{{.lbl3 = form.lbl3}, client};
};

void checkSplit(const Text& text, char separator) {
  const std::vector<Text> pieces = SplitText(text, separator);
  const std::string context = "\"" + escaped(text) + "\" split at '" + separator + "'";
  const auto separators = static_cast<std::size_t>(std::count(text.begin(), text.end(), separator));
  CZ_FUZZ_CHECK(pieces.size() == (text.empty() ? 0 : separators + 1), context);
  Text joined;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    CZ_FUZZ_CHECK(pieces[k].find(separator) == Text::npos, context);
    joined += (k ? Text(1, separator) : Text()) + pieces[k];
  }
  CZ_FUZZ_CHECK(joined == text, context);
}

// The slice as the rule gives it: after the first marker, or from byte 6 of a page without one.
Text expectedSlice(const Text& page) {
  const std::size_t marker = page.find(clock::kTimeMarker);
  const std::size_t from = marker == Text::npos ? 5 : marker + std::strlen(clock::kTimeMarker);
  return from < page.size() ? page.substr(from, clock::kTimeSliceLength) : Text();
}

void checkServerTimeReads(const Text& serverTime) {
  // The current year only places years of one or two digits; any fixed one will do.
  DateTime value;
  try {
    value = clock::parseServerTime(serverTime, 2009);
  } catch (const ConvertError&) {
    return;  // the correction reports it; nothing is set
  }
  const DateTimeParts parts = decodeDateTime(value);
  const std::string context = "server time \"" + escaped(serverTime) + "\"";
  CZ_FUZZ_CHECK(parts.year >= 1 && parts.year <= 9999, context);
  const Text written = formatDateTime("yyyy-M-d h:mm:ss", value, currentLocaleFormats());
  const DateTime back = clock::parseServerTime(written, 2009);
  DateTimeParts wholeSeconds = parts;
  wholeSeconds.millisecond = 0;
  CZ_FUZZ_CHECK(decodeDateTime(back) == wholeSeconds, context + " -> \"" + escaped(written) + "\"");
}

void check(Fixture& f, const Text& page) {
  clock::ServerTimeReader& reader = f.reader;
  reader.PageText = page;
  reader.SliceTime();
  CZ_FUZZ_CHECK(reader.TimeSlice == expectedSlice(page), "page \"" + escaped(page) + "\"");

  const Text& slice = reader.TimeSlice;
  checkSplit(slice, ' ');
  checkSplit(slice, '/');
  checkSplit(page, ' ');

  // The pieces in the order they are read; the first one missing is the error.
  const std::vector<Text> parts = SplitText(slice, ' ');
  const std::vector<Text> fields = parts.empty() ? std::vector<Text>() : SplitText(parts[0], '/');
  const int missing = parts.empty() ? 0 : fields.size() < 3 ? 2 : parts.size() < 2 ? 1 : -1;

  const Text before = "\x01 earlier \x02";
  reader.ServerTimeText = before;
  f.form.lbl3.setCaption(before);
  const std::string context = "slice \"" + escaped(slice) + "\"";
  try {
    reader.ShowServerTime(slice);
    CZ_FUZZ_CHECK(missing < 0, context + " shown though piece " + std::to_string(missing) + " is missing");
  } catch (const ListIndexError& e) {
    CZ_FUZZ_CHECK(e.index() == missing, context + ": " + e.message());
    CZ_FUZZ_CHECK(e.message() == "List index out of bounds (" + std::to_string(missing) + ")", e.message());
    CZ_FUZZ_CHECK(reader.ServerTimeText == before && f.form.lbl3.caption() == before, context);
    return;
  }
  const Text built = fields[2] + "-" + fields[1] + "-" + fields[0] + " " + parts[1];
  CZ_FUZZ_CHECK(reader.ServerTimeText == built, context + " -> \"" + escaped(reader.ServerTimeText) + "\"");
  CZ_FUZZ_CHECK(f.form.lbl3.caption() == "服务器时间: " + built, context);
  checkServerTimeReads(reader.ServerTimeText);
}

}  // namespace
}  // namespace cz::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cz::fuzz::Fixture fixture;
  cz::fuzz::check(fixture, cz::Text(reinterpret_cast<const char*>(data), size));
  return 0;
}
