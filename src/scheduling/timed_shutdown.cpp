// The timed shutdown's target: rebuilt on every change of the picked date or the time-of-day field.
#include "app/main_form.h"
#include "base/datetime_format.h"

namespace cz::app {

void TForm1::rebuildTargetText() {
  TargetText = dateText(DateTimePicker1.date(), currentLocaleFormats()) + " " + edt3.text();
}

void TForm1::edt3Change() { rebuildTargetText(); }
void TForm1::DateTimePicker1Change() { rebuildTargetText(); }

}  // namespace cz::app
