// The firing sequences' system actions on real Windows (Wine here): the pumped pause over the real
// message loop, and the system calls through the wide API. No power action is made.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "os/system_win.h"
#include "scheduling/system_actions.h"
#include "ui/win32/win32_application.h"

namespace cz {
namespace {

class PauseForm : public ui::Form {
public:
  explicit PauseForm(ui::Application& app) : ui::Form(app) {
    caption = "pause";
    clientWidth = 120;
    clientHeight = 60;
  }
  ui::Timer& timer = ownTimer(1, "timer", 1000, 0);
};

class PumpedDelayOnWindows : public ::testing::Test {
protected:
  void SetUp() override {
    app.setTitle("Pause");
    app.setMainForm(&form);
    app.realize(form);
    app.show(SW_SHOWNORMAL);
  }

  ui::win32::Win32Application app;
  PauseForm form{app};
  os::Win32System system;
  scheduling::SystemActions actions{system, app};
};

std::uint64_t processCpuMs() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) / 10'000; };
  return ms(kernel) + ms(user);
}

// Ticks keep coming inside the pause, and between them the thread sleeps: a pause that polled
// would burn the whole 8 s of processor time.
TEST_F(PumpedDelayOnWindows, PumpsTheTimersAndSleepsBetweenThem) {
  int ticks = 0;
  form.timer.onTimer = [&] { ++ticks; };
  form.timer.setEnabled(true);
  const std::uint64_t cpuBefore = processCpuMs();
  const ULONGLONG started = GetTickCount64();
  actions.PumpedDelay(8000);
  const ULONGLONG lasted = GetTickCount64() - started;
  const std::uint64_t cpu = processCpuMs() - cpuBefore;
  std::printf("an 8 s pause: lasted %llu ms, %d ticks, %llu ms of processor time\n",
              static_cast<unsigned long long>(lasted), ticks, static_cast<unsigned long long>(cpu));
  EXPECT_GE(lasted, 8000u) << "the pause ended early";
  EXPECT_GE(ticks, 6) << "the timer did not tick inside the pause";
  EXPECT_LT(cpu, 2000u) << "the pause kept the processor busy for " << cpu << " ms";
}

// A message that an earlier look at the queue saw (as ShellExecute's own message handling may, right
// before the pause) still wakes the pause: it is handled inside it, not after it.
TEST_F(PumpedDelayOnWindows, InputAlreadySeenBeforeThePauseIsHandledInIt) {
  constexpr UINT kPoke = WM_APP + 7;
  std::optional<ULONGLONG> handledAt;
  form.setMessageHandler(kPoke, [&](std::uintptr_t, std::intptr_t) {
    handledAt = GetTickCount64();
    return true;
  });
  app.processPendingMessages();
  PostMessageW(app.mainWindowHandle(), kPoke, 0, 0);
  MSG peeked;
  ASSERT_TRUE(PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE));
  const ULONGLONG started = GetTickCount64();
  actions.PumpedDelay(4000);
  ASSERT_TRUE(handledAt.has_value());
  // Woken at once, not when the wait ran out.
  EXPECT_LT(*handledAt - started, 2000u);
}

// The pause also wakes for touch and pen where the system knows them (Windows 8 on, QS_TOUCH and
// QS_POINTER); Windows 7 refuses the two bits as unknown, and the wait then keeps to the others.
TEST_F(PumpedDelayOnWindows, ThePauseWaitsForTouchAndPenWhereTheSystemTakesThem) {
  using ui::win32::Win32Application;
  // What this system says of the wider mask, asked directly.
  const DWORD probe = MsgWaitForMultipleObjectsEx(0, nullptr, 0, Win32Application::kWakeMaskWithTouch, 0);
  const bool takesTouch = !(probe == WAIT_FAILED && GetLastError() == ERROR_INVALID_PARAMETER);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  using GetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  const auto rtlGetVersion = reinterpret_cast<GetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  ASSERT_NE(rtlGetVersion, nullptr);
  rtlGetVersion(&version);
  const bool windows8OrLater =
      version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion >= 2);
  if (windows8OrLater) {
    EXPECT_TRUE(takesTouch) << "Windows 8 and later know touch and pen";
  }

  const ULONGLONG started = GetTickCount64();
  actions.PumpedDelay(300);
  EXPECT_GE(GetTickCount64() - started, 300u);
  std::printf("Windows %lu.%lu build %lu: the pause waits with the mask 0x%04lX\n", version.dwMajorVersion,
              version.dwMinorVersion, version.dwBuildNumber, app.wakeMask());
  EXPECT_EQ(app.wakeMask(), takesTouch ? Win32Application::kWakeMaskWithTouch : Win32Application::kWakeMaskBeforeTouch);
  // With that mask the wait runs out when nothing comes (a failing wait would answer "input" at once,
  // every time) and wakes at once for a message.
  int wakes = 0;
  for (; wakes < 50 && app.waitForInputOrTimeout(200); ++wakes) app.processPendingMessages();
  EXPECT_LT(wakes, 50) << "the wait never ran out";
  PostMessageW(app.mainWindowHandle(), WM_APP + 9, 0, 0);
  const ULONGLONG posted = GetTickCount64();
  EXPECT_TRUE(app.waitForInputOrTimeout(5000));
  EXPECT_LT(GetTickCount64() - posted, 2000u);
}

TEST_F(PumpedDelayOnWindows, AQuitRequestInsideThePauseNeitherShortensItNorEndsTheWindow) {
  form.timer.onTimer = [&] {
    form.timer.setEnabled(false);
    PostQuitMessage(0);
  };
  form.timer.setEnabled(true);
  const ULONGLONG started = GetTickCount64();
  actions.PumpedDelay(2500);
  EXPECT_GE(GetTickCount64() - started, 2500u);
  EXPECT_TRUE(app.terminated());
  EXPECT_TRUE(IsWindow(app.mainWindowHandle()));
}

TEST(SystemOnWindows, AnUnknownPrivilegeIsRefusedAndItsTokenClosed) {
  os::Win32System system;
  DWORD handlesBefore = 0, handlesAfter = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(system.enablePrivilege("NoSuchPrivilege", true));
  for (int i = 0; i < 50; ++i) system.enablePrivilege("SeShutdownPrivilege", i % 2 == 0);
  GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
  EXPECT_EQ(handlesAfter, handlesBefore) << "a token was left open";
}

std::wstring currentDirectory() {
  wchar_t buffer[MAX_PATH * 2] = {};
  GetCurrentDirectoryW(MAX_PATH * 2, buffer);
  return buffer;
}

std::wstring tempFolder() {
  wchar_t buffer[MAX_PATH * 2] = {};
  GetTempPathW(MAX_PATH * 2, buffer);
  return buffer;
}

// Only a folder's path becomes the current directory; a file's path changes nothing.
TEST(SystemOnWindows, TheWholePathIsOfferedAsTheCurrentDirectory) {
  const std::wstring folder = tempFolder() + L"晨钟 测试目录";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring file = folder + L"\\说明.txt";
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  const std::wstring before = currentDirectory();

  os::Win32System system;
  EXPECT_FALSE(system.setCurrentDirectory(fromWide(file)));
  EXPECT_EQ(currentDirectory(), before);
  EXPECT_TRUE(system.setCurrentDirectory(fromWide(folder)));
  EXPECT_EQ(CompareStringOrdinal(currentDirectory().c_str(), -1, folder.c_str(), -1, TRUE), CSTR_EQUAL)
      << "now in " << toUtf8(fromWide(currentDirectory()));
  SetCurrentDirectoryW(before.c_str());
}

// The shell opens a file whose path holds Chinese: a command file that leaves a mark.
TEST(SystemOnWindows, TheShellOpensAFileWithAChinesePath) {
  const std::wstring folder = tempFolder() + L"晨钟 运行文件";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring mark = tempFolder() + L"cz-shell-mark.txt";
  DeleteFileW(mark.c_str());
  const std::wstring script = folder + L"\\留下记号.cmd";
  const std::string body = "@echo opened> \"" + fromWide(mark) + "\"\r\n";
  HANDLE h = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
  CloseHandle(h);

  os::Win32System system;
  system.shellOpen(fromWide(script));
  bool marked = false;
  for (int i = 0; i < 300 && !marked; ++i) {
    marked = GetFileAttributesW(mark.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!marked) Sleep(100);
  }
  EXPECT_TRUE(marked) << "the command file never ran";
  DeleteFileW(mark.c_str());
}

// The kernel call stands in here: the real one is never made by a test.
std::vector<SYSTEMTIME> setLocalTimeCalls;
std::vector<BOOL> setLocalTimeAnswers;
BOOL WINAPI recordSetLocalTime(const SYSTEMTIME* time) {
  setLocalTimeCalls.push_back(*time);
  const BOOL answer = setLocalTimeAnswers.empty() ? TRUE : setLocalTimeAnswers.front();
  if (!setLocalTimeAnswers.empty()) setLocalTimeAnswers.erase(setLocalTimeAnswers.begin());
  return answer;
}

// The system converts a new local time with the daylight-saving setting of the time it replaces, so
// one setting is two calls with the same value, the second after the first has brought that setting
// to the new time; a refused first call is not repeated. The clock changed once the first call was
// taken, so a refused second call still reports it set.
TEST(SystemOnWindows, OneSettingOfTheClockCallsTheSystemTwiceWithTheSameValue) {
  const struct {
    const char* name;
    std::vector<BOOL> answers;
    std::size_t calls;
    bool taken;
  } cases[] = {
      {"taken", {TRUE, TRUE}, 2, true},
      {"refused", {FALSE}, 1, false},
      {"refused the second time", {TRUE, FALSE}, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setLocalTimeCalls.clear();
    setLocalTimeAnswers = c.answers;
    os::Win32System system;
    system.setLocalTimeCall = recordSetLocalTime;
    // A time in summer, as a setting made in winter may bring.
    EXPECT_EQ(system.setLocalTime({2027, 7, 1, 12, 30, 15, 500}), c.taken);
    ASSERT_EQ(setLocalTimeCalls.size(), c.calls);
    for (const SYSTEMTIME& st : setLocalTimeCalls) {
      EXPECT_EQ((std::vector<int>{st.wYear, st.wMonth, st.wDayOfWeek, st.wDay, st.wHour, st.wMinute, st.wSecond,
                                  st.wMilliseconds}),
                (std::vector<int>{2027, 7, 0, 1, 12, 30, 15, 500}));
    }
  }
}

// Started again as a child with --hung-window: makes a top-level window, says so through the named
// event, and answers no message until the test ends it.
constexpr const wchar_t* kHungWindowReady = L"cz-system-actions-win-hung-window-ready";
const bool hungWindowChild = [] {
  if (!std::wcsstr(GetCommandLineW(), L"--hung-window")) return false;
  CreateWindowExW(0, L"STATIC", L"hung", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, kHungWindowReady)) SetEvent(ready);
  Sleep(INFINITE);
  return true;
}();

// Top-level windows that never answer, one of another process and one of another thread, must not
// hold the program: the broadcast does not wait for them. (The clock itself is never set here.)
TEST(SystemOnWindows, TheTimeChangeBroadcastDoesNotWaitForAHungWindow) {
  HANDLE childReady = CreateEventW(nullptr, TRUE, FALSE, kHungWindowReady);
  wchar_t self[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --hung-window";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
  ASSERT_EQ(WaitForSingleObject(childReady, 20'000), WAIT_OBJECT_0) << "the other process made no window";

  HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread hung([&] {
    HWND w = CreateWindowExW(0, L"STATIC", L"hung", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    SetEvent(created);
    // Handles no message until released.
    WaitForSingleObject(release, 60'000);
    DestroyWindow(w);
  });
  WaitForSingleObject(created, 10'000);
  os::Win32System system;
  const ULONGLONG started = GetTickCount64();
  system.broadcastTimeChange();
  const ULONGLONG took = GetTickCount64() - started;
  SetEvent(release);
  hung.join();
  TerminateProcess(child.hProcess, 0);
  WaitForSingleObject(child.hProcess, 10'000);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  CloseHandle(childReady);
  CloseHandle(created);
  CloseHandle(release);
  std::printf("the broadcast returned after %llu ms\n", took);
  EXPECT_LT(took, 100u) << "the broadcast waited for a hung window";
}

// The shell takes the icon in the wide record and takes it away once; a second removal finds none.
TEST_F(PumpedDelayOnWindows, TheShellTakesATrayIconAndRemovesItOnce) {
  const os::NotifyIconData icon{.window = reinterpret_cast<std::uintptr_t>(app.mainWindowHandle()),
                                .id = 1,
                                .flags = os::kNifMessage | os::kNifIcon | os::kNifTip,
                                .callbackMessage = 0x07E8,
                                .icon = app.smallIconHandle(),
                                .tip = "岚栖软件,晨钟守时"};
  EXPECT_TRUE(system.notifyIcon(os::kNimAdd, icon));
  EXPECT_TRUE(system.notifyIcon(os::kNimDelete, icon));
  EXPECT_FALSE(system.notifyIcon(os::kNimDelete, icon));
  EXPECT_FALSE(system.notifyIcon(os::kNimDelete, os::NotifyIconData{})) << "the all-zero record names no icon";
}

}  // namespace
}  // namespace cz
