// The system double for tests: the local clock follows a virtual clock from a chosen start, and
// every other call is recorded with its arguments and the virtual moment it was made, never made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "os/system.h"

namespace cz::os {

struct SystemCall {
  std::int64_t atMs = 0;  // virtual milliseconds, as elapsedMs gave them
  Text what;              // e.g. "ExitWindowsEx 13 0x80000000"
  bool operator==(const SystemCall&) const = default;
};

class RecordingSystem : public System {
public:
  // elapsedMs gives the virtual milliseconds since start (the headless loop's clock).
  RecordingSystem(DateTime start, std::function<std::int64_t()> elapsedMs)
      : start_(start), elapsedMs_(std::move(elapsedMs)) {}

  DateTime localNow() override { return start_ + static_cast<double>(elapsedMs_()) / 86'400'000.0; }
  // Moves the clock's start, as if the user or a correction had set it.
  void setStart(DateTime start) { start_ = start; }

  bool enablePrivilege(const Text& name, bool enable) override {
    record("EnablePrivilege " + name + (enable ? " on" : " off"));
    return privilegeResult;
  }
  bool setCurrentDirectory(const Text& path) override {
    record("SetCurrentDirectory " + path);
    return true;
  }
  void shellOpen(const Text& file) override { record("ShellExecute open " + file); }
  bool exitWindows(unsigned flags, unsigned reason) override {
    record(exitWindowsCallText(flags, reason));
    return true;
  }

  // A clock setting that is taken moves this clock too.
  bool setLocalTime(const DateTimeParts& t) override {
    char text[48];
    std::snprintf(text, sizeof text, "SetLocalTime %04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    record(text);
    if (!clockSettable) return false;
    start_ = encodeDateTime(t) - static_cast<double>(elapsedMs_()) / 86'400'000.0;
    return true;
  }
  void broadcastTimeChange() override { record("Broadcast WM_TIMECHANGE"); }
  bool notifyIcon(unsigned operation, const NotifyIconData& data) override {
    record(notifyIconCallText(operation, data));
    return operation == kNimAdd ? notifyIconAddResult : operation == kNimModify ? notifyIconModifyResult : true;
  }

  bool isForegroundWindow(std::uintptr_t) override { return windowInFront; }
  bool notifyBalloon(const NotifyIconData& icon, const Text& title, const Text& text) override {
    record(balloonCallText(icon, title, text));
    return true;
  }
  void flashWindow(std::uintptr_t window) override { record(flashCallText(window)); }

  // The awake clock is the virtual one less the time the machine slept; the clock since start and
  // the local clock go on through a sleep.
  std::int64_t awakeMs() override { return elapsedMs_() - sleptMs_; }
  std::int64_t sinceStartMs() override { return elapsedMs_(); }
  // Recorded apart from the other calls (executionStates), as "SetThreadExecutionState 80000001".
  void setThreadExecutionState(unsigned flags) override {
    executionStates.push_back({elapsedMs_(), executionStateCallText(flags)});
  }
  // The machine sleeps for ms: the caller lets that much virtual time pass with the thread held
  // (HeadlessApplication::busy), and the awake clock does not count it.
  void slept(std::int64_t ms) { sleptMs_ += ms; }

  // What enablePrivilege answers.
  bool privilegeResult = true;
  // Whether setLocalTime is taken (false: as for a user without the right).
  bool clockSettable = true;
  // What an added notification-area icon answers (false: as when the shell is not running).
  bool notifyIconAddResult = true;
  // What a changed icon answers (false: as when the icon is gone, with a shell that was restarted).
  bool notifyIconModifyResult = true;
  // Whether the window is the active one in front (false: the user is looking at another window).
  bool windowInFront = true;
  std::vector<SystemCall> calls;
  // The execution-state requests, which come and go with every arming, kept apart from the calls.
  std::vector<SystemCall> executionStates;
  // Just the texts, in order.
  std::vector<Text> callTexts() const {
    std::vector<Text> texts;
    for (const SystemCall& c : calls) texts.push_back(c.what);
    return texts;
  }

private:
  void record(Text what) { calls.push_back({elapsedMs_(), std::move(what)}); }

  DateTime start_;
  std::function<std::int64_t()> elapsedMs_;
  std::int64_t sleptMs_ = 0;
};

}  // namespace cz::os
