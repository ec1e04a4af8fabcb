#include "scheduling/timed_shutdown.h"

#include "base/datetime_format.h"

namespace cz::scheduling {

// Neither the date nor the field is checked here: a target that does not parse fails at the tick.
void TimedShutdown::rebuildTargetText() {
  TargetText = dateText(c_.DateTimePicker1.date(), currentLocaleFormats()) + " " + c_.edt3.text();
}

void TimedShutdown::edt3Change() { rebuildTargetText(); }
void TimedShutdown::DateTimePicker1Change() { rebuildTargetText(); }

}  // namespace cz::scheduling
