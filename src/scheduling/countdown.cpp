#include "scheduling/countdown.h"

#include <string>

#include "base/integer.h"

namespace cz::scheduling {

namespace {

constexpr const char* kTimeMissing = "时间输入错误！";
constexpr const char* kPathMissing = "文件路径不可为空！";

// Signed 32-bit arithmetic that wraps as the machine's does, without undefined behaviour.
std::int32_t wrap32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

}  // namespace

std::int32_t wholeSecondsLeft(std::int64_t msLeft) {
  // Rounded up: 59 001 ms left show as 59 s, like the tick on time that follows 59 s.
  const std::int64_t ms = msLeft - kTickSlackMs;
  const std::int64_t seconds = ms > 0 ? (ms + 999) / 1000 : -(-ms / 1000);
  return wrap32(seconds);
}

Text remainingTimeText(std::int32_t r) {
  const std::int32_t q = r / 60, s = r % 60, h = q / 60, m = q % 60;
  return std::to_string(h) + ":" + std::to_string(m) + ":" + std::to_string(s);
}

void Countdown::arm() {
  const std::int32_t hours = parseInt32(c_.edt1.text());
  const std::int32_t minutes = parseInt32(c_.edt2.text());
  CountdownSeconds = wrap32(std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60);
  // Enabling a running timer keeps its rhythm: ticking the second box restarts the count only, so
  // that the timer's next tick shows the total less one second. That is the tick still waiting for
  // the thread, when one is (the click was handed over before it, as the system hands input over
  // before a due tick): it counts from its own due moment, known once it runs. Otherwise it is the
  // tick after the latest one, and the count runs from when that one was due, however late it ran.
  const bool running = c_.Timer1.enabled();
  startsAtNextTick_ = running && c_.Timer1.tickPending();
  if (!running) lastTickDue_ = system_.awakeMs();
  if (CountdownSeconds > 0) {
    deadline_ = lastTickDue_ + std::int64_t{CountdownSeconds} * 1000;
    due_ = true;
    // After the deadline: whoever follows the timer's enabling finds the count armed.
    c_.Timer1.setEnabled(true);
  } else {
    // Nothing to count: a running timer goes on lowering the Tag and never fires.
    deadline_.reset();
    due_ = false;
    startsAtNextTick_ = false;
  }
  c_.Timer1.tag = CountdownSeconds;
}

void Countdown::chk1Click() {
  if (c_.chk1.checked()) {
    if (c_.edt1.text().empty() || c_.edt2.text().empty()) {
      app_.showMessage(kTimeMissing);
      c_.chk1.setChecked(false);  // runs this handler again, in its unticked branch
      return;
    }
    arm();
    // Also for a total of zero or less, which counts nothing.
    c_.edt1.setEnabled(false);
    c_.edt2.setEnabled(false);
    c_.Edit1.setEnabled(false);
  } else {
    c_.Timer1.setEnabled(false);
    c_.edt1.setEnabled(true);
    c_.edt2.setEnabled(true);
    c_.Edit1.setEnabled(true);
  }
}

void Countdown::chk2Click() {
  if (c_.chk2.checked()) {
    if (c_.edt1.text().empty() || c_.edt2.text().empty()) {
      app_.showMessage(kTimeMissing);
      c_.chk2.setChecked(false);
      return;
    }
    if (c_.Edit1.text().empty()) {
      app_.showMessage(kPathMissing);
      c_.chk2.setChecked(false);
      return;
    }
    // Locked before the fields are read: a conversion error leaves them locked, the box ticked.
    c_.edt1.setEnabled(false);
    c_.edt2.setEnabled(false);
    c_.Edit1.setEnabled(false);
    c_.btn1.setEnabled(false);
    arm();
  } else {
    c_.Timer1.setEnabled(false);
    c_.edt1.setEnabled(true);
    c_.edt2.setEnabled(true);
    c_.Edit1.setEnabled(true);
    c_.btn1.setEnabled(true);
  }
}

void Countdown::Timer1Timer() {
  // Where the timer's rhythm stands: the moment this tick was due, however late it runs. The
  // display is worked out from it, so a tick that runs late shows what a tick on time would.
  lastTickDue_ = system_.awakeMs() - c_.Timer1.tickLateMs();
  if (startsAtNextTick_) {
    startsAtNextTick_ = false;
    if (deadline_) deadline_ = lastTickDue_ + (std::int64_t{CountdownSeconds} - 1) * 1000;
  }
  // On time, each tick is one second less; after skipped ticks the count jumps to where it stands.
  const std::int32_t r =
      deadline_ ? wholeSecondsLeft(*deadline_ - lastTickDue_) : wrap32(std::int64_t{c_.Timer1.tag} - 1);
  RemainingSeconds = r;
  c_.Timer1.tag = r;
  c_.lbl6.setCaption(remainingTimeText(RemainingSeconds));
  // Once, at the first tick at or after the deadline, even when the count jumped past zero: the
  // ticks that run on inside the firing's pause go negative and never fire again.
  if (!due_ || r > 0) return;
  due_ = false;
  fire();
}

// Timer1 stays enabled until the end: its ticks keep coming, nested inside the pause. What the user
// does during the pause counts, since the boxes and the action text are read after it.
void Countdown::fire() {
  // A count armed again inside the pause may fire nested in this sequence (under a box held open
  // across it): the sequence is under way until the outermost one ends.
  ++firings_;
  struct Done {
    int& firings;
    ~Done() { --firings; }
  } done{firings_};
  actions_.EnablePrivilege("SeShutdownPrivilege", true);
  if (c_.chk2.checked()) actions_.RunFile(c_.Edit1.text());
  actions_.WarnOfPause(c_.chk1.checked(), c_.cbb1.text(), c_.chk2.checked());
  actions_.PumpedDelay(8000);
  if (c_.chk1.checked()) {
    actions_.PerformPowerAction(c_.cbb1.text());
    c_.lbl6.setCaption("0 秒");
  }
  c_.Timer1.setEnabled(false);
}

}  // namespace cz::scheduling
