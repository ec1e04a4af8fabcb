// The timed shutdown: ticking "运行文件" (CheckBox1) or "执行" (CheckBox2) arms Timer2; the tick whose
// second meets the target (the picked date and edt3's time of day) runs the firing sequence once:
// the chosen file (CheckBox1), a pause, and the action cbb2 names (CheckBox2).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/text.h"
#include "os/system.h"
#include "scheduling/system_actions.h"
#include "ui/application.h"
#include "ui/control.h"
#include "ui/timer.h"

namespace cz::scheduling {

// Every control the timed shutdown touches.
struct TimedShutdownControls {
  ui::DateTimePicker& DateTimePicker1;  // the target's date (its time of day is not used)
  ui::Edit& edt3;                       // the target's time of day, as typed
  ui::Edit& Edit2;                      // the file to open at firing
  ui::Button& Button1;                  // chooses that file
  ui::CheckBox& CheckBox1;              // run file: arms; at firing, whether the file is opened
  ui::CheckBox& CheckBox2;              // execute: arms; at firing, whether the power action is taken
  ui::ComboBox& cbb2;                   // the action text, read at firing
  ui::Label& lbl7;                      // the client time, shown each tick
  ui::Timer& Timer2;                    // one tick a second while armed
};

// How far back a target second that no tick landed in is still caught up with.
constexpr std::int64_t kCatchUpSeconds = 60;
// The lead the clock since start may gain on the awake clock between two ticks before that counts
// as a sleep (the two clocks read at different granularities).
constexpr std::int64_t kSleepGapMs = 2000;

class TimedShutdown {
public:
  TimedShutdown(const TimedShutdownControls& controls, SystemActions& actions, ui::Application& app,
                os::System& system)
      : c_(controls), actions_(actions), app_(app), system_(system) {}

  void DateTimePicker1Change();
  void edt3Change();
  void CheckBox1Click();
  void CheckBox2Click();
  void Timer2Timer();

  // Whether the armed sequence can still fire: Timer2 runs and the target parses and lies after the
  // second of the latest tick (or of the arming), or the firing sequence is under way. A target at
  // or before that second was met by that tick or can never be, since a later tick catches up only
  // with seconds after its previous one; a clock set back makes it lie ahead again at the next tick.
  bool canStillFire() const { return firing_ || (c_.Timer2.enabled() && targetAhead_); }
  // The firing sequence has begun: whoever keeps the machine awake for it looks again now, since the
  // target may have come back within reach only as the clock was set back, unseen until this tick.
  std::function<void()> onFiring;

  // The picker's date text, a blank, and edt3's text as it stands; read only by the tick.
  Text TargetText;
  // The client time text the latest tick took.
  Text NowText;

private:
  void rebuildTargetText();
  void boxClicked(ui::CheckBox& box, bool needsPath);
  // Starts Timer2 unless it runs already, noting the second it was armed in.
  void startTicking();
  void disarm();
  void fire();
  // The whole second the current client time text names, if it reads back.
  std::optional<std::int64_t> secondOfNow();

  TimedShutdownControls c_;
  SystemActions& actions_;
  ui::Application& app_;
  os::System& system_;
  // Notes the moment of a tick, or of the arming: its second and where the two machine clocks stood.
  void notePrevious(std::optional<std::int64_t> second);
  // The machine slept since the previous tick: the clock since start ran ahead of the awake clock.
  bool sleptSincePrevious();

  // The second of the previous tick (or of the arming, before the first tick). A target after it
  // and at or before this tick's second is due, so a second in which no tick landed (a late or
  // coalesced timer, a busy thread, the clock set forward a little) still fires, at the next tick;
  // but only a target at most kCatchUpSeconds before this tick's second, and only when the machine
  // did not sleep in between. A target passed in a sleep, or jumped over by a clock set far
  // forward, never fires: a forced power-off hours early, or at waking, loses the user's work.
  std::optional<std::int64_t> previousSecond_;
  std::int64_t previousAwakeMs_ = 0;
  std::int64_t previousSinceStartMs_ = 0;
  // The target parses and lies after previousSecond_: noted at the arming, at each tick and at each
  // new target while armed.
  bool targetAhead_ = false;
  bool targetAfter(std::optional<std::int64_t> second);
  // A tick inside the firing's own pause never starts the sequence again.
  bool firing_ = false;
};

}  // namespace cz::scheduling
