// A timer of the main window. Its ticks run on the GUI thread, through the dispatcher.
#pragma once

#include <functional>

#include "base/text.h"

namespace cz::ui {

class Form;
class Timer;

// The backend's side: schedules ticks from the moment a timer is enabled.
class TimerService {
public:
  virtual ~TimerService() = default;
  virtual void timerStarted(Timer& timer) = 0;
  virtual void timerStopped(Timer& timer) = 0;
};

class Timer {
public:
  Timer(Form& form, int id, Text name, int intervalMs, int tag);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  int id() const { return id_; }
  const Text& name() const { return name_; }
  int interval() const { return interval_; }

  bool enabled() const { return enabled_; }
  // The value it already has changes nothing (an enabled timer keeps its rhythm); disabled ->
  // enabled starts a fresh interval from this moment; disabling stops the ticks.
  void setEnabled(bool enabled);

  int tag;
  std::function<void()> onTimer;
  // Runs after each change of the enabled flag, however it came about.
  std::function<void()> onEnabledChange;

  // The backend runs this for each tick, inside Application::dispatch.
  void tick() {
    if (onTimer) onTimer();
  }

private:
  Form& form_;
  int id_;
  Text name_;
  int interval_;
  bool enabled_ = false;
};

}  // namespace cz::ui
