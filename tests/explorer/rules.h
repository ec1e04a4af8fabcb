// The rules a day must keep, checked after every event: a small reference model of what the window
// must do, fed with what the user and the world did and what the window showed and called. Each
// rule is written from the program's documented behaviour (docs/architecture.md), not from its code.
//
// The rules, by name (a broken one is reported with its name):
//   countdown.never-early     a count fires only at the tick of its total on the timer's rhythm
//   countdown.never-lost      ... and always at that tick (or the first one after a hold)
//   countdown.display         lbl6 shows the total less the ticks since the arming's moment on the rhythm
//   countdown.after-firing    "0 秒" exactly when the execute box is ticked at the pause's end
//   timed.never-early         a timed shutdown fires only in its target second, or at the first tick
//   timed.never-lost          after a hold that swallowed it (within a minute, no sleep between)
//   firing.file               the file opened before the pause, exactly when its box is ticked
//   firing.pause              the pause lasts 8000 ms, longer only while a handler run in it holds it
//   firing.power              the power action after the pause, exactly when the execute box is ticked
//                             then and the text names one, with that action's flags
//   firing.timer-off          the firing's timer is off once its sequence has ended
//   keep-awake                requested exactly while a firing is reachable
//   clock.set                 set only when the arrival lies outside the page's second and the round
//                             trip, to the page's second + 500 ms + half the round trip
//   clock.broadcast           one broadcast per setting, none without one
//   labels                    lbl7 and lbl3 hold well-formed texts; lbl7 the time right after a tick
//   boxes                     every box is one the program has, no other (no escaped exception)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "base/locale_formats.h"
#include "os/recording_system.h"
#include "ui/headless/headless_application.h"

namespace cz::explorer {

enum class TimerKind { Countdown, Timed, Clock };

// The time page's answer to one request, as the world served it.
struct PageServed {
  bool wellFormed = false;     // a 200 page with the time in it
  std::int64_t secondMs = 0;   // the page's second, in ms on the local clock's scale
  std::string lbl3;            // what lbl3 must show after it
};

class Rules {
public:
  Rules(ui::headless::HeadlessApplication& app, os::RecordingSystem& system, app::TForm1& form)
      : app_(app), system_(system), form_(form) {}

  // The first broken rule, with what was expected; empty while none is.
  const std::string& broken() const { return broken_; }
  // How many times each rule was looked at.
  static std::vector<std::pair<std::string, long>> counts();

  // ---- what happened ----
  void handlerBegins();
  void handlerEnds();
  void tickBegins(TimerKind timer, int lateMs);
  void tickEnds(TimerKind timer);
  void timerEnabledChanged(TimerKind timer, bool enabled);
  void boxClickBegins();
  void boxClickEnds(const std::string& box);
  // The loop is asked to wait for ms; true when that begins a firing's pause (the first wait of a
  // countdown's or timed shutdown's tick).
  bool waitBegins(int ms);
  void systemCall(const std::string& what);
  void powerAction(unsigned flags, unsigned reason);
  void clockSet(std::int64_t localMs);
  void broadcast();
  void requestMade(const PageServed& page, std::int64_t arrivedSinceStart, std::int64_t arrivedLocalMs);
  void messageBox(const ui::headless::MessageBoxRecord& box, int answerAfterMs);
  void slept();
  void localeUsed(const LocaleFormats& formats);
  void dateChanged();
  // After each top-level event: the rules that hold at every quiet moment.
  void quiet();
  // The window is gone: nothing may still be requested.
  void windowGone();

private:
  void pauseBegins(int ms);
  void fail(const std::string& rule, const std::string& what);
  void look(const char* rule);
  std::int64_t localMs() const;
  std::optional<std::int64_t> targetSecond() const;
  bool keepAwakeExpected() const;
  void checkKeepAwake();
  void checkLabels();

  ui::headless::HeadlessApplication& app_;
  os::RecordingSystem& system_;
  app::TForm1& form_;
  std::string broken_;

  // Every handler run, as a frame; ticks carry what their firing did.
  struct Frame {
    bool tick = false;
    TimerKind timer = TimerKind::Countdown;
    std::int64_t start = 0;
    std::int64_t due = 0;             // a tick's moment on its timer's rhythm
    std::size_t callsAtStart = 0;
    bool mustFire = false;            // the model's verdict for this tick
    std::int32_t shows = 0;           // what a countdown tick must show (when displayChecked)
    bool displayChecked = false;
    bool firing = false;              // the pause began
    std::int64_t pauseBegin = 0;
    std::int64_t holdsUntil = 0;      // the latest end of a handler or box that began inside the pause
    int powerActions = 0;
    unsigned powerFlags = 0;
    int clockSets = 0, broadcasts = 0;
    std::optional<PageServed> page;
    std::int64_t roundTrip = 0, arrivedLocalMs = 0;
    std::optional<std::int64_t> clockSetTo;
    bool boxBefore = false;           // not judged (a sleep made the count's moments inexact)
    long begunAtStart = 0;            // handlers begun before this one
    Text clientTime;                  // lbl7 as a tick at this moment writes it
  };
  long begun_ = 0;
  std::vector<Frame> frames_;
  Frame* innermostTick(TimerKind timer);
  Frame* innermostFiring();

  // Timer1's rhythm on the virtual clock, and the count the model follows.
  std::int64_t rhythmStart_ = 0;
  std::int64_t lastRunDue_ = 0;
  bool sleptSinceRhythm_ = false;
  struct Count {
    std::int64_t base = 0;  // on the rhythm: the total counts from here
    std::int32_t total = 0;
    bool exact = true;      // no sleep since the rhythm began: the moments are known exactly
    bool fired = false;
    bool fromNextTick = false;  // armed while a tick waited: that tick, whenever it runs, is the first
  };
  std::optional<Count> count_;
  bool timer1Was_ = false;
  std::int64_t timer1Rhythm_ = 0;

  // The timed shutdown: the second of the previous tick (or of the arming) on the local clock.
  std::optional<std::int64_t> previousSecond_;
  std::int64_t previousAwake_ = 0, previousSinceStart_ = 0;
  bool timedAhead_ = false;
  int firingsInProgress_ = 0;
  int timedFiringsInProgress_ = 0;

  std::string lbl3Expected_;
  std::vector<LocaleFormats> locales_;
  int reportsOpen_ = 0;
};

}  // namespace cz::explorer
