// A timer of the main window. Its ticks run on the GUI thread, through the dispatcher.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>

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
  // Whether a tick of the running timer fell due and has not run yet (the thread was held, or
  // input queued before it is being handled: the system hands a timer's tick over last).
  virtual bool tickPending(const Timer& timer) const = 0;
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

  // Set, the timer ticks on the seconds of a clock instead of every interval from its enabling:
  // it tells how many milliseconds that clock is into its current second, and each tick falls due
  // when the next second begins. So the first tick may come sooner than one interval, and a late
  // tick or a clock that was set is caught up with at the following tick.
  std::function<int()> msIntoSecond;
  // For the backends: the time from now until the next second of the clock, for a timer that ticks
  // on its seconds; nothing for one that keeps its interval.
  std::optional<int> msToNextSecond() const {
    if (!msIntoSecond) return std::nullopt;
    return 1000 - std::clamp(msIntoSecond(), 0, 999);
  }
  // A tick of such a timer that falls due at most this long before its second begins waits for it
  // (the system's timer and the clock read at different granularities).
  static constexpr int kEarlyTickMs = 30;
  bool earlyForItsSecond() const {
    const std::optional<int> wait = msToNextSecond();
    return wait && *wait <= kEarlyTickMs;
  }
  // A tick fell due and waits for the thread: a handler running now runs before it.
  bool tickPending() const;
  // Starts the interval afresh from now, for a running timer (a timer on a clock's seconds: from
  // the clock's next second, after the clock was set).
  void restart();

  // The backend runs this for each tick, inside Application::dispatch, telling how late it runs.
  void tick(int lateMs = 0) {
    lateMs_ = lateMs;
    if (onTimer) onTimer();
  }
  // During a tick: how long after its due moment on the timer's rhythm it began (the latest due
  // moment, for a tick that stands for others skipped while the thread was held). So a handler can
  // tell where the rhythm stands, however late its tick ran.
  int tickLateMs() const { return lateMs_; }

private:
  Form& form_;
  int id_;
  Text name_;
  int interval_;
  bool enabled_ = false;
  int lateMs_ = 0;
};

}  // namespace cz::ui
