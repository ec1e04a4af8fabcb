// Keeping the machine awake while an armed firing can still come: while the countdown counts a total
// above zero or the timed shutdown's target can still be met (or either firing sequence is under
// way), the system is asked not to sleep on its idle timer, so the firing is not missed on a PC left
// alone; the display may still turn off. The request is given up when no firing can come any more
// (nothing armed, a target that does not parse or that has passed), and when the program ends. An
// armed timed shutdown whose target can never be met keeps Timer2 running, but not the machine awake.
#pragma once

#include "os/system.h"
#include "scheduling/countdown.h"
#include "scheduling/timed_shutdown.h"

namespace cz::scheduling {

class KeepAwake {
public:
  KeepAwake(const Countdown& countdown, const TimedShutdown& timedShutdown, os::System& system)
      : countdown_(countdown), timedShutdown_(timedShutdown), system_(system) {}
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;
  // Gives the request up if it still stands.
  ~KeepAwake();

  // After anything that may change whether a firing can still come (either timer enabled or
  // disabled, each of their ticks, a new target date): asks or gives up when that changed.
  void update();

private:
  void request(bool awake);

  const Countdown& countdown_;
  const TimedShutdown& timedShutdown_;
  os::System& system_;
  bool requested_ = false;
};

}  // namespace cz::scheduling
