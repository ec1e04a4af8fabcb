// The online services and the tray in the real program: the banner asks the maker's server for the
// news page at start-up, the version check shows each of its messages, help and about open their
// pages through the shell, and the window goes to the tray and back. The maker's server is the
// driver's stand-in on 127.0.0.1:80, reached under the program's own host name; the shell and tray
// calls are read from the call-log build's log.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "call_log.h"
#include "driver.h"
#include "maker_server.h"

namespace cz::e2e {
namespace {

using app::ControlId;
using app::MenuId;

std::string makerHost() { return narrow(options().makerHost); }

// A program with the maker's server standing by; the server exists before the program starts, so
// the banner's request at start-up reaches it.
class MakersServer : public ::testing::Test {
protected:
  void SetUp() override {
    if (options().makerHost.empty() || !options().makerHostOnLoopback)
      GTEST_SKIP() << "the maker's host name does not lead to 127.0.0.1 here (--maker-host-on-loopback)";
    server_ = std::make_unique<MakerServer>();
    program_ = std::make_unique<Program>();
    main_ = program_->mainWindow();
  }
  void TearDown() override {
    if (program_ && program_->running() && !HasFailure()) {
      EXPECT_EQ(program_->closeAndWait(), 0u);
    }
    program_.reset();
    server_.reset();
  }

  std::unique_ptr<MakerServer> server_;
  std::unique_ptr<Program> program_;
  HWND main_ = nullptr;
};

// Without an HTML engine (Wine as installed here) the control asks for the page and then reports a
// failed navigation; the window carries on as usual.
TEST_F(MakersServer, TheBannerAsksForTheNewsPageAtStartUpAndTheWindowCarriesOn) {
  const std::string request = server_->waitForRequest("GET ", kStartLimit);
  ASSERT_FALSE(request.empty()) << "the banner's request never reached the maker's server";
  EXPECT_EQ(request.rfind("GET /banben/gjnews.asp HTTP/1.", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nHost: " + makerHost() + "\r\n"), std::string::npos) << request;

  // The window takes input as before: a refused key still gets its box.
  HWND edt1 = program_->control(app::id(ControlId::edt1));
  program_->typeChar(edt1, L'a');
  HWND box = program_->waitDialog(L"输入错误");
  EXPECT_EQ(Program::messageBoxText(box), L"请输入数字");
  program_->pressOk(box);
  EXPECT_EQ(server_->requests().size(), 1u) << "the banner is loaded once";
}

// The answer decides the message; a failing status shows the status line in the error report. Each
// check posts the same request, under the maker's host name.
TEST_F(MakersServer, TheVersionCheckShowsTheMessageTheAnswerMeans) {
  const struct {
    const char* status;
    const char* body;
    const wchar_t* shown;
  } rows[] = {
      {"HTTP/1.1 200 OK", "bata1", L"已经是最新版本了！"},
      {"HTTP/1.1 200 OK", "bata2", L"有最新版本请到官方下载最新版本！"},
      {"HTTP/1.1 404 Not Found", "bata1", L"HTTP/1.1 404 Not Found."},
  };
  const std::string expected = "POST /banben/guanji.asp HTTP/1.0\r\nConnection: keep-alive\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n"
                               "Host: " + makerHost() + "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
                               "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
  size_t posts = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status + std::string(" ") + row.body);
    server_->answerVersion(row.status, row.body);
    program_->chooseMenu(app::id(MenuId::N2));
    HWND box = program_->waitDialog(L"晨钟守时");
    EXPECT_EQ(narrow(Program::messageBoxText(box)), narrow(row.shown));
    program_->pressOk(box);
    std::vector<std::string> sent;
    for (const std::string& r : server_->requests())
      if (r.rfind("POST ", 0) == 0) sent.push_back(r);
    ASSERT_EQ(sent.size(), ++posts);
    EXPECT_EQ(sent.back(), expected);
  }
}

class ShellAndTray : public ::testing::Test {
protected:
  void SetUp() override {
    if (options().callLogProgram.empty()) GTEST_SKIP() << "no call-log build given (--call-log-program)";
    if (options().makerHost.empty()) GTEST_SKIP() << "the maker's host name is not given (--maker-host)";
  }
  static bool hasCallStartingWith(const Copy& c, const std::string& start) {
    for (const LoggedCall& call : c.calls())
      if (call.what.rfind(start, 0) == 0) return true;
    return false;
  }
};

// Help shows its hint first and opens the page only once OK is pressed; about opens its page at once.
TEST_F(ShellAndTray, HelpAndAboutOpenTheirPagesThroughTheShell) {
  Copy c(L"pages");
  const std::string help = "ShellExecute open http://" + makerHost() + "/faq.html";
  const std::string about = "ShellExecute open http://" + makerHost() + "/company/about.html";
  c.program().chooseMenu(app::id(MenuId::N4));
  HWND box = c.program().waitDialog(L"晨钟守时");
  EXPECT_EQ(narrow(Program::messageBoxText(box)),
            narrow(L"如果钩上了运行文件!\r到时间后会先运行文件 然后执行关机或是其他的操作"));
  Sleep(500);
  EXPECT_FALSE(hasCallStartingWith(c, "ShellExecute")) << "the page opened before the box was closed";
  c.program().pressOk(box);
  ASSERT_TRUE(c.waitForCall(help, kStepLimit));

  c.program().chooseMenu(app::id(MenuId::N6));
  ASSERT_TRUE(c.waitForCall(about, kStepLimit));
  EXPECT_TRUE(c.program().dialogs().empty()) << "about shows no box";
  EXPECT_EQ(whats(c.calls()), (std::vector<std::string>{help, about}));
  EXPECT_EQ(c.program().closeAndWait(), 0u);
}

// The shell's call for the tray icon as the log has it: the operation, the main window, id 1, flags
// 7, message 2024, the icon (any), the tip; a call the shell refused ends in " (refused)" instead.
bool isTrayCall(const std::string& what, const char* operation, HWND main) {
  char head[96];
  std::snprintf(head, sizeof head, "Shell_NotifyIcon %s %08llX 1 7 2024 ", operation,
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(main)));
  std::string tip(" ");
  tip += narrow(L"岚栖软件,晨钟守时");
  return what.rfind(head, 0) == 0 && what.size() > tip.size() &&
         what.compare(what.size() - tip.size(), tip.size(), tip) == 0;
}

// The minimise command hides the window into the tray, a right click does nothing, the left button's
// release brings it back; gone to the tray once more, the window closes from there and takes its icon.
TEST_F(ShellAndTray, MinimiseToTheTrayAndBack) {
  Copy c(L"tray");
  Program& p = c.program();
  HWND main = p.mainWindow();
  p.post(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(main); })) << "the window did not hide";
  EXPECT_FALSE(IsIconic(main)) << "hidden, not minimised";
  ASSERT_TRUE(waitUntil([&] { return c.calls().size() == 2; }));
  EXPECT_TRUE(isTrayCall(c.calls()[0].what, "NIM_ADD", main)) << c.calls()[0].what;
  EXPECT_TRUE(isTrayCall(c.calls()[1].what, "NIM_SETVERSION 3", main)) << c.calls()[1].what;

  sendWithLimit(main, app::kTrayCallbackMessage, app::kTrayIconId, WM_RBUTTONUP);
  EXPECT_FALSE(IsWindowVisible(main)) << "a right click brought the window back";
  p.post(app::kTrayCallbackMessage, app::kTrayIconId, WM_LBUTTONUP);
  ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(main) != FALSE; })) << "the window did not come back";
  EXPECT_FALSE(IsIconic(main));
  ASSERT_TRUE(waitUntil([&] { return c.calls().size() == 3; }));
  EXPECT_TRUE(isTrayCall(c.calls()[2].what, "NIM_DELETE", main)) << c.calls()[2].what;
  // The window works as before.
  HWND edt2 = p.control(app::id(ControlId::edt2));
  p.setText(edt2, L"15");
  EXPECT_EQ(windowText(edt2), L"15");

  p.post(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(main); }));
  EXPECT_EQ(p.closeAndWait(), 0u);
  const std::vector<LoggedCall> calls = c.calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_TRUE(isTrayCall(calls[3].what, "NIM_ADD", main)) << calls[3].what;
  EXPECT_TRUE(isTrayCall(calls[4].what, "NIM_SETVERSION 3", main)) << calls[4].what;
  EXPECT_TRUE(isTrayCall(calls[5].what, "NIM_DELETE", main)) << "closed from the tray: " << calls[5].what;
}

// Windows announces "TaskbarCreated" also when the taskbar merely changes (DPI, monitors, a remote
// session), with the icon still there: the icon is changed, not added again, and the window stays in
// the tray. Enter or Space on the icon (NIN_KEYSELECT) brings it back; a click's release followed by
// its NIN_SELECT shows it once, and the next minimise goes to the tray as ever.
TEST_F(ShellAndTray, ANewTaskbarKeepsTheWindowInTheTrayAndTheKeyboardBringsItBack) {
  Copy c(L"tray-taskbar");
  Program& p = c.program();
  HWND main = p.mainWindow();
  auto callsReach = [&](size_t n) { return waitUntil([&] { return c.calls().size() >= n; }); };
  p.post(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(callsReach(2));
  // The icon is added before the window hides: the two calls can be logged while it is still shown.
  ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(main); })) << "the window did not hide";

  p.post(RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_TRUE(callsReach(3));
  EXPECT_TRUE(isTrayCall(c.calls()[2].what, "NIM_MODIFY", main)) << c.calls()[2].what;
  EXPECT_FALSE(waitUntil([&] { return IsWindowVisible(main) != FALSE; }, 1'000)) << "the new taskbar showed the window";

  p.post(app::kTrayCallbackMessage, app::kTrayIconId, NIN_KEYSELECT);
  ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(main) != FALSE; })) << "NIN_KEYSELECT did not show the window";
  ASSERT_TRUE(callsReach(4));
  EXPECT_TRUE(isTrayCall(c.calls()[3].what, "NIM_DELETE", main)) << c.calls()[3].what;

  p.post(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(callsReach(6));
  p.post(app::kTrayCallbackMessage, app::kTrayIconId, WM_LBUTTONUP);
  p.post(app::kTrayCallbackMessage, app::kTrayIconId, NIN_SELECT);
  ASSERT_TRUE(callsReach(8));
  EXPECT_TRUE(IsWindowVisible(main));
  p.post(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(main); })) << "the next minimise did not hide the window";
  EXPECT_FALSE(IsIconic(main));
  EXPECT_EQ(p.closeAndWait(), 0u);

  const std::vector<LoggedCall> calls = c.calls();
  const char* expected[] = {"NIM_ADD", "NIM_SETVERSION 3", "NIM_MODIFY", "NIM_DELETE",
                            "NIM_ADD", "NIM_SETVERSION 3", "NIM_DELETE", "NIM_DELETE",
                            "NIM_ADD", "NIM_SETVERSION 3", "NIM_DELETE"};
  ASSERT_EQ(calls.size(), std::size(expected)) << "calls: " << ::testing::PrintToString(whats(calls));
  for (size_t i = 0; i < calls.size(); ++i) {
    // The second removal (the NIN_SELECT's) finds the icon gone: the shell refuses it, and no harm done.
    if (i == 7)
      EXPECT_EQ(calls[i].what.rfind("Shell_NotifyIcon NIM_DELETE ", 0), 0u) << calls[i].what;
    else
      EXPECT_TRUE(isTrayCall(calls[i].what, expected[i], main)) << i << ": " << calls[i].what;
  }
}

// A click of the left mouse button at a point of the screen, as the mouse makes it.
void clickAt(POINT at) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  INPUT move{};
  move.type = INPUT_MOUSE;
  move.mi.dx = MulDiv(at.x, 65535, width - 1);
  move.mi.dy = MulDiv(at.y, 65535, height - 1);
  move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &move, sizeof move);
  Sleep(100);
  for (DWORD flags : {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) {
    INPUT button{};
    button.type = INPUT_MOUSE;
    button.mi.dwFlags = flags;
    SendInput(1, &button, sizeof button);
    Sleep(100);
  }
}

// Where on the screen the window's title bar has its minimise box, as the window itself says.
std::optional<POINT> minimiseBox(HWND main) {
  RECT frame;
  GetWindowRect(main, &frame);
  const int y = frame.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  for (int x = frame.right - 1; x > frame.left; --x)
    if (sendWithLimit(main, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTMINBUTTON) return POINT{x - 4, y};
  return std::nullopt;
}

// With the mouse, the way a user does it: the title bar's minimise box, then the icon in the
// notification area, which Wine shows in a small window of its own when no other tray exists.
TEST_F(ShellAndTray, TheMinimiseBoxAndTheTrayIconWorkWithTheMouse) {
  Copy c(L"tray-mouse");
  HWND main = c.program().mainWindow();
  const std::optional<POINT> box = minimiseBox(main);
  ASSERT_TRUE(box.has_value()) << "no minimise box in the title bar";
  clickAt(*box);
  ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(main); })) << "the minimise box did not hide the window";
  EXPECT_FALSE(IsIconic(main));
  HWND tray = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tray = FindWindowW(nullptr, L"Wine System Tray")) && IsWindowVisible(tray); }))
      << "Wine shows no tray";
  // The first icon sits in the top-left corner of the tray's client area.
  POINT icon{GetSystemMetrics(SM_CXSMICON) / 2 + 4, GetSystemMetrics(SM_CYSMICON) / 2 + 4};
  ClientToScreen(tray, &icon);
  clickAt(icon);
  ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(main) != FALSE; })) << "a click on the icon did not bring it back";
  auto removed = [&](const LoggedCall& call) { return isTrayCall(call.what, "NIM_DELETE", main); };
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<LoggedCall> calls = c.calls();
    return std::any_of(calls.begin(), calls.end(), removed);
  })) << "the icon was not removed";
  EXPECT_EQ(c.program().closeAndWait(), 0u);
  // Wine's tray sends an icon of version 3 NIN_SELECT after the click's release; both show the window
  // and remove the icon, and a removal that finds the icon gone (so also the one at closing) is
  // refused. Nothing but removals follows the addition.
  const std::vector<LoggedCall> calls = c.calls();
  ASSERT_GE(calls.size(), 3u) << ::testing::PrintToString(whats(calls));
  EXPECT_TRUE(isTrayCall(calls[0].what, "NIM_ADD", main)) << calls[0].what;
  EXPECT_TRUE(isTrayCall(calls[1].what, "NIM_SETVERSION 3", main)) << calls[1].what;
  for (size_t i = 2; i < calls.size(); ++i)
    EXPECT_EQ(calls[i].what.rfind("Shell_NotifyIcon NIM_DELETE ", 0), 0u) << calls[i].what;
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), removed), 1);
}

}  // namespace
}  // namespace cz::e2e
