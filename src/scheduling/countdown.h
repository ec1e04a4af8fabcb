// The countdown: ticking "执行" (chk1) or "运行文件" (chk2) counts down the entered hours and minutes
// in Timer1 and its Tag; at zero the firing sequence opens the chosen file (chk2), pauses, and takes
// the action cbb1 names (chk1). Unticking either box stops the count.
#pragma once

#include <cstdint>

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
  Countdown(const CountdownControls& controls, SystemActions& actions, ui::Application& app)
      : c_(controls), actions_(actions), app_(app) {}

  void chk1Click();
  void chk2Click();
  void Timer1Timer();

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
};

// The display of r remaining seconds: hours, minutes and seconds as plain numbers, truncated toward
// zero, negative parts with a minus ("1:2:5", "0:0:-1").
Text remainingTimeText(std::int32_t r);

}  // namespace cz::scheduling
