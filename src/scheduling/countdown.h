// The countdown: ticking "执行" (chk1) or "运行文件" (chk2) counts down the entered hours and minutes
// in Timer1 and its Tag; at zero the firing sequence opens the chosen file (chk2), pauses, and takes
// the action cbb1 names (chk1). Unticking either box stops the count.
//
// The count runs on the machine's awake time, not on ticks: each tick shows the whole seconds left
// until a deadline on that clock. So a tick that was skipped while the thread was held does not
// make the count late, and a sleep pauses it, as the system's own shutdown command counts.
#pragma once

#include <cstdint>
#include <optional>

#include "os/system.h"
#include "scheduling/system_actions.h"
#include "ui/application.h"
#include "ui/control.h"
#include "ui/timer.h"

namespace cz::scheduling {

// Every control the countdown touches.
struct CountdownControls {
  ui::Edit& edt1;      // hours
  ui::Edit& edt2;      // minutes
  ui::Edit& Edit1;     // the file to open at firing
  ui::Button& btn1;    // chooses that file; locked by chk2
  ui::CheckBox& chk1;  // execute: arms; at firing, whether the power action is taken
  ui::CheckBox& chk2;  // run file: arms; at firing, whether the file is opened
  ui::ComboBox& cbb1;  // the action text, read at firing
  ui::Label& lbl6;     // the remaining time
  ui::Timer& Timer1;   // one tick a second; its Tag holds the remaining seconds
};

class Countdown {
public:
  Countdown(const CountdownControls& controls, SystemActions& actions, ui::Application& app, os::System& system)
      : c_(controls), actions_(actions), app_(app), system_(system) {}

  void chk1Click();
  void chk2Click();
  void Timer1Timer();

  // Whether the countdown can still fire: it counts a total above zero and has not fired yet, or
  // its firing sequence is under way (its power action comes after the pause, even when Timer1 was
  // stopped meanwhile).
  bool canStillFire() const { return firings_ > 0 || (c_.Timer1.enabled() && due_); }

  // The duration the latest arming that passed its checks computed: hours * 3600 + minutes * 60.
  std::int32_t CountdownSeconds = 0;
  // The remaining seconds the latest tick left.
  std::int32_t RemainingSeconds = 60;

private:
  // Reads both fields (a text that does not convert ends the handler with its error), then starts
  // counting from the full total.
  void arm();
  void fire();

  CountdownControls c_;
  SystemActions& actions_;
  ui::Application& app_;
  os::System& system_;
  // On the awake clock: the moment the count reaches zero, while a count is armed.
  std::optional<std::int64_t> deadline_;
  // The count has not fired yet: it fires once, at the first tick at or after its deadline.
  bool due_ = false;
  // How many firing sequences are under way, one nested in another's pause.
  int firings_ = 0;
  // On the awake clock: when the latest tick was due on the timer's rhythm (not when it ran, which
  // a held thread makes later), or the start of the timer when none came since. Arming again while
  // the timer runs counts from it, so the next tick shows the total less one second and the count
  // fires on the rhythm's tick that brings it to zero.
  std::int64_t lastTickDue_ = 0;
  // Armed again while a tick was waiting for the thread: that tick is the count's first, and the
  // deadline is set from its due moment when it runs.
  bool startsAtNextTick_ = false;
};

// The whole seconds from now to a deadline msLeft away, as a tick shows them. A tick that comes up
// to kTickSlackMs early (the system's timer and the awake clock run at different granularities)
// counts as on time.
constexpr std::int64_t kTickSlackMs = 100;
std::int32_t wholeSecondsLeft(std::int64_t msLeft);

// The display of r remaining seconds: hours, minutes and seconds as plain numbers, truncated toward
// zero, negative parts with a minus ("1:2:5", "0:0:-1").
Text remainingTimeText(std::int32_t r);

}  // namespace cz::scheduling
