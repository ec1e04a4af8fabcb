/*
 * Reads the server's time text back as a value, decides whether the local clock can be right, and
 * sets it when it cannot. Timer3Timer runs one cycle: it times the page fetch, slices and shows
 * the server time, shows the client time, then passes the parsed server time and the fetch's
 * duration to correctedTime.
 */
#include "clock/clock_correction.h"

#include <cmath>

#include "base/datetime_format.h"
#include "base/datetime_parse.h"

namespace cz::clock {

DateTime parseServerTime(const Text& serverTime, int currentYear) {
  LocaleFormats form = currentLocaleFormats();
  // These four fields match the form that ShowServerTime builds, "2009-10-23 16:26:40". The other
  // fields, such as the names, stay as the user's locale has them.
  form.shortDatePattern = "yyyy-M-d";
  form.dateSeparator = '-';
  form.timeSeparator = ':';
  form.decimalSeparator = '.';
  return parseDateTime(serverTime, form, currentYear);
}

void ClockCorrection::showClientTime() {
  c_.lbl7.setCaption("客户机时间: " + clientTimeText(system_.localNow(), currentLocaleFormats()));
}

// Nothing is fetched on ticking: the first cycle comes one interval later.
void ClockCorrection::chk3Click() {
  if (c_.chk3.checked()) {
    showClientTime();
    c_.chk3.setCaption("校时中...");
    c_.Timer3.setEnabled(true);
  } else {
    c_.chk3.setCaption("自动校时");
    c_.Timer3.setEnabled(false);
  }
}

std::optional<DateTime> correctedTime(DateTime server, DateTime arrived, std::int64_t roundTripMs) {
  // s is second S in ms, l is the arrival in ms. Example: S = 16:26:40 and R = 300. Arrival from
  // 16:26:40.000 to 16:26:41.299 gives nothing; any other arrival gives 16:26:40.650.
  const std::int64_t s = std::llround(server * 86'400.0) * 1000;
  const std::int64_t l = std::llround(arrived * 86'400'000.0);
  if (s <= l && l < s + 1000 + roundTripMs) return std::nullopt;
  return server + static_cast<double>(500 + roundTripMs / 2) / 86'400'000.0;
}

void ClockCorrection::Timer3Timer() {
  // sent and arrivedMs bracket only the fetch, so their difference is the round trip.
  const std::int64_t sent = system_.sinceStartMs();
  reader_.FetchPage(kTimePageUrl);
  const std::int64_t arrivedMs = system_.sinceStartMs();
  const DateTime arrived = system_.localNow();
  reader_.SliceTime();
  reader_.ShowServerTime(reader_.TimeSlice);
  const DateTime now = system_.localNow();
  LocalTimeText = clientTimeText(now, currentLocaleFormats());
  showClientTime();
  // Values, not texts: the clock is set only when it cannot be right, whatever the locale writes.
  const DateTime server = parseServerTime(reader_.ServerTimeText, decodeDateTime(now).year);
  const auto corrected = correctedTime(server, arrived, arrivedMs - sent);
  if (!corrected) return;
  // What has passed since the answer arrived is added too.
  SetClock(*corrected + static_cast<double>(system_.sinceStartMs() - arrivedMs) / 86'400'000.0);
  showClientTime();
}

bool ClockCorrection::SetClock(DateTime value) {
  const bool set = system_.setLocalTime(decodeDateTime(value));
  system_.broadcastTimeChange();
  return set;
}

}  // namespace cz::clock
