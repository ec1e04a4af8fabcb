// A user's day with one copy of the program, from start to closing: typing into the fields (and
// being refused for letters), three countdowns that fire with each action, a timed shutdown in its
// second, the clock correction against the time page, the version check with both answers and a
// failing status, help and about, the tray and back, and closing during the last pause.
//
// It runs the call-log build, which writes every power action, shell call, tray icon and clock
// setting to its log instead of making it; the maker's server is the driver's stand-in and the time
// page the loopback server. Every step's calls are checked against the log as they come. The
// harness keeps pictures of the window at start, while counting and after the first firing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "os/system.h"
#include "call_log.h"
#include "driver.h"
#include "maker_server.h"

namespace cz::e2e {
namespace {

using app::ControlId;
using app::MenuId;

constexpr const char* kPrivilege = "EnablePrivilege SeShutdownPrivilege on";
constexpr Millis kFiringLimit = 120'000;

class UsersDay : public ::testing::Test {
protected:
  void SetUp() override {
    if (options().callLogProgram.empty() || options().serverLog.empty())
      GTEST_SKIP() << "needs the call-log build and the time page (--call-log-program, --server-log)";
    if (options().makerHost.empty() || !options().makerHostOnLoopback)
      GTEST_SKIP() << "the maker's host name does not lead to 127.0.0.1 here (--maker-host-on-loopback)";
    server_ = std::make_unique<MakerServer>();
    day_ = std::make_unique<Copy>(L"users-day");
  }
  void TearDown() override {
    day_.reset();
    server_.reset();
  }

  Program& program() { return day_->program(); }
  HWND control(ControlId c) { return day_->control(c); }
  bool enabled(ControlId c) { return IsWindowEnabled(control(c)) != FALSE; }

  // The calls logged since the last look.
  std::vector<LoggedCall> newCalls() {
    std::vector<LoggedCall> all = day_->calls();
    std::vector<LoggedCall> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  // Waits until the log holds `count` calls more than at the last look.
  bool waitForNewCalls(size_t count, Millis limit) {
    return waitUntil([&] { return day_->calls().size() >= seen_ + count; }, limit, 50);
  }

  // A refused letter: the box, its text, the field unchanged.
  void letterIsRefused(ControlId field) {
    HWND edit = control(field);
    const std::wstring before = windowText(edit);
    sendWithLimit(edit, EM_SETSEL, before.size(), before.size());
    program().typeChar(edit, L'x');
    HWND box = program().waitDialog(L"输入错误");
    EXPECT_EQ(narrow(Program::messageBoxText(box)), narrow(L"请输入数字"));
    program().pressOk(box);
    EXPECT_EQ(narrow(windowText(edit)), narrow(before)) << "the letter got in";
  }

  // Ticks the box and waits for the countdown's first tick; returns the moment of arming.
  Stamp armCountdown(ControlId box) {
    program().click(control(box));
    HWND lbl6 = control(ControlId::lbl6);
    EXPECT_TRUE(waitUntil([&] { return windowText(lbl6) == L"0:0:59"; }, 5'000, 10)) << narrow(windowText(lbl6));
    return localNow() - kSecond;
  }

  // The firing of a countdown armed at `armed`: the privilege first, 60 s after arming, and the power
  // action last, after the 8 s pause.
  void expectFiredOnTime(const std::vector<LoggedCall>& firing, Stamp armed) {
    ASSERT_GE(firing.size(), 2u);
    const Stamp fired = firing.front().at - armed, acted = firing.back().at - firing.front().at;
    std::printf("countdown %s: fired %lld ms after arming, acted %lld ms later\n", firing.back().what.c_str(),
                fired / 10'000, acted / 10'000);
    EXPECT_GT(fired, 59 * kSecond) << fired / 10'000 << " ms";
    EXPECT_LT(fired, 62 * kSecond) << fired / 10'000 << " ms";
    EXPECT_GE(acted, 8 * kSecond) << "the pause was cut short";
    EXPECT_LT(acted, 10 * kSecond);
  }

  void chooseVersionAnswer(const char* status, const char* body, const wchar_t* shown) {
    SCOPED_TRACE(std::string(status) + " " + body);
    server_->answerVersion(status, body);
    program().chooseMenu(app::id(MenuId::N2));
    HWND box = program().waitDialog(L"晨钟守时");
    EXPECT_EQ(narrow(Program::messageBoxText(box)), narrow(shown));
    program().pressOk(box);
  }

  std::unique_ptr<MakerServer> server_;
  std::unique_ptr<Copy> day_;
  size_t seen_ = 0;
};

TEST_F(UsersDay, FromStartToClosingDuringThePause) {
  const std::string host = narrow(options().makerHost);
  const std::wstring file = L"C:\\运行 文件\\备份.bat";
  HWND main = program().mainWindow();
  HWND lbl6 = control(ControlId::lbl6);
  HWND lbl7 = control(ControlId::lbl7);

  // --- Morning: the window opens with the news banner asked for, and nothing logged. ---------------
  EXPECT_FALSE(server_->waitForRequest("GET /banben/gjnews.asp ", kStartLimit).empty()) << "no banner request";
  EXPECT_EQ(narrow(windowText(lbl6)), "00:00:00");
  screenshot("day-start");

  // Typing: letters are refused in the three numeric fields; digits go in; the path takes anything.
  for (ControlId field : {ControlId::edt1, ControlId::edt2, ControlId::edt3}) {
    SCOPED_TRACE(static_cast<int>(field));
    letterIsRefused(field);
  }
  program().typeText(control(ControlId::edt1), L"0");
  program().typeText(control(ControlId::edt2), L"1");
  program().typeText(control(ControlId::Edit1), file);
  EXPECT_EQ(narrow(windowText(control(ControlId::edt1))), "0");
  EXPECT_EQ(narrow(windowText(control(ControlId::edt2))), "1");
  EXPECT_EQ(narrow(windowText(control(ControlId::Edit1))), narrow(file));
  EXPECT_TRUE(program().dialogs().empty());
  EXPECT_TRUE(newCalls().empty()) << "nothing is called before the user asks";

  // --- A one-minute countdown to shut down; the online errands fill the wait. ------------------------
  program().chooseItem(control(ControlId::cbb1), 0);
  const Stamp shutdownArmed = armCountdown(ControlId::chk1);
  EXPECT_FALSE(enabled(ControlId::edt1));
  EXPECT_FALSE(enabled(ControlId::edt2));
  EXPECT_FALSE(enabled(ControlId::Edit1));
  EXPECT_TRUE(enabled(ControlId::cbb1)) << "the action may change up to the firing";
  Sleep(2'000);
  screenshot("day-counting");

  chooseVersionAnswer("HTTP/1.1 200 OK", "bata1", L"已经是最新版本了！");
  chooseVersionAnswer("HTTP/1.1 200 OK", "bata2", L"有最新版本请到官方下载最新版本！");
  chooseVersionAnswer("HTTP/1.1 404 Not Found", "bata1", L"HTTP/1.1 404 Not Found.");

  program().chooseMenu(app::id(MenuId::N4));
  program().pressOk(program().waitDialog(L"晨钟守时"));
  program().chooseMenu(app::id(MenuId::N6));
  ASSERT_TRUE(waitForNewCalls(2, kStepLimit));
  EXPECT_EQ(whats(newCalls()), (std::vector<std::string>{"ShellExecute open http://" + host + "/faq.html",
                                                         "ShellExecute open http://" + host + "/company/about.html"}));

  HWND chk3 = control(ControlId::chk3);
  HWND lbl3 = control(ControlId::lbl3);
  program().click(chk3);
  ASSERT_TRUE(waitUntil([&] { return windowText(lbl3) == L"服务器时间: 2009-10-23 16:26:40"; }, 30'000))
      << narrow(windowText(lbl3));
  ASSERT_TRUE(waitForNewCalls(2, kStepLimit));
  program().click(chk3);
  EXPECT_TRUE(waitUntil([&] { return windowText(chk3) == L"自动校时"; }, 5'000));
  {
    // Set to the middle of the page's second plus half the round trip and the time since the answer:
    // milliseconds on a quiet machine, more on a slow one, never seconds.
    const std::vector<std::string> calls = whats(newCalls());
    ASSERT_EQ(calls.size(), 2u);
    const std::string setting = "SetLocalTime 2009-10-23 16:26:";
    ASSERT_EQ(calls[0].rfind(setting, 0), 0u) << calls[0];
    const double second = std::stod(calls[0].substr(setting.size()));
    EXPECT_GE(second, 40.5) << calls[0];
    EXPECT_LT(second, 42.5) << calls[0];
    EXPECT_EQ(calls[1], "Broadcast WM_TIMECHANGE");
  }
  EXPECT_TRUE(program().dialogs().empty());

  ASSERT_TRUE(waitForNewCalls(2, kFiringLimit)) << "the shutdown countdown never fired";
  {
    const std::vector<LoggedCall> firing = newCalls();
    EXPECT_EQ(whats(firing), (std::vector<std::string>{kPrivilege, "ExitWindowsEx 13 0x80000000"}));
    expectFiredOnTime(firing, shutdownArmed);
  }
  EXPECT_TRUE(waitUntil([&] { return windowText(lbl6) == L"0 秒"; }, 5'000)) << narrow(windowText(lbl6));
  screenshot("day-fired");

  // --- Afternoon: a restart that opens a file first, with a timed log-off and the tray meanwhile. ----
  // The timed shutdown below must fall on today's date: clear of midnight.
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (now.wHour == 23 && now.wMinute == 59 && now.wSecond >= 20) Sleep((61 - now.wSecond) * 1000);
  program().click(control(ControlId::chk1));
  ASSERT_TRUE(waitUntil([&] { return enabled(ControlId::edt1); }, 5'000)) << "unticking did not unlock";
  program().chooseItem(control(ControlId::cbb1), 1);
  program().click(control(ControlId::chk2));
  ASSERT_TRUE(waitUntil([&] { return !enabled(ControlId::btn1); }, 5'000)) << "the file box did not lock its button";
  const Stamp restartArmed = armCountdown(ControlId::chk1);

  // The timed shutdown, for a second a few seconds ahead.
  const Stamp target = (localNow() / kSecond + 10) * kSecond;
  const std::wstring field = timeOfDayField(target);
  program().setText(control(ControlId::edt3), field);  // pasted: the colons cannot be typed
  program().chooseItem(control(ControlId::cbb2), 2);
  program().click(control(ControlId::CheckBox2));
  ASSERT_TRUE(waitUntil([&] { return !enabled(ControlId::edt3); }, 5'000)) << "the timed shutdown never armed";
  EXPECT_TRUE(waitUntil([&] { return windowText(lbl7).rfind(L"客户机时间: ", 0) == 0; }, 5'000));
  ASSERT_TRUE(waitForNewCalls(2, 60'000)) << "the timed shutdown never fired for " << narrow(field);
  {
    const std::vector<LoggedCall> firing = newCalls();
    EXPECT_EQ(whats(firing), (std::vector<std::string>{kPrivilege, "ExitWindowsEx 16 0x80000000"}));
    const Stamp tick = firing.front().at - 8 * kSecond;
    std::printf("timed shutdown: action %lld ms after the start of its second\n", (firing.front().at - target) / 10'000);
    EXPECT_GE(tick, target) << "fired before its second";
    EXPECT_LT(tick, target + kSecond + kSecond / 2) << "fired late in its second";
  }

  program().post(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(main); })) << "the window did not go to the tray";
  ASSERT_TRUE(waitForNewCalls(2, kStepLimit));
  program().post(app::kTrayCallbackMessage, app::kTrayIconId, WM_LBUTTONUP);
  ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(main) != FALSE; })) << "the window did not come back";
  ASSERT_TRUE(waitForNewCalls(3, kStepLimit));
  {
    const std::vector<LoggedCall> tray = newCalls();
    ASSERT_EQ(tray.size(), 3u);
    EXPECT_EQ(tray[0].what.rfind("Shell_NotifyIcon NIM_ADD ", 0), 0u) << tray[0].what;
    EXPECT_EQ(tray[1].what.rfind("Shell_NotifyIcon NIM_SETVERSION 3 ", 0), 0u) << tray[1].what;
    EXPECT_EQ(tray[2].what.rfind("Shell_NotifyIcon NIM_DELETE ", 0), 0u) << tray[2].what;
  }
  EXPECT_FALSE(enabled(ControlId::edt1)) << "the countdown's locks held in the tray";

  ASSERT_TRUE(waitForNewCalls(4, kFiringLimit)) << "the restart countdown never fired";
  {
    const std::vector<LoggedCall> firing = newCalls();
    const std::string path = narrow(file);
    EXPECT_EQ(whats(firing), (std::vector<std::string>{kPrivilege, "SetCurrentDirectory " + path,
                                                       "ShellExecute open " + path, "ExitWindowsEx 18 0x80000000"}));
    expectFiredOnTime(firing, restartArmed);
  }

  // --- Late afternoon: the window in the tray as a timed log-off's pause begins; the balloon warns,
  // its click brings the window back, and unticking "执行" cancels. -----------------------------------
  program().click(control(ControlId::CheckBox2));
  ASSERT_TRUE(waitUntil([&] { return enabled(ControlId::edt3); }, 5'000)) << "unticking did not unlock";
  {
    const Stamp at = (localNow() / kSecond + 10) * kSecond;
    program().setText(control(ControlId::edt3), timeOfDayField(at));
  }
  program().click(control(ControlId::CheckBox2));
  ASSERT_TRUE(waitUntil([&] { return !enabled(ControlId::edt3); }, 5'000)) << "the timed shutdown never armed";
  program().post(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(main); })) << "the window did not go to the tray";
  // The icon, its version, then the balloon as the pause begins.
  ASSERT_TRUE(waitForNewCalls(3, 60'000)) << "no warning as the pause began";
  {
    const std::vector<LoggedCall> warned = newCalls();
    EXPECT_EQ(warned[0].what.rfind("Shell_NotifyIcon NIM_ADD ", 0), 0u) << warned[0].what;
    EXPECT_EQ(warned[1].what.rfind("Shell_NotifyIcon NIM_SETVERSION 3 ", 0), 0u) << warned[1].what;
    EXPECT_EQ(warned[2].what.rfind("Shell_NotifyIcon NIM_MODIFY ", 0), 0u) << warned[2].what;
    EXPECT_NE(warned[2].what.find(narrow(L" 1 NIF_INFO NIIF_WARNING 晨钟守时: 8 秒后将注销。单击此处打开窗口")),
              std::string::npos)
        << warned[2].what;
  }
  program().post(app::kTrayCallbackMessage, app::kTrayIconId, os::kNinBalloonUserClick);
  ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(main) != FALSE; })) << "the balloon's click did not bring it back";
  program().click(control(ControlId::CheckBox2));
  ASSERT_TRUE(waitUntil([&] { return enabled(ControlId::edt3); }, 5'000)) << "unticking did not take";
  Sleep(9'000);
  {
    const std::vector<LoggedCall> after = newCalls();
    ASSERT_EQ(after.size(), 1u) << "nothing but the icon's removal: the log-off was cancelled";
    EXPECT_EQ(after[0].what.rfind("Shell_NotifyIcon NIM_DELETE ", 0), 0u) << after[0].what;
  }

  // --- Evening: a log-off countdown, and the window closed while its pause runs. ---------------------
  program().click(control(ControlId::chk2));
  program().click(control(ControlId::chk1));
  ASSERT_TRUE(waitUntil([&] { return enabled(ControlId::btn1) && enabled(ControlId::edt1); }, 5'000));
  program().chooseItem(control(ControlId::cbb1), 2);
  const Stamp logoffArmed = armCountdown(ControlId::chk1);
  ASSERT_TRUE(waitForNewCalls(1, kFiringLimit)) << "the log-off countdown never fired";
  PostMessageW(main, WM_CLOSE, 0, 0);
  Sleep(2'000);
  EXPECT_TRUE(program().running()) << "closing cut the pause short";
  const std::optional<DWORD> code = program().waitExit(kStepLimit);
  ASSERT_TRUE(code.has_value()) << "the program did not end after the pause";
  EXPECT_EQ(*code, 0u);
  std::vector<LoggedCall> firing = newCalls();
  // Last, the window takes its tray icon away as it goes, whether or not one was shown.
  ASSERT_EQ(firing.size(), 3u);
  EXPECT_EQ(firing.back().what.rfind("Shell_NotifyIcon NIM_DELETE ", 0), 0u) << firing.back().what;
  firing.pop_back();
  EXPECT_EQ(whats(firing), (std::vector<std::string>{kPrivilege, "ExitWindowsEx 16 0x80000000"}))
      << "the power action still comes after closing";
  expectFiredOnTime(firing, logoffArmed);
}

}  // namespace
}  // namespace cz::e2e
