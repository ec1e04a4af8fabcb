/*
 * Asks the system to stay awake only while the countdown or the timed shutdown can still fire, and
 * gives that request up on destruction.
 */
#include "scheduling/keep_awake.h"

namespace cz::scheduling {

KeepAwake::~KeepAwake() {
  if (requested_) request(false);
}

void KeepAwake::update() {
  const bool armed = countdown_.canStillFire() || timedShutdown_.canStillFire();
  if (armed != requested_) request(armed);
}

void KeepAwake::request(bool awake) {
  // The continuous flag on its own clears the system-required flag set earlier, so idle sleep is
  // allowed again.
  system_.setThreadExecutionState(awake ? os::kEsContinuous | os::kEsSystemRequired : os::kEsContinuous);
  requested_ = awake;
}

}  // namespace cz::scheduling
