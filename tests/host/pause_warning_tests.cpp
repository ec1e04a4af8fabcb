// The warning when a firing sequence's pause begins, in the whole window: a window in the tray shows
// a balloon naming what follows the pause, one on screen but not in front (or minimised onto the
// taskbar) flashes, one in front is left alone. A click on the balloon brings the window back, and
// what the user then does in the pause counts as ever.
#include <gtest/gtest.h>

#include <string>

#include "form_scenario.h"

namespace cz::app {
namespace {

constexpr const char* kBalloon = "Shell_NotifyIcon NIM_MODIFY 000100A2 1 NIF_INFO NIIF_WARNING 晨钟守时: ";
constexpr const char* kFlash = "FlashWindowEx 000100A2 FLASHW_ALL|FLASHW_TIMERNOFG";
Text balloon(const Text& action) {
  return kBalloon + ("8 秒后将" + action + "。单击此处打开窗口，去掉“执行”的勾选即可取消。");
}
const Text kFileBalloon = Text(kBalloon) + "时间已到，已打开文件。单击此处打开窗口。";

enum class Sequence { Countdown, Timed };
enum class Window { InTray, InFront, Behind, MinimisedOntoTheTaskbar };

struct WarningCase {
  const char* name;
  Sequence sequence;
  bool execute;  // "执行" ticked
  bool runFile;  // "运行文件" ticked
  Text action;   // the list's text
  Window window;
  std::vector<Text> warnings;  // the balloon and flash calls, all at the pause's start
  bool clickBalloon = false;   // two seconds into the pause
  bool untick = false;         // "执行" unticked three seconds into the pause
  const char* powerCall = nullptr;
  bool shownAfter = true;
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class PauseWarning : public FormScenario, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(PauseWarning, TheUserIsWarnedWhereTheyLook) {
  const WarningCase& c = GetParam();
  // The sequence's own controls, armed alike once its time is set.
  struct Controls {
    ui::Edit& path;
    ui::ComboBox& list;
    ui::CheckBox& runFile;
    ui::CheckBox& execute;
    std::int64_t pauseAt;
  };
  const bool countdown = c.sequence == Sequence::Countdown;
  start(countdown ? at(2026, 12, 13, 9, 0, 0) : at(2026, 12, 13, 8, 4, 50, 300));
  if (countdown) {
    form->edt1.setText("0");
    form->edt2.setText("1");
  } else {
    typeInto(form->edt3, "8:05:00");
  }
  // Timer2 ticks as the clock's seconds begin: armed at 8:04:50.300, it reaches 8:05:00 9.7 s later.
  const Controls s = countdown ? Controls{form->Edit1, form->cbb1, form->chk2, form->chk1, 60'000}
                               : Controls{form->Edit2, form->cbb2, form->CheckBox1, form->CheckBox2, 9'700};
  s.path.setText("C:\\工具\\备份.bat");
  chooseAction(s.list, c.action);
  if (c.runFile) click(s.runFile);
  if (c.execute) click(s.execute);
  ui::CheckBox* execute = &s.execute;
  const std::int64_t pauseAt = s.pauseAt;
  switch (c.window) {
    case Window::InTray:
      app.sendMessage(*form, ui::kWmSysCommand, ui::kScMinimize, 0);
      break;
    case Window::InFront:
      break;
    case Window::Behind:
      system->windowInFront = false;
      break;
    case Window::MinimisedOntoTheTaskbar:
      system->notifyIconAddResult = false;
      app.sendMessage(*form, ui::kWmSysCommand, ui::kScMinimize, 0);
      ASSERT_TRUE(app.minimized(*form));
      system->windowInFront = false;
      break;
  }
  if (c.clickBalloon)
    app.at(pauseAt + 2'000, [this] { app.sendMessage(*form, kTrayCallbackMessage, kTrayIconId, os::kNinBalloonUserClick); });
  if (c.untick) app.at(pauseAt + 3'000, [execute] { execute->userClick(); });
  app.runUntil(pauseAt + 20'000);

  std::vector<Text> warnings;
  std::vector<Text> power;
  for (const os::SystemCall& call : system->calls) {
    if (call.what.rfind(kBalloon, 0) == 0 || call.what == kFlash) {
      warnings.push_back(call.what);
      EXPECT_EQ(call.atMs, pauseAt) << "as the pause begins";
    }
    if (call.what.rfind("ExitWindowsEx", 0) == 0) power.push_back(call.what);
  }
  EXPECT_EQ(warnings, c.warnings);
  EXPECT_EQ(power, c.powerCall ? std::vector<Text>{c.powerCall} : std::vector<Text>{});
  if (c.powerCall) {
    EXPECT_EQ(momentOf(c.powerCall), pauseAt + 8'000) << "the pause keeps its length";
  }
  EXPECT_EQ(form->visible(), c.shownAfter);
  EXPECT_TRUE(app.messageBoxes.empty()) << "no box opens in the pause";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PauseWarning,
    ::testing::Values(
        WarningCase{"InTheTrayTheBalloonNamesTheAction", Sequence::Countdown, true, false, "关机", Window::InTray,
                    {balloon("关机")}, false, false, "ExitWindowsEx 13 0x80000000", false},
        WarningCase{"TheBalloonNamesTheActionAsTheListShowsIt", Sequence::Countdown, true, true, "注销",
                    Window::InTray, {balloon("注销")}, false, false, "ExitWindowsEx 16 0x80000000", false},
        WarningCase{"WithOnlyTheFileTheBalloonNamesTheOpenedFile", Sequence::Countdown, false, true, "关机",
                    Window::InTray, {kFileBalloon}, false, false, nullptr, false},
        // A text that selects no action: nothing follows the pause, so nothing is announced.
        WarningCase{"AnActionTextOfNoActionIsNotAnnounced", Sequence::Countdown, true, false, "关机吧",
                    Window::InTray, {}, false, false, nullptr, false},
        WarningCase{"InFrontNothingIsShown", Sequence::Countdown, true, false, "关机", Window::InFront, {}, false,
                    false, "ExitWindowsEx 13 0x80000000"},
        WarningCase{"BehindOtherWindowsTheButtonFlashes", Sequence::Countdown, true, false, "重起", Window::Behind,
                    {kFlash}, false, false, "ExitWindowsEx 18 0x80000000"},
        WarningCase{"MinimisedOntoTheTaskbarTheButtonFlashes", Sequence::Countdown, true, false, "关机",
                    Window::MinimisedOntoTheTaskbar, {kFlash}, false, false, "ExitWindowsEx 13 0x80000000"},
        WarningCase{"TheBalloonsClickBringsTheWindowBackAndTheActionStillFollows", Sequence::Countdown, true, false,
                    "关机", Window::InTray, {balloon("关机")}, true, false, "ExitWindowsEx 13 0x80000000", true},
        WarningCase{"AfterTheBalloonsClickUntickingExecuteCancels", Sequence::Countdown, true, false, "关机",
                    Window::InTray, {balloon("关机")}, true, true, nullptr, true},
        WarningCase{"TheTimedShutdownWarnsFromTheTrayToo", Sequence::Timed, true, false, "重起", Window::InTray,
                    {balloon("重起")}, true, true, nullptr, true},
        WarningCase{"TheTimedShutdownWithOnlyTheFileFlashesBehindOtherWindows", Sequence::Timed, false, true, "关机",
                    Window::Behind, {kFlash}, false, false, nullptr}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cz::app
