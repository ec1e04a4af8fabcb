// Keeping the machine awake while an armed firing can still come: the execution-state requests as
// the four boxes are ticked and unticked in any order, as a countdown fires, as the program ends, and
// as a timed shutdown's target lies out of reach, passes, or comes back within reach.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "form_scenario.h"

namespace cz::app {
namespace {

constexpr const char* kAwake = "SetThreadExecutionState 80000001";
constexpr const char* kGiveUp = "SetThreadExecutionState 80000000";

struct KeepAwakeCase {
  const char* name;
  // One letter a step: "1" chk1, "2" chk2, "a" CheckBox1, "b" CheckBox2 clicked; "0" both time
  // fields of the countdown emptied to 00; "p" Edit2's path cleared; "o" the picker's stored date,
  // 22 October 2009, picked; "x" a time field that does not parse ("25"); "w" 70 s pass; "e" the
  // program ends.
  const char* steps;
  std::vector<const char*> requests;
};

class KeepAwake : public FormScenario, public ::testing::WithParamInterface<KeepAwakeCase> {
protected:
  std::vector<Text> requests() const {
    std::vector<Text> texts;
    for (const os::SystemCall& c : system->executionStates) texts.push_back(c.what);
    return texts;
  }
};

TEST_P(KeepAwake, AsksWhileAFiringIsArmedAndGivesUpWhenNoneIs) {
  start(at(2026, 12, 13, 9, 0, 0));
  form->edt1.setText("0");
  form->edt2.setText("1");
  form->Edit1.setText("D:\\a.txt");
  form->Edit2.setText("D:\\b.txt");
  form->edt3.setText("23:00:00");
  for (const char* step = GetParam().steps; *step; ++step) {
    switch (*step) {
      case '1': click(form->chk1); break;
      case '2': click(form->chk2); break;
      case 'a': click(form->CheckBox1); break;
      case 'b': click(form->CheckBox2); break;
      case '0': form->edt1.setText("00"); form->edt2.setText("00"); break;
      case 'p': form->Edit2.setText(""); break;
      case 'o': app.dispatch([this] { form->DateTimePicker1.nativeDateChanged(encodeDate(2009, 10, 22)); }); break;
      case 'x': form->edt3.setText("25"); break;
      case 'w': app.runFor(70'000); break;
      case 'e': banner.reset(); form.reset(); break;
    }
  }
  const std::vector<Text> expected(GetParam().requests.begin(), GetParam().requests.end());
  EXPECT_EQ(requests(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KeepAwake,
    ::testing::Values(
        KeepAwakeCase{"CountdownOnOff", "11", {kAwake, kGiveUp}},
        KeepAwakeCase{"TimedOnOff", "bb", {kAwake, kGiveUp}},
        // Only the changes between nothing armed and something armed are asked for.
        KeepAwakeCase{"BothArmedThenBothStopped", "1b1b", {kAwake, kGiveUp}},
        KeepAwakeCase{"TheOtherStillArmedKeepsIt", "a21", {kAwake}},
        KeepAwakeCase{"TheLastOneStoppedGivesUp", "a22a", {kAwake, kGiveUp}},
        // Unticking chk2 stops the countdown though chk1 stays ticked.
        KeepAwakeCase{"EitherBoxStopsTheCountdown", "122", {kAwake, kGiveUp}},
        KeepAwakeCase{"AZeroTotalCountsNothing", "01", {}},
        KeepAwakeCase{"ARefusedArming", "pa", {}},
        // The countdown fires and stops; its box stays ticked.
        KeepAwakeCase{"AFiredCountdown", "1w", {kAwake, kGiveUp}},
        KeepAwakeCase{"AFiredCountdownWhileTimedStaysArmed", "1bw", {kAwake}},
        KeepAwakeCase{"TheProgramEndsWhileArmed", "1be", {kAwake, kGiveUp}},
        KeepAwakeCase{"TheProgramEndsWithNothingArmed", "11e", {kAwake, kGiveUp}},
        KeepAwakeCase{"TheProgramEndsNeverArmed", "e", {}},
        // Timer2 runs for a target that can never be met, but the machine is not kept awake for it.
        KeepAwakeCase{"APastTarget", "obw", {}},
        KeepAwakeCase{"ATargetThatDoesNotParse", "xbw", {}},
        KeepAwakeCase{"APastTargetDoesNotHoldItAfterTheCountdown", "1ob1", {kAwake, kGiveUp}},
        KeepAwakeCase{"APastTargetDoesNotHoldItAfterTheCountdownFired", "1oaw", {kAwake, kGiveUp}}),
    [](const ::testing::TestParamInfo<KeepAwakeCase>& info) { return std::string(info.param.name); });

// A count armed again inside a firing's pause fires nested in it when a box is held open across the
// pause: the machine is kept awake until the outer sequence's power action has been taken, not only
// until the nested one ends.
class KeepAwakeNested : public FormScenario {};

TEST_F(KeepAwakeNested, ACountdownFiringNestedInAnotherKeepsTheRequestUntilTheOuterOneEnds) {
  start(at(2026, 12, 13, 9, 0, 0));
  form->edt1.setText("0");
  form->edt2.setText("1");
  click(form->chk1);
  // In the pause (60 s to 68 s) a refused key opens a box that the user leaves open for 70 s; under
  // it, chk1 is unticked and ticked again at 62 s, and that count fires at 122 s, nested.
  app.answerMessageBox = [](const ui::headless::MessageBoxRecord&) { return ui::headless::MessageBoxAnswer{ui::kIdOk, 70'000}; };
  app.at(61'000, [this] { ui::headless::typeKeys(form->edt3, "a"); });
  app.at(62'000, [this] {
    form->chk1.userClick();
    form->chk1.userClick();
  });
  app.runFor(200'000);
  std::vector<std::int64_t> shutdowns;
  for (const os::SystemCall& c : system->calls)
    if (c.what == "ExitWindowsEx 13 0x80000000") shutdowns.push_back(c.atMs);
  EXPECT_EQ(shutdowns, (std::vector<std::int64_t>{130'000, 131'000})) << "the nested action, then the outer one";
  EXPECT_EQ(system->executionStates, (std::vector<os::SystemCall>{{0, kAwake}, {131'000, kGiveUp}}));
}

// A timed shutdown for 09:00:30, armed through "执行" at 09:00:00.000 (its ticks come as the clock's
// seconds begin): the request stands only while the target can still be met, and is asked for again
// when the target comes back within reach.
struct TargetCase {
  const char* name;
  // What happens while armed, at the moment given (virtual ms).
  enum Event { Nothing, Sleep, ClockSet, NewDate } event;
  std::int64_t atMs;
  // Sleep: until this moment (ms). ClockSet: the clock set to 09:00:00.5 plus this many seconds,
  // and then, when setBackToMs is given, set at that moment to 09:00:20.5. NewDate: unused.
  std::int64_t amount;
  std::optional<std::int64_t> setBackToMs;
  bool pastDate;  // the picker holds its stored date, 22 October 2009, when armed
  bool fires;
  std::vector<os::SystemCall> requests;
};

class KeepAwakeForATarget : public FormScenario, public ::testing::WithParamInterface<TargetCase> {
protected:
  void setClock(DateTime value) {
    system->setStart(value - static_cast<double>(app.now()) / 86'400'000);
    app.sendMessage(*form, ui::kWmTimeChange, 0, 0);
  }
};

TEST_P(KeepAwakeForATarget, AsksOnlyWhileTheTargetCanStillBeMet) {
  const TargetCase c = GetParam();
  const DateTime started = at(2026, 12, 13, 9, 0, 0);
  start(started);
  typeInto(form->edt3, "9:00:30");
  if (c.pastDate) app.dispatch([this] { form->DateTimePicker1.nativeDateChanged(encodeDate(2009, 10, 22)); });
  click(form->CheckBox2);
  switch (c.event) {
    case TargetCase::Nothing: break;
    case TargetCase::Sleep: app.at(c.atMs, [&] { sleep(static_cast<int>(c.amount - c.atMs)); }); break;
    case TargetCase::ClockSet:
      app.at(c.atMs, [&] { setClock(started + (static_cast<double>(c.amount) + 0.5) / 86'400); });
      if (c.setBackToMs) app.at(*c.setBackToMs, [&] { setClock(at(2026, 12, 13, 9, 0, 20, 500)); });
      break;
    case TargetCase::NewDate:
      app.at(c.atMs, [&] { form->DateTimePicker1.nativeDateChanged(std::floor(system->localNow())); });
      break;
  }
  app.runFor(200'000);
  EXPECT_EQ(system->executionStates, c.requests);
  EXPECT_EQ(momentOf("EnablePrivilege SeShutdownPrivilege on") != -1, c.fires);
  if (!c.fires) {
    EXPECT_TRUE(form->Timer2.enabled()) << "Timer2 runs on";
  }
}

const os::SystemCall kAskedAt0{0, kAwake};

INSTANTIATE_TEST_SUITE_P(
    Targets, KeepAwakeForATarget,
    ::testing::Values(
        TargetCase{"MetAndFired", TargetCase::Nothing, 0, 0, std::nullopt, false, true, {kAskedAt0, {38'000, kGiveUp}}},
        TargetCase{"AStoredPickerDateIn2009", TargetCase::Nothing, 0, 0, std::nullopt, true, false, {}},
        // The machine was put to sleep anyway and wakes 15 s after the target, which passed in the sleep.
        TargetCase{"PassedInASleep", TargetCase::Sleep, 20'500, 45'000, std::nullopt, false, false,
                   {kAskedAt0, {45'000, kGiveUp}}},
        // Set two minutes forward at 20.5 s: the next tick, at 09:02:21, finds the target passed for good.
        TargetCase{"JumpedOverByTheClock", TargetCase::ClockSet, 20'500, 140, std::nullopt, false, false,
                   {kAskedAt0, {21'000, kGiveUp}}},
        // Set five minutes forward at 10.5 s, then back to 09:00:20.5 at 20.5 s: asked for again at the
        // next tick, and the target is met.
        TargetCase{"ReachableAgainAfterTheClockWasSetBack", TargetCase::ClockSet, 10'500, 310, 20'500, false, true,
                   {kAskedAt0, {11'000, kGiveUp}, {21'000, kAwake}, {38'000, kGiveUp}}},
        // Armed on the stored date, then today's date picked at 10.5 s.
        TargetCase{"ReachableAgainByANewDate", TargetCase::NewDate, 10'500, 0, std::nullopt, true, true,
                   {{10'500, kAwake}, {38'000, kGiveUp}}}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cz::app
