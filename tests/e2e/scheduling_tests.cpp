// The countdown and the timed shutdown in the real window: armed as a user arms them, they fire
// once, in the right second, with the right calls. These runs use the program's call-log build, which
// writes each power action and shell call to a file instead of making it; everything else is the
// real program. Several copies run side by side, so the whole scenario takes about a minute and a half.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "call_log.h"
#include "driver.h"

namespace cz::e2e {
namespace {

using app::ControlId;
using app::id;

class Scheduling : public ::testing::Test {
protected:
  void SetUp() override {
    if (options().callLogProgram.empty()) GTEST_SKIP() << "no call-log build given (--call-log-program)";
  }
};

constexpr const char* kPrivilege = "EnablePrivilege SeShutdownPrivilege on";

struct CountdownRun {
  std::unique_ptr<Copy> copy;
  const char* expectedAction;
  bool runFile;
  Stamp armedAt = 0;  // when the first tick showed, less one second
};

// Three countdowns of one minute side by side, one for each action; the one that restarts also opens
// a file, which happens before the pause. Each fires once, 60 s after arming, and the power action
// follows the 8 s pause. The log-off is set as automation tools set a text: WM_SETTEXT to the list's
// edit part, which reports nothing to the list; the action taken is still the one shown.
TEST_F(Scheduling, AOneMinuteCountdownFiresOnceWithEachAction) {
  const struct {
    const wchar_t* dir;
    int item;  // in the list: 关机, 重起, 注销
    const char* call;
    bool runFile;
  } plan[] = {{L"countdown-shutdown", 0, "ExitWindowsEx 13 0x80000000", false},
              {L"countdown-restart", 1, "ExitWindowsEx 18 0x80000000", true},
              {L"countdown-logoff", 2, "ExitWindowsEx 16 0x80000000", false}};
  const std::wstring file = L"C:\\运行 文件\\备份.bat";
  const std::string fileUtf8 = narrow(file);

  std::vector<CountdownRun> runs;
  for (const auto& p : plan) {
    CountdownRun run{std::make_unique<Copy>(p.dir), p.call, p.runFile};
    Copy& c = *run.copy;
    c.program().setText(c.control(ControlId::edt1), L"00");
    c.program().setText(c.control(ControlId::edt2), L"01");
    HWND cbb1 = c.control(ControlId::cbb1);
    if (p.item == 2)
      c.program().setText(FindWindowExW(cbb1, nullptr, L"Edit", nullptr), L"注销");
    else
      c.program().chooseItem(cbb1, p.item);
    if (p.runFile) c.program().setText(c.control(ControlId::Edit1), file);
    runs.push_back(std::move(run));
  }
  // Armed once every copy is up (starting a copy can take seconds on a busy machine), one at a time
  // and each watched right after its arming: a countdown shows its first second for one second only,
  // and on a slow machine arming the next copy takes longer than that.
  for (CountdownRun& run : runs) {
    Copy& c = *run.copy;
    if (run.runFile) c.program().click(c.control(ControlId::chk2));
    c.program().click(c.control(ControlId::chk1));
    HWND lbl6 = c.control(ControlId::lbl6);
    ASSERT_TRUE(waitUntil([&] { return windowText(lbl6) == L"0:0:59"; }, 5'000, 10)) << run.expectedAction << " shows " << narrow(windowText(lbl6));
    run.armedAt = localNow() - kSecond;
    EXPECT_FALSE(IsWindowEnabled(c.control(ControlId::edt1))) << "the hours are locked while counting";
  }
  for (CountdownRun& run : runs) {
    Copy& c = *run.copy;
    SCOPED_TRACE(run.expectedAction);
    ASSERT_TRUE(c.waitForCall(run.expectedAction, 120'000)) << "never fired";
    HWND lbl6 = c.control(ControlId::lbl6);
    EXPECT_TRUE(waitUntil([&] { return windowText(lbl6) == L"0 秒"; }, 5'000)) << narrow(windowText(lbl6));
    // Nothing more comes: the timer has stopped.
    Sleep(run.runFile ? 2'500 : 0);
    const std::vector<LoggedCall> calls = c.calls();
    std::vector<std::string> expected{kPrivilege};
    if (run.runFile) {
      expected.push_back("SetCurrentDirectory " + fileUtf8);
      expected.push_back("ShellExecute open " + fileUtf8);
    }
    expected.push_back(run.expectedAction);
    ASSERT_EQ(whats(calls), expected);
    const Stamp fired = calls.front().at - run.armedAt;
    const Stamp acted = calls.back().at - run.armedAt;
    std::printf("countdown %s: fired %lld ms after arming, acted %lld ms after firing\n", run.expectedAction,
                fired / 10'000, (acted - fired) / 10'000);
    EXPECT_GT(fired, 59 * kSecond) << "fired " << fired / 10'000 << " ms after arming";
    EXPECT_LT(fired, 62 * kSecond) << "fired " << fired / 10'000 << " ms after arming";
    EXPECT_GE(acted - (calls.front().at - run.armedAt), 8 * kSecond) << "the pause was cut short";
    EXPECT_LT(acted - fired, 10 * kSecond);
    if (run.runFile) {
      EXPECT_LT(calls[2].at - calls.front().at, kSecond) << "the file opens before the pause";
    }
    EXPECT_EQ(c.program().closeAndWait(), 0u);
  }
}

// The timed shutdown, armed through "执行" for a time of day a few seconds ahead on today's date,
// fires in that second: the action comes 8 s after the tick that met the target.
TEST_F(Scheduling, ATimedShutdownFiresInItsTargetSecond) {
  Copy c(L"timed-logoff");
  // Far enough ahead for the arming, and clear of midnight, where the picked date would be yesterday's.
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (now.wHour == 23 && now.wMinute == 59 && now.wSecond >= 30) Sleep((61 - now.wSecond) * 1000);
  const Stamp target = (localNow() / kSecond + 12) * kSecond;
  const std::wstring field = timeOfDayField(target);

  c.program().setText(c.control(ControlId::edt3), field);
  c.program().chooseItem(c.control(ControlId::cbb2), 2);
  c.program().click(c.control(ControlId::CheckBox2));
  ASSERT_TRUE(waitUntil([&] { return !IsWindowEnabled(c.control(ControlId::edt3)); }, 5'000)) << "never armed";
  HWND lbl7 = c.control(ControlId::lbl7);
  EXPECT_TRUE(waitUntil([&] { return windowText(lbl7).rfind(L"客户机时间: ", 0) == 0; }, 5'000))
      << "each tick shows the client time with an ASCII colon";

  ASSERT_TRUE(c.waitForCall("ExitWindowsEx 16 0x80000000", 60'000)) << "never fired for " << narrow(field);
  const std::vector<LoggedCall> calls = c.calls();
  ASSERT_EQ(whats(calls), (std::vector<std::string>{kPrivilege, "ExitWindowsEx 16 0x80000000"}));
  // The privilege and the action follow the 8 s pause that began at the tick in the target second.
  const Stamp tick = calls.front().at - 8 * kSecond;
  std::printf("timed shutdown: action %lld ms after the start of the target second\n", (calls.front().at - target) / 10'000);
  EXPECT_GE(tick, target) << "fired " << (target - tick) / 10'000 << " ms before the target second";
  EXPECT_LT(tick, target + kSecond + kSecond / 2) << "fired " << (tick - target) / 10'000 << " ms after its start";
  EXPECT_FALSE(IsWindowEnabled(c.control(ControlId::edt3))) << "the controls stay locked after firing";
  EXPECT_EQ(c.program().closeAndWait(), 0u);
}

// While an armed firing can still come the system is asked not to sleep on its idle timer, and the
// request is given up when none can any more and when the program ends. A timed shutdown armed for
// a moment past never fires, and asks for nothing.
TEST_F(Scheduling, TheSystemIsKeptAwakeWhileAFiringIsArmed) {
  Copy c(L"keep-awake");
  const auto requested = [&](std::size_t count) {
    return waitUntil([&] { return c.executionStates().size() >= count; }, 5'000);
  };
  // The time field holds the time of day at start, already past.
  c.program().click(c.control(ControlId::CheckBox2));
  ASSERT_TRUE(waitUntil([&] { return !IsWindowEnabled(c.control(ControlId::edt3)); }, 5'000)) << "never armed";
  // The request would have been made as the timer started, before the field was locked.
  EXPECT_EQ(c.executionStates().size(), 0u) << "awake for a target that cannot fire";
  c.program().click(c.control(ControlId::CheckBox2));
  ASSERT_TRUE(waitUntil([&] { return IsWindowEnabled(c.control(ControlId::edt3)) != FALSE; }, 5'000));
  // Then a target two minutes ahead, clear of midnight, where the picked date would be yesterday's.
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (now.wHour == 23 && now.wMinute >= 57) Sleep(((60 - now.wMinute) * 60 - now.wSecond + 1) * 1000);
  c.program().setText(c.control(ControlId::edt3), timeOfDayField(localNow() + 120 * kSecond));
  c.program().setText(c.control(ControlId::edt2), L"5");
  c.program().click(c.control(ControlId::chk1));
  ASSERT_TRUE(requested(1)) << "arming asked for nothing";
  c.program().click(c.control(ControlId::CheckBox2));
  c.program().click(c.control(ControlId::chk1));
  ASSERT_TRUE(waitUntil([&] { return IsWindowEnabled(c.control(ControlId::edt1)) != FALSE; }, 5'000));
  EXPECT_EQ(c.executionStates().size(), 1u) << "the timed shutdown still to come keeps it";
  c.program().click(c.control(ControlId::CheckBox2));
  ASSERT_TRUE(requested(2)) << "nothing armed, and still awake";
  c.program().click(c.control(ControlId::chk1));
  ASSERT_TRUE(requested(3));
  EXPECT_EQ(c.program().closeAndWait(), 0u);
  EXPECT_EQ(whats(c.executionStates()),
            (std::vector<std::string>{"SetThreadExecutionState 80000001", "SetThreadExecutionState 80000000",
                                      "SetThreadExecutionState 80000001", "SetThreadExecutionState 80000000"}));
  for (const LoggedCall& call : c.calls())
    EXPECT_EQ(call.what.rfind("SetThreadExecutionState", 0), std::string::npos) << "the requests are not among the calls";
}

}  // namespace
}  // namespace cz::e2e
