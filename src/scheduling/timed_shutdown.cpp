#include "scheduling/timed_shutdown.h"

#include <cmath>

#include "base/datetime_format.h"
#include "base/datetime_parse.h"

namespace cz::scheduling {

namespace {

constexpr const char* kTimeMissing = "时间输入错误！";
constexpr const char* kPathMissing = "文件路径不可为空！";

// Both sides of the comparison come from texts without fractions of a second.
std::int64_t wholeSeconds(DateTime value) { return std::llround(value * 86'400.0); }

}  // namespace

// Neither the date nor the field is checked here: a target that does not parse fails at the tick.
void TimedShutdown::rebuildTargetText() {
  TargetText = dateText(c_.DateTimePicker1.date(), currentLocaleFormats()) + " " + c_.edt3.text();
  // A new date while armed may bring the target back within reach, or put it out of reach.
  if (c_.Timer2.enabled()) targetAhead_ = targetAfter(previousSecond_);
}

void TimedShutdown::edt3Change() { rebuildTargetText(); }
void TimedShutdown::DateTimePicker1Change() { rebuildTargetText(); }

std::optional<std::int64_t> TimedShutdown::secondOfNow() {
  const DateTime now = system_.localNow();
  const LocaleFormats& formats = currentLocaleFormats();
  if (auto value = tryParseDateTime(clientTimeText(now, formats), formats, decodeDateTime(now).year))
    return wholeSeconds(*value);
  return std::nullopt;
}

bool TimedShutdown::targetAfter(std::optional<std::int64_t> second) {
  if (!second) return false;
  const LocaleFormats& formats = currentLocaleFormats();
  const auto target = tryParseDateTime(TargetText, formats, decodeDateTime(system_.localNow()).year);
  return target && wholeSeconds(*target) > *second;
}

void TimedShutdown::notePrevious(std::optional<std::int64_t> second) {
  previousSecond_ = second;
  previousAwakeMs_ = system_.awakeMs();
  previousSinceStartMs_ = system_.sinceStartMs();
}

bool TimedShutdown::sleptSincePrevious() {
  const std::int64_t awake = system_.awakeMs() - previousAwakeMs_;
  const std::int64_t sinceStart = system_.sinceStartMs() - previousSinceStartMs_;
  return sinceStart - awake > kSleepGapMs;
}

void TimedShutdown::startTicking() {
  // A box ticked while the other one has armed already leaves the running interval alone.
  if (!c_.Timer2.enabled()) {
    notePrevious(secondOfNow());
    // Before the timer starts: whoever follows its enabling finds whether the target can be met.
    targetAhead_ = targetAfter(previousSecond_);
  }
  c_.Timer2.setEnabled(true);
}

void TimedShutdown::disarm() {
  c_.Timer2.setEnabled(false);
  c_.Button1.setEnabled(true);
  c_.edt3.setEnabled(true);
  c_.Edit2.setEnabled(true);
}

// Either box arms: the time is needed, and for running the file also its path. A failed check
// unticks the box, which runs its handler again and disarms, also what the other box had armed.
void TimedShutdown::boxClicked(ui::CheckBox& box, bool needsPath) {
  if (!box.checked()) return disarm();
  if (c_.edt3.text().empty()) {
    app_.showMessage(kTimeMissing);
    box.setChecked(false);
    return;
  }
  if (needsPath && c_.Edit2.text().empty()) {
    app_.showMessage(kPathMissing);
    box.setChecked(false);
    return;
  }
  startTicking();
  c_.edt3.setEnabled(false);
  c_.Edit2.setEnabled(false);
  c_.Button1.setEnabled(false);
}

void TimedShutdown::CheckBox1Click() { boxClicked(c_.CheckBox1, true); }
void TimedShutdown::CheckBox2Click() { boxClicked(c_.CheckBox2, false); }

void TimedShutdown::Timer2Timer() {
  // Until this tick has read both texts: a text that does not parse leaves nothing to fire for.
  targetAhead_ = false;
  const LocaleFormats& formats = currentLocaleFormats();
  NowText = clientTimeText(system_.localNow(), formats);
  const DateTime shown = system_.localNow();
  c_.lbl7.setCaption("客户机时间: " + clientTimeText(shown, formats));

  const int year = decodeDateTime(shown).year;
  const std::int64_t now = wholeSeconds(parseDateTime(NowText, formats, year));
  const std::optional<std::int64_t> previous = previousSecond_;
  const bool slept = sleptSincePrevious();
  notePrevious(now);
  // A target that does not parse fails every tick, to the error report; nothing fires.
  const std::int64_t target = wholeSeconds(parseDateTime(TargetText, formats, year));
  targetAhead_ = target > now;

  const bool caughtUp =
      previous && *previous < target && target <= now && now - target <= kCatchUpSeconds && !slept;
  const bool due = target == now || caughtUp;
  if (!due || firing_) return;
  fire();
}

void TimedShutdown::fire() {
  firing_ = true;
  struct Done {
    bool& firing;
    ~Done() { firing = false; }
  } done{firing_};
  if (onFiring) onFiring();
  if (c_.CheckBox1.checked()) actions_.RunFile(c_.Edit2.text());
  actions_.WarnOfPause(c_.CheckBox2.checked(), c_.cbb2.text(), c_.CheckBox1.checked());
  actions_.PumpedDelay(8000);
  // Read after the pause: unticking CheckBox2 or changing cbb2 meanwhile counts.
  if (c_.CheckBox2.checked()) {
    actions_.EnablePrivilege("SeShutdownPrivilege", true);
    actions_.PerformPowerAction(c_.cbb2.text());
  }
  c_.Timer2.setEnabled(false);
}

}  // namespace cz::scheduling
