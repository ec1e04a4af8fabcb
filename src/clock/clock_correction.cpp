#include "clock/clock_correction.h"

#include "base/datetime_format.h"
#include "base/datetime_parse.h"

namespace cz::clock {

DateTime parseServerTime(const Text& serverTime, int currentYear) {
  LocaleFormats form = currentLocaleFormats();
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

void ClockCorrection::Timer3Timer() {
  reader_.FetchPage(kTimePageUrl);
  reader_.SliceTime();
  reader_.ShowServerTime(reader_.TimeSlice);
  const DateTime now = system_.localNow();
  LocalTimeText = clientTimeText(now, currentLocaleFormats());
  showClientTime();
  // Texts, not values: any byte of difference sets the clock, if only to whole seconds.
  if (reader_.ServerTimeText == LocalTimeText) return;
  SetClock(parseServerTime(reader_.ServerTimeText, decodeDateTime(now).year));
  showClientTime();
}

bool ClockCorrection::SetClock(DateTime value) {
  const bool set = system_.setLocalTime(decodeDateTime(value));
  system_.broadcastTimeChange();
  return set;
}

}  // namespace cz::clock
