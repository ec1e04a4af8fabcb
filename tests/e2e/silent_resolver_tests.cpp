// The clock correction behind a resolver that never answers (a dead VPN, a firewall that drops DNS):
// the run's name server reads every query and replies to none (silent-resolver.py, run-e2e.sh
// --silent-resolver), and the resolver waits a minute before it gives a name up. Each cycle must
// fail with its report within the request's bound rather than after the resolver's own retry time,
// and between cycles the window ticks on, so the user can still untick the box and an armed timed
// shutdown keeps showing the time. The maker's host is in the hosts file: the version check reaches
// the driver's stand-in server while the time page's name hangs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/control_ids.h"
#include "call_log.h"
#include "driver.h"
#include "maker_server.h"

namespace cz::e2e {
namespace {

using app::ControlId;
using app::MenuId;

TEST(SilentResolver, EachClockCycleFailsWithinTheBoundAndTheWindowTicksBetween) {
  if (options().callLogProgram.empty() || !options().silentResolver)
    GTEST_SKIP() << "needs the call-log build and a resolver that never answers (--silent-resolver)";
  Copy c(L"silent-resolver");
  HWND lbl7 = c.control(ControlId::lbl7);
  HWND chk3 = c.control(ControlId::chk3);
  // A timed shutdown twelve hours away keeps Timer2 writing lbl7 every second while the window is free.
  c.program().setText(c.control(ControlId::edt3), timeOfDayField(localNow() + 12 * 3600 * kSecond));
  c.program().click(c.control(ControlId::CheckBox2));
  ASSERT_TRUE(waitUntil([&] { return windowText(lbl7).rfind(L"客户机时间: ", 0) == 0; }, 5'000))
      << "the timed shutdown is not ticking";
  c.program().click(chk3);
  ASSERT_TRUE(waitUntil([&] { return windowText(chk3) == L"校时中..."; }, 5'000)) << narrow(windowText(chk3));

  // The longest time lbl7 stood still is how long the window was held; it ticks every second otherwise.
  const auto longestStillUntilReport = [&](HWND& box) {
    const ULONGLONG start = GetTickCount64();
    ULONGLONG last = start;
    ULONGLONG longest = 0;
    std::wstring shown = windowText(lbl7);
    box = nullptr;
    while (!box && GetTickCount64() - start < 40'000) {
      for (HWND d : c.program().dialogs()) {
        if (windowText(d) == L"晨钟守时") box = d;
      }
      const std::wstring now = windowText(lbl7);
      const ULONGLONG at = GetTickCount64();
      if (now != shown) {
        longest = std::max(longest, at - last);
        shown = now;
        last = at;
      }
      Sleep(20);
    }
    return std::max(longest, GetTickCount64() - last);
  };
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    HWND box = nullptr;
    const ULONGLONG still = longestStillUntilReport(box);
    ASSERT_NE(box, nullptr) << "no report within 40 s";
    std::printf("cycle %d: the window stood still for at most %llu ms\n", cycle, still);
    EXPECT_EQ(narrow(Program::messageBoxText(box)), "Socket Error # 11002\r\nHost not found, try again later.");
    // The whole request's bound is 8 s; a second's tick more is the label's own rhythm.
    EXPECT_LT(still, 8'000u + 1'500u) << "the window was held past the request's bound";
    c.program().pressOk(box);
    const std::wstring shown = windowText(lbl7);
    EXPECT_TRUE(waitUntil([&] { return windowText(lbl7) != shown; }, 2'500, 20)) << "lbl7 stopped ticking";
  }
  c.program().click(chk3);
  EXPECT_TRUE(waitUntil([&] { return windowText(chk3) == L"自动校时"; }, 10'000)) << "the box could not be unticked";
  for (HWND d : c.program().dialogs()) c.program().pressOk(d);
  EXPECT_EQ(c.program().closeAndWait(), 0u);
}

// The time page's lookup left behind by a cycle holds only its own name: the version check asks for
// the maker's name, posts its form and shows the answer, and the program still closes at once.
TEST(SilentResolver, TheVersionCheckGoesThroughWhileTheTimePagesNameHangs) {
  if (options().callLogProgram.empty() || !options().silentResolver)
    GTEST_SKIP() << "needs the call-log build and a resolver that never answers (--silent-resolver)";
  if (options().makerHost.empty() || !options().makerHostOnLoopback)
    GTEST_SKIP() << "the maker's host name does not lead to 127.0.0.1 here (--maker-host-on-loopback)";
  MakerServer server;
  Copy c(L"silent-resolver-version");
  HWND chk3 = c.control(ControlId::chk3);
  c.program().click(chk3);
  ASSERT_TRUE(waitUntil([&] { return windowText(chk3) == L"校时中..."; }, 5'000)) << narrow(windowText(chk3));
  // The first cycle leaves the time page's lookup behind, hanging for the resolver's minute.
  HWND box = c.program().waitDialog(L"晨钟守时", 40'000);
  EXPECT_EQ(narrow(Program::messageBoxText(box)), "Socket Error # 11002\r\nHost not found, try again later.");
  c.program().pressOk(box);
  // No more cycles; a report of one that began meanwhile is closed as well.
  c.program().click(chk3);
  ASSERT_TRUE(waitUntil([&] { return windowText(chk3) == L"自动校时"; }, 20'000)) << narrow(windowText(chk3));
  for (HWND d : c.program().dialogs()) {
    EXPECT_EQ(narrow(Program::messageBoxText(d)), "Socket Error # 11002\r\nHost not found, try again later.");
    c.program().pressOk(d);
  }

  const ULONGLONG chosen = GetTickCount64();
  c.program().chooseMenu(app::id(MenuId::N2));
  box = c.program().waitDialog(L"晨钟守时");
  std::printf("the version check answered %llu ms after it was chosen\n", GetTickCount64() - chosen);
  EXPECT_EQ(narrow(Program::messageBoxText(box)), narrow(L"已经是最新版本了！"));
  c.program().pressOk(box);
  const std::string post = server.waitForRequest("POST ");
  EXPECT_EQ(post.rfind("POST /banben/guanji.asp HTTP/1.0\r\n", 0), 0u) << post;
  EXPECT_NE(post.find("\r\nHost: " + narrow(options().makerHost) + "\r\n"), std::string::npos) << post;

  // The lookup left behind holds nothing at the end either.
  const ULONGLONG closing = GetTickCount64();
  EXPECT_EQ(c.program().closeAndWait(), 0u);
  std::printf("the program closed %llu ms after it was asked to, the lookup still hanging\n",
              GetTickCount64() - closing);
}

}  // namespace
}  // namespace cz::e2e
