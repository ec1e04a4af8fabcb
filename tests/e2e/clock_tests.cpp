// The clock correction in the real window: with "自动校时" ticked, the call-log build reads the time
// page from a loopback server reached under the observatory's real host name, shows the server's
// time, and asks to set the clock (the call-log build logs the setting instead of making it).
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "call_log.h"
#include "driver.h"

namespace cz::e2e {
namespace {

using app::ControlId;

std::string readFile(const std::wstring& file) {
  std::ifstream in(narrow(file), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(ClockCorrection, ReadsTheTimePageShowsTheServerTimeAndAsksToSetTheClock) {
  if (options().callLogProgram.empty() || options().serverLog.empty())
    GTEST_SKIP() << "needs the call-log build and the loopback server (--call-log-program, --server-log)";
  Copy c(L"clock");
  HWND chk3 = c.control(ControlId::chk3);
  HWND lbl3 = c.control(ControlId::lbl3);
  c.program().click(chk3);
  ASSERT_TRUE(waitUntil([&] { return windowText(chk3) == L"校时中..."; }, 5'000)) << narrow(windowText(chk3));

  // The first cycle comes ten seconds after ticking.
  ASSERT_TRUE(waitUntil([&] { return windowText(lbl3) == L"服务器时间: 2009-10-23 16:26:40"; }, 30'000))
      << narrow(windowText(lbl3));
  ASSERT_TRUE(c.waitForCall("Broadcast WM_TIMECHANGE", 10'000));
  // The page's second is far from the machine's clock: set to its middle plus half the round trip.
  const std::vector<std::string> calls = whats(c.calls());
  ASSERT_EQ(calls.size(), 2u);
  // Half the round trip and the time since the answer come on top: a few milliseconds on a quiet
  // machine, more on a busy one, never seconds.
  const std::string setting = "SetLocalTime 2009-10-23 16:26:";
  ASSERT_EQ(calls[0].rfind(setting, 0), 0u) << calls[0];
  const double second = std::stod(calls[0].substr(setting.size()));
  EXPECT_GE(second, 40.5) << calls[0];
  EXPECT_LT(second, 42.5) << calls[0];
  EXPECT_EQ(calls[1], "Broadcast WM_TIMECHANGE");
  EXPECT_TRUE(c.program().dialogs().empty()) << "a refused setting reports nothing";

  // The request as the server got it, byte for byte, under the observatory's name.
  const std::string requests = readFile(options().serverLog);
  EXPECT_NE(requests.find("GET /cgi-bin/hko/ntimec.pl HTTP/1.1\r\n"
                          "Host: www.hko.gov.hk\r\n"
                          "Accept: text/html, */*\r\n"
                          "Accept-Encoding: identity\r\n"
                          "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"),
            std::string::npos)
      << requests;

  // The next cycle sends back the cookie the page set.
  ASSERT_TRUE(waitUntil([&] { return readFile(options().serverLog).find("Cookie: visit=1\r\n") != std::string::npos; },
                        20'000))
      << readFile(options().serverLog);
  c.program().click(chk3);
  EXPECT_TRUE(waitUntil([&] { return windowText(chk3) == L"自动校时"; }, 5'000));
  EXPECT_EQ(c.program().closeAndWait(), 0u);
}

}  // namespace
}  // namespace cz::e2e
