// The clock correction: while "自动校时" (chk3) is ticked, every 10 s (Timer3) the time page is read,
// shown in lbl3, the client time shown in lbl7, and when the local clock cannot be right the clock is
// set to the server's time and every top-level window is told.
#pragma once

#include <cstdint>
#include <optional>

#include "base/datetime.h"
#include "base/text.h"
#include "clock/server_time_reader.h"
#include "os/system.h"
#include "ui/control.h"
#include "ui/timer.h"

namespace cz::clock {

// Every control the correction touches.
struct ClockCorrectionControls {
  ui::CheckBox& chk3;  // on/off; its caption says which
  ui::Label& lbl7;     // the client time
  ui::Timer& Timer3;   // one cycle every 10 s
};

class ClockCorrection {
public:
  ClockCorrection(const ClockCorrectionControls& controls, ServerTimeReader& reader, os::System& system)
      : c_(controls), reader_(reader), system_(system) {}

  void chk3Click();
  void Timer3Timer();
  // Sets the local clock to value (milliseconds rounded) and broadcasts the change, whether or not
  // the clock was set. True when it was.
  bool SetClock(DateTime value);

  // The client time text the latest cycle took.
  Text LocalTimeText;

private:
  void showClientTime();

  ClockCorrectionControls c_;
  ServerTimeReader& reader_;
  os::System& system_;
};

// The server wrote its text, naming second S, somewhere inside that second, and the answer took
// the request's round trip R to come back. While the local time at the answer's arrival lies in
// [S, S + 1 s + R) the local clock may well be right: nothing (whatever the texts look like under the
// user's locale). Otherwise the best guess of the time at arrival: the middle of S, plus half the
// round trip.
std::optional<DateTime> correctedTime(DateTime server, DateTime arrived, std::int64_t roundTripMs);

// ServerTimeText read back as a date-time value, in its own fixed form (year-month-day with "-", a
// blank, the time) whatever the user's locale; a text that does not read throws ConvertError.
DateTime parseServerTime(const Text& serverTime, int currentYear);

}  // namespace cz::clock
