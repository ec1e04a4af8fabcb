/*
 * Implements a form's timer by telling the application's timer service each time it starts or
 * stops; the service schedules the ticks.
 */
#include "ui/timer.h"

#include "ui/application.h"
#include "ui/form.h"

namespace cz::ui {

Timer::Timer(Form& form, int id, Text name, int intervalMs, int tag)
    : tag(tag), form_(form), id_(id), name_(std::move(name)), interval_(intervalMs) {}

Timer::~Timer() {
  // A running timer is reported stopped before it goes, so the service drops it.
  if (enabled_) form_.app().timerService().timerStopped(*this);
}

void Timer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled)
    form_.app().timerService().timerStarted(*this);
  else
    form_.app().timerService().timerStopped(*this);
  if (onEnabledChange) onEnabledChange();
}

bool Timer::tickPending() const { return enabled_ && form_.app().timerService().tickPending(*this); }

void Timer::restart() {
  if (!enabled_) return;
  // Stopping and then starting makes the service schedule a fresh interval from now.
  form_.app().timerService().timerStopped(*this);
  form_.app().timerService().timerStarted(*this);
}

}  // namespace cz::ui
