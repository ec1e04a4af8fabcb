// When a timer's ticks fall due: at start + k * interval, so a long run does not drift. A tick that
// falls due while the thread is busy runs once when it is free; the ones it missed are skipped.
#pragma once

#include <cstdint>

namespace cz::ui {

class TimerSchedule {
public:
  TimerSchedule() = default;
  TimerSchedule(std::int64_t startMs, int intervalMs) : start_(startMs), interval_(intervalMs > 0 ? intervalMs : 1), due_(startMs + interval_) {}

  std::int64_t due() const { return due_; }
  bool isDue(std::int64_t nowMs) const { return nowMs >= due_; }
  // For a tick that runs at nowMs: how long after the latest due moment on the rhythm (at or before
  // nowMs) that is. A tick that stands for others skipped meanwhile counts from the latest of them.
  std::int64_t lateness(std::int64_t nowMs) const { return nowMs < due_ ? 0 : (nowMs - start_) % interval_; }
  // The next tick is due at dueMs, and the ones after it every interval from there.
  void setDue(std::int64_t dueMs) {
    due_ = dueMs;
    start_ = dueMs - interval_;
  }
  // Called when the tick that fell due runs at nowMs: the next due moment after nowMs.
  void advancePast(std::int64_t nowMs) {
    if (nowMs < due_) return;
    const std::int64_t k = (nowMs - start_) / interval_ + 1;
    due_ = start_ + k * interval_;
  }

private:
  std::int64_t start_ = 0;
  std::int64_t interval_ = 1000;
  std::int64_t due_ = 1000;
};

}  // namespace cz::ui
