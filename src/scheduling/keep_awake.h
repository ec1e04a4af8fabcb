// Keeping the machine awake while a firing is armed: while the countdown (Timer1) or the timed
// shutdown (Timer2) runs, the system is asked not to sleep on its idle timer, so the firing is not
// missed on a PC left alone; the display may still turn off. The request is given up when neither
// runs any more, and when the program ends.
#pragma once

#include "os/system.h"
#include "ui/timer.h"

namespace cz::scheduling {

class KeepAwake {
public:
  KeepAwake(ui::Timer& Timer1, ui::Timer& Timer2, os::System& system)
      : Timer1_(Timer1), Timer2_(Timer2), system_(system) {}
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;
  // Gives the request up if it still stands.
  ~KeepAwake();

  // After either timer was enabled or disabled: asks or gives up when that changed what is armed.
  void update();

private:
  void request(bool awake);

  ui::Timer& Timer1_;
  ui::Timer& Timer2_;
  os::System& system_;
  bool requested_ = false;
};

}  // namespace cz::scheduling
