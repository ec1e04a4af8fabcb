// The timed shutdown: its target text, rebuilt from the picked date and the time-of-day field.
#pragma once

#include "base/text.h"
#include "ui/control.h"

namespace cz::scheduling {

// Every control the timed shutdown touches.
struct TimedShutdownControls {
  ui::DateTimePicker& DateTimePicker1;
  ui::Edit& edt3;
};

class TimedShutdown {
public:
  explicit TimedShutdown(const TimedShutdownControls& controls) : c_(controls) {}

  void DateTimePicker1Change();
  void edt3Change();

  // The picker's date text, a blank, and edt3's text as it stands.
  Text TargetText;

private:
  void rebuildTargetText();

  TimedShutdownControls c_;
};

}  // namespace cz::scheduling
