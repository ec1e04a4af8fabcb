/*
 * Checks a played day against the program's rules. The world reports handlers, ticks, waits, boxes
 * and system calls as they happen. Rules keeps a stack of frames, one per running handler or tick,
 * so anything that happens inside a firing's pause is credited to the innermost matching frame.
 * Between calls it keeps the expected countdown and the timed timer's previous second. look counts
 * every check in a process-wide map, and fail keeps only the first broken rule, stamped with the
 * app's time.
 */
#include "rules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "base/datetime.h"
#include "base/datetime_format.h"
#include "base/datetime_parse.h"
#include "base/integer.h"

namespace cz::explorer {

namespace {

std::map<std::string, long>& lookCounts() {
  // The map is static and shared by every Rules and every seed, so counts accumulate over a whole
  // run. std::map returns them sorted by rule name.
  static std::map<std::string, long> counts;
  return counts;
}

// The power action each text names, as the system is asked for it: flags and reason.
struct PowerAction {
  const char* text;
  unsigned flags;
};
constexpr unsigned kForceIfHung = 0x10;
constexpr unsigned kPlannedReason = 0x80000000;
constexpr PowerAction kPowerActions[] = {
    {"关机", 1 | 4 | 8},             // shut down, forced, power off
    {"重起", 2 | kForceIfHung},       // restart
    {"注销", 0 | kForceIfHung},       // log off
};
// The match is exact, so an empty text or one with a trailing blank names no action, and tickEnds
// then expects zero power actions.
std::optional<unsigned> flagsNamedBy(const Text& text) {
  for (const PowerAction& p : kPowerActions)
    if (text == p.text) return p.flags;
  return std::nullopt;
}

// A firing's pause must be asked for as exactly 8000 ms and must last at least that long. A timed
// tick may catch up on a target at most 60 s behind it. A gap above 2000 ms between elapsed time
// since start and elapsed awake time counts as a sleep.
constexpr std::int64_t kPauseMs = 8000;
constexpr std::int64_t kCatchUpSeconds = 60;
constexpr std::int64_t kSleepGapMs = 2000;

// The boxes the program has: its plain messages, and the error reports of its own errors.
const char* const kPlainTexts[] = {
    "时间输入错误！",
    "文件路径不可为空！",
    "已经是最新版本了！",
    "有最新版本请到官方下载最新版本！",
    "如果钩上了运行文件!\r到时间后会先运行文件 然后执行关机或是其他的操作",
};
// A report matches by prefix or suffix, for example "'abc' is not a valid integer value." It is
// accepted only with the error flags (see messageBox).
bool isReportText(const Text& t) {
  auto ends = [&](const char* s) {
    const Text e(s);
    return t.size() >= e.size() && t.compare(t.size() - e.size(), e.size(), e) == 0;
  };
  auto begins = [&](const char* s) { return t.rfind(s, 0) == 0; };
  return (begins("'") && (ends("' is not a valid integer value.") || ends("' is not a valid date and time."))) ||
         begins("List index out of bounds (") || begins("HTTP/1.1 ") || begins("HTTP/1.0 ") ||
         begins("Socket Error # ") || t == "Connection Closed Gracefully.";
}

// Rounds toward minus infinity for a positive b: floorDiv(-1500, 1000) is -2, where plain division
// gives -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

std::vector<std::pair<std::string, long>> Rules::counts() {
  return {lookCounts().begin(), lookCounts().end()};
}

void Rules::look(const char* rule) { ++lookCounts()[rule]; }

void Rules::fail(const std::string& rule, const std::string& what) {
  if (!broken_.empty()) return;
  std::ostringstream out;
  out << rule << " broken at " << app_.now() << " ms: " << what;
  broken_ = out.str();
}

// localNow counts days, so 0.5 becomes 43,200,000 ms.
std::int64_t Rules::localMs() const { return std::llround(system_.localNow() * 86'400'000.0); }

std::optional<std::int64_t> Rules::targetSecond() const {
  const LocaleFormats& formats = currentLocaleFormats();
  // Parses the timed target with the current locale's formats, taking this year as the default. It
  // returns nullopt when the text no longer parses, for example after a locale change.
  const auto t = tryParseDateTime(form_.timedShutdown.TargetText, formats, decodeDateTime(system_.localNow()).year);
  if (!t) return std::nullopt;
  return std::llround(*t * 86'400.0);
}

Rules::Frame* Rules::innermostTick(TimerKind timer) {
  // The search runs from the top of the stack, so a tick nested in another's pause is found first.
  for (auto f = frames_.rbegin(); f != frames_.rend(); ++f)
    if (f->tick && f->timer == timer) return &*f;
  return nullptr;
}

Rules::Frame* Rules::innermostFiring() {
  for (auto f = frames_.rbegin(); f != frames_.rend(); ++f)
    if (f->firing) return &*f;
  return nullptr;
}

// ---- handlers ----

void Rules::handlerBegins() {
  // begunAtStart records how many frames had begun before this one; tickEnds compares it with
  // begun_ to see whether anything ran inside.
  frames_.push_back(Frame{.start = app_.now(), .callsAtStart = system_.calls.size(), .begunAtStart = begun_});
  ++begun_;
}

void Rules::handlerEnds() {
  const Frame done = frames_.back();
  frames_.pop_back();
  // A handler that began inside a pause holds it until it ends.
  for (Frame& f : frames_)
    if (f.firing && done.start >= f.pauseBegin && done.start <= std::max(f.pauseBegin + kPauseMs, f.holdsUntil))
      f.holdsUntil = std::max(f.holdsUntil, app_.now());
  checkKeepAwake();
}

void Rules::boxClickBegins() {
  // Taken before the click runs, since the handler may restart Timer1 and so reset rhythmStart_
  // through timerEnabledChanged.
  timer1Was_ = form_.Timer1.enabled();
  timer1Rhythm_ = rhythmStart_;
  handlerBegins();
}

// An arming that passed its checks: the box stays ticked, the fields are filled and convert.
void Rules::boxClickEnds(const std::string& box) {
  const bool countBox = box == "chk1" || box == "chk2";
  ui::CheckBox& b = box == "chk1" ? form_.chk1 : form_.chk2;
  // A count is armed only from a ticked count box with both fields filled; chk2 also needs a path
  // in Edit1.
  if (countBox && b.checked() && !form_.edt1.text().empty() && !form_.edt2.text().empty() &&
      (box == "chk1" || !form_.Edit1.text().empty())) {
    std::optional<std::int64_t> total;
    try {
      // parseInt32 throws on text that is not a number, which leaves total empty so that no count
      // is expected.
      total = std::int64_t{parseInt32(form_.edt1.text())} * 3600 + std::int64_t{parseInt32(form_.edt2.text())} * 60;
    } catch (const std::exception&) {
    }
    if (total && form_.Timer1.enabled()) {
      const std::int64_t now = app_.now();
      std::int64_t base = now;
      bool pending = false;
      if (timer1Was_) {
        // Counting already: from the tick that waits to run (it becomes the new count's first),
        // else from the latest tick's moment on the rhythm.
        const std::int64_t k = (now - timer1Rhythm_) / 1000;
        const std::int64_t latestDue = timer1Rhythm_ + k * 1000;
        base = k > 0 ? latestDue : timer1Rhythm_;
        pending = k > 0 && lastRunDue_ < latestDue;
      }
      // The count is exact only if no sleep happened since the rhythm began.
      count_ = Count{base, static_cast<std::int32_t>(*total), !sleptSinceRhythm_, false, pending};
    }
  }
  handlerEnds();
}

void Rules::timerEnabledChanged(TimerKind timer, bool enabled) {
  if (timer == TimerKind::Countdown) {
    if (enabled) {
      // Enabling Timer1 restarts the one-second rhythm at now.
      rhythmStart_ = lastRunDue_ = app_.now();
      sleptSinceRhythm_ = false;
    } else {
      // Clearing the count makes keepAwakeExpected stop treating it as counting.
      count_.reset();
    }
  } else if (timer == TimerKind::Timed) {
    if (enabled) {
      // These snapshots seed tickBegins' sleep detection and catch-up window.
      previousSecond_ = floorDiv(localMs(), 1000);
      previousAwake_ = system_.awakeMs();
      previousSinceStart_ = system_.sinceStartMs();
      const auto t = targetSecond();
      timedAhead_ = t && *t > *previousSecond_;
    } else {
      timedAhead_ = false;
    }
  }
}

void Rules::dateChanged() {
  // Recomputed only while Timer2 runs, and only once a previous second exists.
  if (form_.Timer2.enabled() && previousSecond_) {
    const auto t = targetSecond();
    timedAhead_ = t && *t > *previousSecond_;
  }
}

void Rules::slept() {
  sleptSinceRhythm_ = true;
  // After a sleep the count's moments are inexact, so ticks skip the display and firing checks.
  if (count_) count_->exact = false;
}

// ---- ticks ----

void Rules::tickBegins(TimerKind timer, int lateMs) {
  Frame f{.tick = true, .timer = timer, .start = app_.now(), .callsAtStart = system_.calls.size()};
  // A tick started at 7900 that is 900 ms late is due at 7000.
  f.due = app_.now() - lateMs;
  f.begunAtStart = begun_++;
  f.clientTime = "客户机时间: " + clientTimeText(system_.localNow(), currentLocaleFormats());
  if (timer == TimerKind::Countdown) {
    lastRunDue_ = f.due;
    // The tick that waited when the count was armed is its first, shown as the total less one
    // whenever it runs (late, or standing for ticks skipped in a hold): the count runs from a
    // second before its due moment.
    if (count_ && count_->fromNextTick) {
      // Example: due 13000 gives base 12000, so ticks is 1 and the tick shows 59 of a 60 s count.
      count_->base = f.due - 1000;
      count_->fromNextTick = false;
    }
    if (count_ && count_->total > 0 && count_->exact) {
      // Example: base 0 and total 60 give ticks = 60 at due 60000, so the tick shows 0 and must
      // fire unless the count has already fired.
      const std::int64_t ticks = (f.due - count_->base) / 1000;
      f.shows = static_cast<std::int32_t>(count_->total - ticks);
      f.displayChecked = true;
      f.mustFire = !count_->fired && f.due >= count_->base + std::int64_t{count_->total} * 1000;
    } else if (count_ && count_->total > 0) {
      f.displayChecked = false;
      f.mustFire = false;
      f.boxBefore = true;  // not judged: a sleep made the moments inexact
    }
  } else if (timer == TimerKind::Timed) {
    const std::int64_t now = floorDiv(localMs(), 1000);
    const auto target = targetSecond();
    // A sleep is detected when wall time since start grew more than 2000 ms beyond awake time.
    const bool slept = (system_.sinceStartMs() - previousSinceStart_) - (system_.awakeMs() - previousAwake_) > kSleepGapMs;
    // Example: previous second 100 and target 103 mean a tick at 105 must fire, while a tick at
    // 170 must not, since it is 67 s late.
    f.mustFire = target && timedFiringsInProgress_ == 0 &&
                 (*target == now || (previousSecond_ && *previousSecond_ < *target && *target <= now &&
                                     now - *target <= kCatchUpSeconds && !slept));
    previousSecond_ = now;
    previousAwake_ = system_.awakeMs();
    previousSinceStart_ = system_.sinceStartMs();
    timedAhead_ = target && *target > now;
  }
  frames_.push_back(f);
}

bool Rules::waitBegins(int ms) {
  if (frames_.empty()) return false;
  const Frame& f = frames_.back();
  // A wait counts as a firing's pause only inside a countdown or timed tick that is not firing
  // yet. The return value tells the caller whether it was taken as one.
  if (!f.tick || f.timer == TimerKind::Clock || f.firing) return false;
  pauseBegins(ms);
  return true;
}

void Rules::pauseBegins(int ms) {
  Frame* f = &frames_.back();
  look("firing.pause");
  if (ms != kPauseMs) fail("firing.pause", "a pause of " + std::to_string(ms) + " ms");
  f->firing = true;
  f->pauseBegin = app_.now();
  ++firingsInProgress_;
  const bool countdown = f->timer == TimerKind::Countdown;
  if (!countdown) ++timedFiringsInProgress_;
  if (countdown && count_) count_->fired = true;

  // What came before the pause: the file, exactly when its box is ticked.
  look("firing.file");
  const bool runFile = countdown ? form_.chk2.checked() : form_.CheckBox1.checked();
  const Text path = countdown ? form_.Edit1.text() : form_.Edit2.text();
  std::vector<Text> expected;
  // The countdown must ask for the shutdown privilege before running its file.
  if (countdown) expected.push_back("EnablePrivilege SeShutdownPrivilege on");
  if (runFile) {
    expected.push_back("SetCurrentDirectory " + path);
    expected.push_back("ShellExecute open " + path);
  }
  std::vector<Text> made;
  // The warning of the pause (a balloon, a flash) is not a step of the sequence.
  for (std::size_t i = f->callsAtStart; i < system_.calls.size(); ++i) {
    const Text& c = system_.calls[i].what;
    if (c.rfind("Shell_NotifyIcon", 0) != 0 && c.rfind("FlashWindow", 0) != 0) made.push_back(c);
  }
  if (made != expected) {
    std::string m;
    for (const Text& t : made) m += " [" + t + "]";
    fail("firing.file", std::string(countdown ? "countdown" : "timed shutdown") + " firing with the run-file box " +
                            (runFile ? "ticked" : "unticked") + " made before its pause:" + m);
  }
  // A firing tick never reaches tickEnds' display check, which needs a tick that did not fire, so
  // its display is checked here.
  if (countdown && f->displayChecked) {
    look("countdown.display");
    if (form_.lbl6.caption() != scheduling::remainingTimeText(f->shows))
      fail("countdown.display", "the firing tick shows " + form_.lbl6.caption() + ", not " +
                                    scheduling::remainingTimeText(f->shows));
  }
}

void Rules::tickEnds(TimerKind timer) {
  // Copied before popping. A tick that began in an outer frame's pause extends it, just as a
  // handler does in handlerEnds.
  Frame f = frames_.back();
  frames_.pop_back();
  for (Frame& outer : frames_)
    if (outer.firing && f.start >= outer.pauseBegin && f.start <= std::max(outer.pauseBegin + kPauseMs, outer.holdsUntil))
      outer.holdsUntil = std::max(outer.holdsUntil, app_.now());
  const std::int64_t now = app_.now();

  // Ticks marked boxBefore are not judged.
  if (timer == TimerKind::Countdown && !f.boxBefore) {
    look("countdown.never-early");
    look("countdown.never-lost");
    if (f.firing && !f.mustFire)
      fail("countdown.never-early", "fired at the tick due at " + std::to_string(f.due) +
                                        (count_ ? ", the count of " + std::to_string(count_->total) + " s from " +
                                                      std::to_string(count_->base) + " ends later"
                                                : ", with no count armed"));
    if (!f.firing && f.mustFire)
      fail("countdown.never-lost", "the tick due at " + std::to_string(f.due) + " did not fire");
    if (!f.firing && f.displayChecked) {
      look("countdown.display");
      if (form_.lbl6.caption() != scheduling::remainingTimeText(f.shows))
        fail("countdown.display", "the tick due at " + std::to_string(f.due) + " shows " + form_.lbl6.caption() +
                                      ", not " + scheduling::remainingTimeText(f.shows));
    }
  }
  if (timer == TimerKind::Timed) {
    look("timed.never-early");
    look("timed.never-lost");
    if (f.firing && !f.mustFire) fail("timed.never-early", "fired outside its target second");
    if (!f.firing && f.mustFire) fail("timed.never-lost", "did not fire in its target second");
    // Right after a tick with nothing run inside it (a report's box runs the loop).
    if (!f.firing && f.begunAtStart + 1 == begun_) {
      look("labels");
      if (form_.lbl7.caption() != f.clientTime)
        fail("labels", "lbl7 shows " + form_.lbl7.caption() + " after a tick, not " + f.clientTime);
    }
  }
  if (f.firing) {
    --firingsInProgress_;
    const bool countdown = timer == TimerKind::Countdown;
    if (!countdown) --timedFiringsInProgress_;
    look("firing.pause");
    // The pause must last at least 8000 ms and end no later than the larger of 8000 ms and
    // holdsUntil.
    if (now < f.pauseBegin + kPauseMs)
      fail("firing.pause", "the pause begun at " + std::to_string(f.pauseBegin) + " ended early");
    if (now > std::max(f.pauseBegin + kPauseMs, f.holdsUntil))
      fail("firing.pause", "the pause begun at " + std::to_string(f.pauseBegin) + " ended only at " + std::to_string(now));
    look("firing.power");
    const bool execute = countdown ? form_.chk1.checked() : form_.CheckBox2.checked();
    const Text action = countdown ? form_.cbb1.text() : form_.cbb2.text();
    const auto flags = flagsNamedBy(action);
    // Exactly one power action is expected when the execute box is ticked and its text names an
    // action.
    const int expected = execute && flags ? 1 : 0;
    if (f.powerActions != expected)
      fail("firing.power", std::to_string(f.powerActions) + " power actions after the pause, with the execute box " +
                               (execute ? "ticked" : "unticked") + " and the text [" + action + "]");
    else if (expected && f.powerFlags != *flags)
      fail("firing.power", "flags " + std::to_string(f.powerFlags) + " for [" + action + "]");
    if (countdown) {
      look("countdown.after-firing");
      if (execute && form_.lbl6.caption() != "0 秒")
        fail("countdown.after-firing", "lbl6 shows " + form_.lbl6.caption() + " after the power action");
    }
    look("firing.timer-off");
    if ((countdown ? form_.Timer1 : form_.Timer2).enabled())
      fail("firing.timer-off", "the timer still runs after its firing sequence");
  }
  if (timer == TimerKind::Clock) {
    look("clock.set");
    look("clock.broadcast");
    // This cycle's own: cycles run under its report's box count for themselves.
    const int sets = f.clockSets, broadcasts = f.broadcasts;
    if (broadcasts != sets) fail("clock.broadcast", std::to_string(broadcasts) + " broadcasts for " + std::to_string(sets) + " settings");
    if (f.page && f.page->wellFormed) {
      const std::int64_t s = f.page->secondMs, l = f.arrivedLocalMs, r = f.roundTrip;
      // Example: page second s=100000 and r=300. Arrival at 101200 lies within [s, s+1000+r), so
      // no setting. Arrival at 101400 needs one, to s+500+r/2 = 100650, within 1 ms.
      const bool mustSet = !(s <= l && l < s + 1000 + r);
      if (mustSet != (sets == 1) || sets > 1)
        fail("clock.set", std::to_string(sets) + " settings for the page's second " + std::to_string(s) + " arriving at " +
                              std::to_string(l) + " after " + std::to_string(r) + " ms");
      else if (mustSet && f.clockSetTo && std::llabs(*f.clockSetTo - (s + 500 + r / 2)) > 1)
        fail("clock.set", "set to " + std::to_string(*f.clockSetTo) + ", not " + std::to_string(s + 500 + r / 2));
      // checkLabels compares lbl3 with this text afterwards.
      lbl3Expected_ = f.page->lbl3;
    } else if (sets) {
      fail("clock.set", "the clock was set without a page that gave the time");
    }
  }
  checkKeepAwake();
}

// ---- system calls ----

void Rules::systemCall(const std::string&) {}

void Rules::powerAction(unsigned flags, unsigned reason) {
  Frame* f = innermostFiring();
  look("firing.power");
  if (!f) return fail("firing.power", "a power action outside a firing sequence");
  // A power action must come from the innermost firing after its pause. A missing planned reason
  // is reported but the action is still counted.
  if (app_.now() < f->pauseBegin + kPauseMs) return fail("firing.power", "a power action inside the pause");
  if (reason != kPlannedReason) fail("firing.power", "a power action without the planned reason");
  ++f->powerActions;
  f->powerFlags = flags;
}

void Rules::clockSet(std::int64_t localMs) {
  Frame* f = innermostTick(TimerKind::Clock);
  if (!f) return fail("clock.set", "the clock was set outside a correction cycle");
  f->clockSetTo = localMs;
  ++f->clockSets;
}

void Rules::broadcast() {
  if (Frame* f = innermostTick(TimerKind::Clock)) ++f->broadcasts;
  else fail("clock.broadcast", "a broadcast outside a correction cycle");
}

void Rules::requestMade(const PageServed& page, std::int64_t arrivedSinceStart, std::int64_t arrivedLocalMs) {
  Frame* f = innermostTick(TimerKind::Clock);
  if (!f) return;
  f->page = page;
  // The round trip is measured from the tick's start in since-start milliseconds.
  f->roundTrip = arrivedSinceStart - f->start;
  f->arrivedLocalMs = arrivedLocalMs;
}

// ---- boxes ----

void Rules::messageBox(const ui::headless::MessageBoxRecord& box, int answerAfterMs) {
  look("boxes");
  bool known = false;
  // A plain text must come with OK only and a report with OK plus the error icon. Apart from the
  // key filter's box, every box must carry the app's title.
  if (box.flags == ui::kMbOk)
    for (const char* t : kPlainTexts) known = known || box.text == t;
  if (box.flags == (ui::kMbOk | ui::kMbIconError)) known = isReportText(box.text);
  // The key filter's box has a caption of its own.
  const bool keyFilter = box.text == "请输入数字" && box.caption == "输入错误" && box.flags == (ui::kMbOk | ui::kMbIconInformation);
  if (!keyFilter && (!known || box.caption != app_.title()))
    fail("boxes", "a box the program does not have: [" + box.text + "] flags " + std::to_string(box.flags));
  // A box opened inside a pause holds it until it is closed.
  for (Frame& f : frames_)
    if (f.firing && app_.now() >= f.pauseBegin && app_.now() <= std::max(f.pauseBegin + kPauseMs, f.holdsUntil))
      f.holdsUntil = std::max(f.holdsUntil, app_.now() + answerAfterMs);
}

// ---- the rules of every quiet moment ----

bool Rules::keepAwakeExpected() const {
  const bool counting = count_ && count_->total > 0 && !count_->fired && form_.Timer1.enabled();
  const bool timed = timedAhead_ && form_.Timer2.enabled();
  // Keep-awake is expected while a count runs unfired under Timer1, while a timed target lies
  // ahead under Timer2, or while any firing is under way.
  return counting || timed || firingsInProgress_ > 0;
}

void Rules::checkKeepAwake() {
  look("keep-awake");
  // It counts as requested only when the latest execution-state call asks for continuous plus
  // system-required.
  const bool requested = !system_.executionStates.empty() &&
                         system_.executionStates.back().what == os::executionStateCallText(os::kEsContinuous | os::kEsSystemRequired);
  const bool expected = keepAwakeExpected();
  if (requested != expected)
    fail("keep-awake", std::string(requested ? "requested" : "not requested") + " while a firing is " +
                           (expected ? "reachable" : "not reachable"));
}

void Rules::localeUsed(const LocaleFormats& formats) { locales_.push_back(formats); }

void Rules::checkLabels() {
  look("labels");
  const Text& t = form_.lbl7.caption();
  const Text a = "客户机时间: ", b = "客户机时间：";
  Text rest;
  if (t.rfind(a, 0) == 0) rest = t.substr(a.size());
  else if (t.rfind(b, 0) == 0) rest = t.substr(b.size());
  else return fail("labels", "lbl7 shows " + t);
  bool parses = false;
  // Every locale seen during the day is tried, with 2000 as the default year, so a caption written
  // before a locale change still reads.
  for (const LocaleFormats& l : locales_) parses = parses || tryParseDateTime(rest, l, 2000).has_value();
  if (!parses) fail("labels", "lbl7 shows a time no locale of the day reads: " + t);
  // Until a well-formed page arrives, lbl3 must show the waiting text.
  if (lbl3Expected_.empty()) lbl3Expected_ = "服务器时间：等待获取......";
  if (form_.lbl3.caption() != lbl3Expected_) fail("labels", "lbl3 shows " + form_.lbl3.caption() + ", not " + lbl3Expected_);
}

void Rules::quiet() {
  checkKeepAwake();
  checkLabels();
}

void Rules::windowGone() {
  look("keep-awake");
  // Once the window is gone, the last execution-state call must be the continuous flag alone; an
  // empty call list passes.
  if (!system_.executionStates.empty() &&
      system_.executionStates.back().what != os::executionStateCallText(os::kEsContinuous))
    fail("keep-awake", "still requested after the window went");
}

}  // namespace cz::explorer
