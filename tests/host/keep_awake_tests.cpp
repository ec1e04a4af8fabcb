// Keeping the machine awake while a firing is armed: the execution-state requests as the four boxes
// are ticked and unticked in any order, as a countdown fires, and as the program ends.
#include <gtest/gtest.h>

#include "form_scenario.h"

namespace cz::app {
namespace {

constexpr const char* kAwake = "SetThreadExecutionState 80000001";
constexpr const char* kGiveUp = "SetThreadExecutionState 80000000";

struct KeepAwakeCase {
  const char* name;
  // One letter a step: "1" chk1, "2" chk2, "a" CheckBox1, "b" CheckBox2 clicked; "0" both time
  // fields of the countdown emptied to 00; "p" Edit2's path cleared; "w" 70 s pass; "e" the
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
        KeepAwakeCase{"TheProgramEndsNeverArmed", "e", {}}),
    [](const ::testing::TestParamInfo<KeepAwakeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cz::app
