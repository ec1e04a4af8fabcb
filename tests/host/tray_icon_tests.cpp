// The tray icon in the whole window: minimising hides the window into an icon, the left button's
// release over the icon (or the shell's selection of it, also from the keyboard) brings it back,
// destruction removes the icon; the shell's refusals and a new taskbar never leave the window hidden
// without an icon.
#include <gtest/gtest.h>

#include "form_scenario.h"

namespace cz::app {
namespace {

using ui::headless::DefaultHandling;
using ui::headless::HeadlessApplication;

// What the shell is asked for the icon, with the record's window, id, flags, callback message, icon
// and tip.
const Text kAdd = "Shell_NotifyIcon NIM_ADD 000100A2 1 7 2024 0002004C 岚栖软件,晨钟守时";
const Text kDelete = "Shell_NotifyIcon NIM_DELETE 000100A2 1 7 2024 0002004C 岚栖软件,晨钟守时";
const Text kModify = "Shell_NotifyIcon NIM_MODIFY 000100A2 1 7 2024 0002004C 岚栖软件,晨钟守时";
// Version 3 of the icon's behaviour, asked for after each addition the shell took.
const Text kSetVersion = "Shell_NotifyIcon NIM_SETVERSION 3 000100A2 1 7 2024 0002004C 岚栖软件,晨钟守时";
// Before the first trip to the tray the record is still all zero.
const Text kDeleteZero = "Shell_NotifyIcon NIM_DELETE 00000000 0 0 0 00000000 ";

constexpr std::uintptr_t kScMove = 0xF010;
constexpr std::uintptr_t kScKeyMenu = 0xF100;
constexpr std::intptr_t kWmContextMenu = 0x007B;

struct Step {
  enum Kind { Command, Mouse, NewTaskbar, Destroy, ShellRefusesAdds, ShellLosesIcon } kind;
  std::intptr_t value = 0;
};
Step command(std::uintptr_t c) { return {Step::Command, static_cast<std::intptr_t>(c)}; }
Step mouse(std::intptr_t m) { return {Step::Mouse, m}; }
const Step kMinimise = command(ui::kScMinimize);
const Step kRelease = mouse(ui::kWmLButtonUp);
const Step kNewTaskbar{Step::NewTaskbar};
const Step kDestroy{Step::Destroy};
const Step kRefuse{Step::ShellRefusesAdds};
// The shell restarted: the icon is gone, so changing it fails.
const Step kIconLost{Step::ShellLosesIcon};
const Step kSelect = mouse(os::kNinSelect);
const Step kKeySelect = mouse(os::kNinKeySelect);

struct TrayCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<Text> calls;
  bool visible;
  bool minimised;
  // The system commands that reached the window's default handling.
  std::vector<std::uintptr_t> defaults;
};

void PrintTo(const TrayCase& c, std::ostream* os) { *os << c.name; }

class TrayIcon : public FormScenario, public ::testing::WithParamInterface<TrayCase> {
protected:
  void SetUp() override {
    FormScenario::SetUp();
    start(at(2026, 12, 13, 9, 0, 0));
  }
  void run(const Step& step) {
    switch (step.kind) {
      case Step::Command:
        app.sendMessage(*form, ui::kWmSysCommand, static_cast<std::uintptr_t>(step.value), 0);
        break;
      case Step::Mouse:
        app.sendMessage(*form, kTrayCallbackMessage, kTrayIconId, step.value);
        break;
      case Step::NewTaskbar:
        app.taskbarCreated(*form);
        break;
      case Step::Destroy:
        app.dispatch(form->onDestroy);
        break;
      case Step::ShellRefusesAdds:
        system->notifyIconAddResult = false;
        break;
      case Step::ShellLosesIcon:
        system->notifyIconModifyResult = false;
        break;
    }
  }
};

TEST_P(TrayIcon, StepsLeaveTheWindowAndTheIconAsTheTableSays) {
  const TrayCase& c = GetParam();
  for (const Step& step : c.steps) run(step);
  EXPECT_EQ(system->callTexts(), c.calls);
  EXPECT_EQ(form->visible(), c.visible);
  EXPECT_EQ(app.minimized(*form), c.minimised);
  std::vector<std::uintptr_t> defaults;
  for (const DefaultHandling& d : app.defaultHandled) {
    EXPECT_EQ(d.message, ui::kWmSysCommand) << "only system commands go to the default handling";
    defaults.push_back(d.wParam);
  }
  EXPECT_EQ(defaults, c.defaults);
  EXPECT_TRUE(app.messageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrayIcon,
    ::testing::Values(
        TrayCase{"MinimiseHidesTheWindowAndAddsTheIcon", {kMinimise}, {kAdd, kSetVersion}, false, false, {}},
        // The command is compared whole: one with a low bit set is another command, and the default
        // handling (which ignores those bits) minimises the window onto the taskbar.
        TrayCase{"OtherCommandsGoToTheDefault",
                 {command(kScMove), command(kScKeyMenu), command(ui::kScRestore), command(ui::kScMinimize | 2)},
                 {},
                 true,
                 true,
                 {kScMove, kScKeyMenu, ui::kScRestore, ui::kScMinimize | 2}},
        TrayCase{"ReleasingTheLeftButtonShowsTheWindowAndRemovesTheIcon",
                 {kMinimise, kRelease},
                 {kAdd, kSetVersion, kDelete},
                 true,
                 false,
                 {}},
        TrayCase{"OtherMouseActivityDoesNothing",
                 {kMinimise, mouse(ui::kWmMouseMove), mouse(ui::kWmLButtonDown), mouse(ui::kWmRButtonDown),
                  mouse(ui::kWmRButtonUp), mouse(kWmContextMenu), mouse(ui::kWmLButtonDblClk)},
                 {kAdd, kSetVersion},
                 false,
                 false,
                 {}},
        // The first release already brings the window back; the second finds it shown and keeps it so.
        TrayCase{"InADoubleClickTheFirstReleaseShowsTheWindow",
                 {kMinimise, mouse(ui::kWmLButtonDown), kRelease, mouse(ui::kWmLButtonDblClk), kRelease},
                 {kAdd, kSetVersion, kDelete, kDelete},
                 true,
                 false,
                 {}},
        // The shell's selection: after a click (NIN_SELECT) or from the keyboard (NIN_KEYSELECT).
        TrayCase{"TheShellsSelectionShowsTheWindowAndRemovesTheIcon",
                 {kMinimise, kSelect},
                 {kAdd, kSetVersion, kDelete},
                 true,
                 false,
                 {}},
        TrayCase{"EnterOrSpaceOnTheIconShowsTheWindowAndRemovesTheIcon",
                 {kMinimise, kKeySelect},
                 {kAdd, kSetVersion, kDelete},
                 true,
                 false,
                 {}},
        // A click sends its release and then NIN_SELECT: the second finds the window shown, its removal
        // finds no icon, and the next minimise goes to the tray as ever.
        TrayCase{"AClicksSelectionAfterItsReleaseLeavesTheWindowShown",
                 {kMinimise, mouse(ui::kWmLButtonDown), kRelease, kSelect},
                 {kAdd, kSetVersion, kDelete, kDelete},
                 true,
                 false,
                 {}},
        TrayCase{"AfterAClicksSelectionTheNextMinimiseGoesToTheTray",
                 {kMinimise, kRelease, kSelect, kMinimise},
                 {kAdd, kSetVersion, kDelete, kDelete, kAdd, kSetVersion},
                 false,
                 false,
                 {}},
        TrayCase{"DestroyedWithoutATripRemovesTheAllZeroRecord", {kDestroy}, {kDeleteZero}, true, false, {}},
        TrayCase{
            "DestroyedInTheTrayRemovesTheIcon", {kMinimise, kDestroy}, {kAdd, kSetVersion, kDelete}, false, false, {}},
        TrayCase{"DestroyedAfterATripRemovesOnceMore",
                 {kMinimise, kRelease, kDestroy},
                 {kAdd, kSetVersion, kDelete, kDelete},
                 true,
                 false,
                 {}},
        TrayCase{"ASecondTripAddsTheIconAgain",
                 {kMinimise, kRelease, kMinimise},
                 {kAdd, kSetVersion, kDelete, kAdd, kSetVersion},
                 false,
                 false,
                 {}},
        // Hidden without an icon the window could never come back: the system minimises it instead.
        // No version is asked for an icon the shell did not take.
        TrayCase{"ARefusedIconLeavesTheWindowShownAndMinimisedOntoTheTaskbar",
                 {kRefuse, kMinimise},
                 {kAdd},
                 true,
                 true,
                 {ui::kScMinimize}},
        // A new taskbar (also a changed one: DPI, monitors, a remote session) while the icon is still
        // there: changing it succeeds, and the window stays in the tray.
        TrayCase{"ANewTaskbarWithTheIconStillThereChangesItAndTheWindowStaysHidden",
                 {kMinimise, kNewTaskbar},
                 {kAdd, kSetVersion, kModify},
                 false,
                 false,
                 {}},
        TrayCase{"ANewTaskbarThatLostTheIconAddsItAgain",
                 {kMinimise, kIconLost, kNewTaskbar},
                 {kAdd, kSetVersion, kModify, kAdd, kSetVersion},
                 false,
                 false,
                 {}},
        TrayCase{"ANewTaskbarAddsNothingWhileShown",
                 {kNewTaskbar, kMinimise, kRelease, kNewTaskbar},
                 {kAdd, kSetVersion, kDelete},
                 true,
                 false,
                 {}},
        TrayCase{"AnIconTheNewTaskbarNeitherChangesNorTakesBringsTheWindowBack",
                 {kMinimise, kIconLost, kRefuse, kNewTaskbar, kNewTaskbar},
                 {kAdd, kSetVersion, kModify, kAdd},
                 true,
                 false,
                 {}},
        TrayCase{"AfterANewTaskbarTheRoundTripWorksAsBefore",
                 {kMinimise, kNewTaskbar, kRelease, kMinimise, kKeySelect},
                 {kAdd, kSetVersion, kModify, kDelete, kAdd, kSetVersion, kDelete},
                 true,
                 false,
                 {}}),
    [](const ::testing::TestParamInfo<TrayCase>& info) { return std::string(info.param.name); });

// The record names the main window and its small icon, and carries the tip's 17 bytes of code page 936.
TEST_F(TrayIcon, TheRecordIsFilledOnTheTripAndKeptAfterIt) {
  EXPECT_EQ(form->TrayIconData, os::NotifyIconData{}) << "all zero at start";
  run(kMinimise);
  const os::NotifyIconData expected{.window = HeadlessApplication::kWindowHandle,
                                    .id = 1,
                                    .flags = 7,
                                    .callbackMessage = 0x07E8,
                                    .icon = HeadlessApplication::kSmallIconHandle,
                                    .tip = "\xe1\xb0\xc6\xdc\xc8\xed\xbc\xfe,\xb3\xbf\xd6\xd3\xca\xd8\xca\xb1"};
  EXPECT_EQ(form->TrayIconData, expected);
  EXPECT_EQ(form->TrayIconData.tip.size(), 17u);
  run(kRelease);
  EXPECT_EQ(form->TrayIconData, expected) << "never cleared, and its version stays 0";
}

// A new taskbar (after the shell restarted, or a change of the primary monitor's DPI) gets the icon
// loaded anew, at the size the taskbar now draws it: the change, and the addition when the change
// fails, carry the new image, and the record keeps it.
TEST_F(TrayIcon, ANewTaskbarGetsTheIconLoadedAgain) {
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "the icon was lost" : "the icon is still there");
    app.smallIcon = HeadlessApplication::kSmallIconHandle;
    system->notifyIconModifyResult = true;
    run(kMinimise);
    app.smallIcon = 0x0003004E;
    if (lost) run(kIconLost);
    system->calls.clear();
    run(kNewTaskbar);
    const Text reloaded = " 000100A2 1 7 2024 0003004E 岚栖软件,晨钟守时";
    std::vector<Text> expected{"Shell_NotifyIcon NIM_MODIFY" + reloaded};
    if (lost)
      expected.insert(expected.end(),
                      {"Shell_NotifyIcon NIM_ADD" + reloaded, "Shell_NotifyIcon NIM_SETVERSION 3" + reloaded});
    EXPECT_EQ(system->callTexts(), expected);
    EXPECT_EQ(form->TrayIconData.icon, 0x0003004Eu);
    EXPECT_FALSE(form->visible());
    run(kRelease);
  }
}

// While hidden the window's timers run on: a countdown armed before the trip fires in the tray, with
// the pause's warning over the icon.
TEST_F(TrayIcon, ACountdownFiresWhileTheWindowIsInTheTray) {
  form->edt1.setText("0");
  form->edt2.setText("1");
  click(form->chk1);
  app.after(10'000, [this] { run(kMinimise); });
  app.runFor(70'000);
  EXPECT_EQ(system->callTexts(),
            (std::vector<Text>{kAdd, kSetVersion, "EnablePrivilege SeShutdownPrivilege on",
                               "Shell_NotifyIcon NIM_MODIFY 000100A2 1 NIF_INFO NIIF_WARNING 晨钟守时: "
                               "8 秒后将关机。单击此处打开窗口，去掉“执行”的勾选即可取消。",
                               "ExitWindowsEx 13 0x80000000"}));
  EXPECT_FALSE(form->visible());
  EXPECT_EQ(form->lbl6.caption(), "0 秒");
}

}  // namespace
}  // namespace cz::app
