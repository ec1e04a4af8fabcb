// The timed shutdown in the whole window, in virtual time: arming and disarming, the target in its
// many forms, the per-second comparison, the firing sequence, and the ticks that miss their second.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "form_scenario.h"

namespace cz::app {
namespace {

constexpr const char* kPrivilege = "EnablePrivilege SeShutdownPrivilege on";
constexpr const char* kShutdown = "ExitWindowsEx 13 0x80000000";

class TimedShutdown : public FormScenario {
protected:
  // Starts at 08:04:50.300 with the target 08:05:00 today, armed through "执行" at once. The ticks
  // come as the clock's seconds begin, so the one at 9.7 s is the one in the target second, and the
  // action follows the pause at 17.7 s.
  void armForEightOFive() {
    start(at(2026, 12, 13, 8, 4, 50, 300));
    typeInto(form->edt3, "8:05:00");
    click(form->CheckBox2);
  }
  // Which of edt3, Edit2 and Button1 are disabled, as "111".
  Text locks() const {
    Text l;
    for (const ui::Control* c : std::initializer_list<const ui::Control*>{&form->edt3, &form->Edit2, &form->Button1})
      l += c->enabled() ? '0' : '1';
    return l;
  }
};

struct TargetCase {
  const char* field;
  DateTime startAt;
  std::optional<DateTime> pickedDate = std::nullopt;  // none: the picker's start date, today
};

class TimedTarget : public TimedShutdown, public ::testing::WithParamInterface<TargetCase> {};

// Both sides go through the same parse, so any form that names the target second matches it.
TEST_P(TimedTarget, FiresOnceInTheTargetSecond) {
  const TargetCase c = GetParam();
  start(c.startAt);
  if (c.pickedDate) app.dispatch([&] { form->DateTimePicker1.nativeDateChanged(*c.pickedDate); });
  typeInto(form->edt3, c.field);
  click(form->CheckBox2);
  app.runFor(40'000);
  EXPECT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, kShutdown})) << form->timedShutdown.TargetText;
  // The ticks come as the clock's seconds begin: the one at the start of the target second meets it.
  const int msIntoSecond = decodeDateTime(c.startAt).millisecond;
  EXPECT_EQ(momentOf(kShutdown), 10'000 - msIntoSecond + 8'000) << "the action follows the pause";
  EXPECT_FALSE(form->Timer2.enabled());
  EXPECT_TRUE(form->CheckBox2.checked());
  EXPECT_EQ(locks(), "111") << "the controls stay locked after firing";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TimedTarget,
    ::testing::Values(TargetCase{"8:05:00", at(2026, 12, 13, 8, 4, 50, 300)},
                      TargetCase{"08:05:00", at(2026, 12, 13, 8, 4, 50, 300)},
                      TargetCase{"8:05", at(2026, 12, 13, 8, 4, 50, 300)},
                      TargetCase{"18", at(2026, 12, 13, 17, 59, 50, 999)},
                      // The parse takes the hour and ignores what does not follow as a time.
                      TargetCase{"18.30.00", at(2026, 12, 13, 17, 59, 50, 0)},
                      // At midnight the client time is the date alone, which reads as 00:00:00.
                      TargetCase{"0:00:00", at(2026, 12, 13, 23, 59, 50, 500), encodeDate(2026, 12, 14)}));

TEST_F(TimedShutdown, EachTickShowsTheClientTimeWithAnAsciiColon) {
  armForEightOFive();
  app.runFor(1000);
  EXPECT_EQ(form->timedShutdown.NowText, "2026/12/13 8:04:51");
  EXPECT_EQ(form->lbl7.caption(), "客户机时间: 2026/12/13 8:04:51");
  EXPECT_EQ(form->timedShutdown.TargetText, "2026/12/13 8:05:00");
  EXPECT_EQ(locks(), "111");
}

TEST_F(TimedShutdown, RunFileAloneOpensTheFileAtTheTargetPausesAndTakesNoAction) {
  start(at(2026, 12, 13, 8, 4, 50, 300));
  typeInto(form->edt3, "8:05:00");
  form->Edit2.setText("C:\\备份.bat");
  click(form->CheckBox1);
  app.runFor(40'000);
  EXPECT_EQ(system->callTexts(),
            (std::vector<Text>{"SetCurrentDirectory C:\\备份.bat", "ShellExecute open C:\\备份.bat"}));
  EXPECT_EQ(momentOf("ShellExecute open C:\\备份.bat"), 9'700);
  EXPECT_FALSE(form->Timer2.enabled());
}

TEST_F(TimedShutdown, AnUnknownActionStillPausesAndEnablesThePrivilege) {
  start(at(2026, 12, 13, 8, 4, 50, 300));
  typeInto(form->edt3, "8:05:00");
  chooseAction(form->cbb2, "待机");
  click(form->CheckBox2);
  app.runFor(40'000);
  EXPECT_EQ(system->callTexts(), std::vector<Text>{kPrivilege});
  EXPECT_EQ(momentOf(kPrivilege), 17'700);
  EXPECT_FALSE(form->Timer2.enabled());
}

TEST_F(TimedShutdown, UntickingEitherBoxStopsTheTimerAndUnlocks) {
  armForEightOFive();
  form->Edit2.setText("C:\\a.bat");
  click(form->CheckBox1);
  click(form->CheckBox1);
  EXPECT_FALSE(form->Timer2.enabled());
  EXPECT_EQ(locks(), "000");
  EXPECT_TRUE(form->CheckBox2.checked()) << "it shows ticked while nothing runs";
  app.runFor(40'000);
  EXPECT_TRUE(system->calls.empty());
}

struct TimedRefusal {
  const char* field;
  const char* path;
  bool runFileBox;
  const char* message;
};

class TimedShutdownRefusal : public TimedShutdown, public ::testing::WithParamInterface<TimedRefusal> {};

// A failed arming unticks the box, and that untick disarms also what the other box had armed.
TEST_P(TimedShutdownRefusal, AnEmptyFieldIsRefusedAndDisarmsWhatTheOtherBoxArmed) {
  const TimedRefusal c = GetParam();
  start(at(2026, 12, 13, 8, 4, 50, 300));
  typeInto(form->edt3, "8:05:00");
  form->Edit2.setText("C:\\a.bat");
  ui::CheckBox& box = c.runFileBox ? form->CheckBox1 : form->CheckBox2;
  ui::CheckBox& other = c.runFileBox ? form->CheckBox2 : form->CheckBox1;
  click(other);
  ASSERT_TRUE(form->Timer2.enabled());
  // The fields stay writable from code while locked.
  form->edt3.setText(c.field);
  form->Edit2.setText(c.path);
  click(box);
  EXPECT_EQ(boxTexts(), std::vector<Text>{c.message});
  EXPECT_EQ(app.messageBoxes[0].flags, 0u);
  EXPECT_FALSE(box.checked());
  EXPECT_TRUE(other.checked());
  EXPECT_FALSE(form->Timer2.enabled());
  EXPECT_EQ(locks(), "000");
}

INSTANTIATE_TEST_SUITE_P(Fields, TimedShutdownRefusal,
                         ::testing::Values(TimedRefusal{"", "C:\\a.bat", true, "时间输入错误！"},
                                           TimedRefusal{"8:05:00", "", true, "文件路径不可为空！"},
                                           TimedRefusal{"", "", false, "时间输入错误！"}));

TEST_F(TimedShutdown, ANewDateMovesTheTargetAtOnce) {
  armForEightOFive();
  app.at(5'500, [this] { form->DateTimePicker1.nativeDateChanged(encodeDate(2026, 12, 14)); });
  app.runFor(40'000);
  EXPECT_EQ(form->timedShutdown.TargetText, "2026/12/14 8:05:00");
  EXPECT_TRUE(system->calls.empty());
  EXPECT_TRUE(form->Timer2.enabled());
}

class TimedPastTarget : public TimedShutdown, public ::testing::WithParamInterface<const char*> {};

// Armed at 08:04:50.3: neither an earlier second nor the second of the arming itself fires.
TEST_P(TimedPastTarget, NeverFires) {
  start(at(2026, 12, 13, 8, 4, 50, 300));
  typeInto(form->edt3, GetParam());
  click(form->CheckBox2);
  app.runFor(120'000);
  EXPECT_TRUE(system->calls.empty());
  EXPECT_TRUE(form->Timer2.enabled());
}

INSTANTIATE_TEST_SUITE_P(Targets, TimedPastTarget, ::testing::Values("8:04:00", "8:04:50", "0:00:00"));

// What happens when no tick lands in the target second, armed for 08:05:00 at 08:04:50.300 (the
// ticks land as the seconds begin, the one at 9.7 s in the target second). A target passed by at most a minute
// while the thread was held or the clock stepped is caught up with at the next tick; one passed
// further back, or while the machine slept, never fires, and the box stays ticked.
struct CatchUpCase {
  const char* name;
  enum Gap { None, Held, ClockStep, Asleep } gap;
  // Held: the thread held from 9.5 s until this moment (ms). ClockStep: the clock set forward this
  // many seconds at 5.5 s, as a time page or the user might. Asleep: the machine asleep from 5.5 s
  // until this moment (ms).
  std::int64_t amount;
  std::optional<std::int64_t> shutdownAt;  // none: it never fires
};

class TimedCatchUp : public TimedShutdown, public ::testing::WithParamInterface<CatchUpCase> {};

TEST_P(TimedCatchUp, FiresOnlyForATargetPassedByAMinuteAtMostWhileAwake) {
  const CatchUpCase c = GetParam();
  armForEightOFive();
  if (c.gap == CatchUpCase::Held) app.at(9'500, [&] { app.busy(static_cast<int>(c.amount - 9'500)); });
  if (c.gap == CatchUpCase::ClockStep)
    app.at(5'500, [&] { system->setStart(at(2026, 12, 13, 8, 4, 50, 300) + static_cast<double>(c.amount) / 86'400); });
  if (c.gap == CatchUpCase::Asleep) app.at(5'500, [&] { sleep(static_cast<int>(c.amount - 5'500)); });
  app.runFor(200'000);
  if (c.shutdownAt) {
    EXPECT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, kShutdown}));
    EXPECT_EQ(momentOf(kShutdown), *c.shutdownAt);
    EXPECT_FALSE(form->Timer2.enabled());
  } else {
    EXPECT_TRUE(system->calls.empty());
    EXPECT_TRUE(form->Timer2.enabled());
    EXPECT_TRUE(form->CheckBox2.checked());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, TimedCatchUp,
    ::testing::Values(
        CatchUpCase{"TheTickOnTheTarget", CatchUpCase::None, 0, 17'700},
        // The ticks due at 9.7 s and 10.7 s run once, at 11.5 s (08:05:01.8).
        CatchUpCase{"ASkippedSecond", CatchUpCase::Held, 11'500, 11'500 + 8'000},
        CatchUpCase{"HeldSixtySecondsPast", CatchUpCase::Held, 70'000, 70'000 + 8'000},
        CatchUpCase{"HeldSixtyOneSecondsPast", CatchUpCase::Held, 71'000, std::nullopt},
        // The tick at 5.7 s reads 08:05:26.0.
        CatchUpCase{"ThirtySecondsForward", CatchUpCase::ClockStep, 30, 5'700 + 8'000},
        CatchUpCase{"NineHoursForward", CatchUpCase::ClockStep, 9 * 3600, std::nullopt},
        CatchUpCase{"AnHourForward", CatchUpCase::ClockStep, 3600, std::nullopt},
        // Waking at 65.5 s, 08:05:55.8: the target is within a minute, but passed in the sleep.
        CatchUpCase{"ASleepAcrossTheTarget", CatchUpCase::Asleep, 65'500, std::nullopt},
        // Waking at 10 s, the tick lands in the target second itself.
        CatchUpCase{"WakingInTheTargetSecond", CatchUpCase::Asleep, 10'000, 10'000 + 8'000}),
    [](const ::testing::TestParamInfo<CatchUpCase>& info) { return std::string(info.param.name); });

TEST_F(TimedShutdown, ATickInsideThePauseThatMeetsTheTargetAgainDoesNotFireAgain) {
  armForEightOFive();
  // The clock is set back a second during the pause, so the next tick lands in the target second again.
  app.at(10'500, [this] { system->setStart(at(2026, 12, 13, 8, 4, 49, 300)); });
  app.runFor(40'000);
  EXPECT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, kShutdown}));
}

TEST_F(TimedShutdown, UntickingExecuteDuringThePauseCancelsTheAction) {
  armForEightOFive();
  clickAt(12'000, form->CheckBox2);
  app.runFor(40'000);
  EXPECT_TRUE(system->calls.empty());
}

TEST_F(TimedShutdown, TheActionChosenDuringThePauseIsTheOneTaken) {
  armForEightOFive();
  app.at(12'000, [this] { form->cbb2.nativeTextChanged("重起"); });
  app.runFor(40'000);
  EXPECT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, "ExitWindowsEx 18 0x80000000"}));
}

TEST_F(TimedShutdown, TickingTheOtherBoxWhileArmedKeepsTheRhythm) {
  armForEightOFive();
  form->Edit2.setText("C:\\a.bat");
  clickAt(500, form->CheckBox1);
  app.runFor(40'000);
  EXPECT_EQ(momentOf("ShellExecute open C:\\a.bat"), 9'700);
  EXPECT_EQ(momentOf(kShutdown), 17'700);
}

// A target that does not parse fails every second; while its report is open the next failures are
// dropped, and once it is closed the next one is shown.
TEST_F(TimedShutdown, ATargetThatDoesNotParseIsReportedOneBoxAtATimeAndNothingFires) {
  start(at(2026, 12, 13, 8, 4, 50, 300));
  typeInto(form->edt3, "25");
  click(form->CheckBox2);
  app.answerMessageBox = [](const ui::headless::MessageBoxRecord&) {
    return ui::headless::MessageBoxAnswer{ui::kIdOk, 3'500};
  };
  app.runFor(10'000);
  std::vector<std::int64_t> opened;
  for (const auto& b : app.messageBoxes) opened.push_back(b.openedAtMs);
  EXPECT_EQ(opened, (std::vector<std::int64_t>{700, 4'700, 8'700}));
  EXPECT_EQ(app.messageBoxes[0].text, "'2026/12/13 25' is not a valid date and time.");
  EXPECT_EQ(app.messageBoxes[0].flags, 0x10u);
  // The last box, open until 12.5 s, kept the ticks coming: each still showed the time.
  EXPECT_EQ(form->lbl7.caption(), "客户机时间: 2026/12/13 8:05:02");
  EXPECT_TRUE(form->Timer2.enabled());
  EXPECT_TRUE(system->calls.empty());
}

// Timer2 ticks as each second of the local clock begins: armed at x.5 s its first tick comes half a
// second later; after the clock is set (the system announces it with WM_TIMECHANGE) and after a
// tick made late by a held thread, the following ticks are on the seconds again.
TEST_F(TimedShutdown, TicksComeAsTheClocksSecondsBegin) {
  start(at(2026, 12, 13, 8, 0, 0, 500));
  typeInto(form->edt3, "23:00:00");
  auto ticks = std::make_shared<std::vector<std::pair<std::int64_t, int>>>();  // virtual ms, ms into the second
  const std::function<void()> tick = form->Timer2.onTimer;
  form->Timer2.onTimer = [this, ticks, tick] {
    ticks->push_back({app.now(), decodeDateTime(system->localNow()).millisecond});
    tick();
  };
  click(form->CheckBox2);
  app.runFor(3'200);
  // The clock is set 350 ms back at 3.2 s (08:00:03.700 becomes 08:00:03.350).
  system->setStart(system->localNow() - 3'200.0 / 86'400'000 - 350.0 / 86'400'000);
  app.sendMessage(*form, ui::kWmTimeChange, 0, 0);
  app.runFor(3'000);
  // The thread is held 1.3 s from 6.2 s: the tick due at 6.85 s comes late, the next ones on the
  // seconds.
  app.busy(1'300);
  app.runFor(2'500);
  std::vector<std::int64_t> moments;
  for (const auto& [ms, into] : *ticks) {
    moments.push_back(ms);
    if (ms != 7'500) {
      EXPECT_LE(into, 30) << "the tick at " << ms << " ms";
    }
  }
  EXPECT_EQ(moments, (std::vector<std::int64_t>{500, 1'500, 2'500, 3'850, 4'850, 5'850, 7'500, 7'850, 8'850, 9'850}));
  EXPECT_EQ(form->lbl7.caption(), "客户机时间: 2026/12/13 8:00:10");
}

}  // namespace
}  // namespace cz::app
