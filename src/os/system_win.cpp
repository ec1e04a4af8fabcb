#include "os/system_win.h"

#include <shellapi.h>

#include <iterator>
#include <string>

namespace cz::os {

DateTime Win32System::localNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return encodeDateTime({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds});
}

// The previous state comes back into a record of the same one-entry form, 16 bytes long.
static_assert(sizeof(TOKEN_PRIVILEGES) == 16);

bool Win32System::enablePrivilege(const Text& name, bool enable) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  bool adjusted = false;
  LUID luid{};
  if (LookupPrivilegeValueW(nullptr, toWide(name).c_str(), &luid)) {
    TOKEN_PRIVILEGES state{};
    state.PrivilegeCount = 1;
    state.Privileges[0].Luid = luid;
    state.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    TOKEN_PRIVILEGES previous{};
    DWORD returnedLength = 0;
    // Success of the call, not whether every privilege was assigned (GetLastError would tell).
    adjusted = AdjustTokenPrivileges(token, FALSE, &state, sizeof(previous), &previous, &returnedLength) != 0;
  }
  CloseHandle(token);
  return adjusted;
}

bool Win32System::setCurrentDirectory(const Text& path) { return SetCurrentDirectoryW(toWide(path).c_str()) != 0; }

void Win32System::shellOpen(const Text& file) {
  const HWND owner = owner_ ? owner_() : nullptr;
  ShellExecuteW(owner, L"open", toWide(file).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool Win32System::exitWindows(unsigned flags, unsigned reason) { return ExitWindowsEx(flags, reason) != 0; }

bool Win32System::setLocalTime(const DateTimeParts& time) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(time.year);
  st.wMonth = static_cast<WORD>(time.month);
  st.wDay = static_cast<WORD>(time.day);
  st.wHour = static_cast<WORD>(time.hour);
  st.wMinute = static_cast<WORD>(time.minute);
  st.wSecond = static_cast<WORD>(time.second);
  st.wMilliseconds = static_cast<WORD>(time.millisecond);
  // wDayOfWeek stays 0: SetLocalTime ignores it.
  // The system converts the value to UTC with the daylight-saving setting of the time it replaces,
  // not of the new one; the first call brings that setting to the new time, so a second call with
  // the same value sets it right also across a daylight-saving change. Still one setting: one
  // broadcast follows it (clock::ClockCorrection::SetClock). The clock was set once the first call
  // was taken, whatever the second says: the result tells whether it changed.
  if (!setLocalTimeCall(&st)) return false;
  setLocalTimeCall(&st);
  return true;
}

// Every top-level window gets the message. Those of other threads have it queued and the call
// returns at once, so a window that hangs cannot hold the program (SendMessage would wait for it
// for ever, SendMessageTimeout for its time-out per window); this thread's own windows handle it
// before the call returns.
void Win32System::broadcastTimeChange() { SendNotifyMessageW(HWND_BROADCAST, WM_TIMECHANGE, 0, 0); }

bool Win32System::notifyIcon(unsigned operation, const NotifyIconData& d) {
  NOTIFYICONDATAW record{};
  // The layout of shell version 5 (Windows 2000 on): the fields set here and nothing newer.
  record.cbSize = NOTIFYICONDATAW_V2_SIZE;
  record.hWnd = reinterpret_cast<HWND>(d.window);
  record.uID = d.id;
  record.uFlags = d.flags;
  record.uCallbackMessage = d.callbackMessage;
  record.hIcon = reinterpret_cast<HICON>(d.icon);
  record.uVersion = d.version;
  const std::wstring tip = toWide(d.tip);
  // The tip's 128 characters hold 127 and the terminating zero; the rest of the field stays zero.
  tip.copy(record.szTip, std::size(record.szTip) - 1);
  return Shell_NotifyIconW(operation, &record) != FALSE;
}

bool Win32System::isForegroundWindow(std::uintptr_t window) {
  const HWND hwnd = reinterpret_cast<HWND>(window);
  return GetForegroundWindow() == hwnd && !IsIconic(hwnd);
}

bool Win32System::notifyBalloon(const NotifyIconData& icon, const Text& title, const Text& text) {
  NOTIFYICONDATAW record{};
  // The version-5 record already holds the balloon's fields.
  record.cbSize = NOTIFYICONDATAW_V2_SIZE;
  record.hWnd = reinterpret_cast<HWND>(icon.window);
  record.uID = icon.id;
  record.uFlags = NIF_INFO;
  record.dwInfoFlags = NIIF_WARNING;
  record.uTimeout = 10000;  // before Vista; later systems take the user's own setting
  toWide(title).copy(record.szInfoTitle, std::size(record.szInfoTitle) - 1);
  toWide(text).copy(record.szInfo, std::size(record.szInfo) - 1);
  return Shell_NotifyIconW(NIM_MODIFY, &record) != FALSE;
}

void Win32System::flashWindow(std::uintptr_t window) {
  FLASHWINFO flash{};
  flash.cbSize = sizeof flash;
  flash.hwnd = reinterpret_cast<HWND>(window);
  flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
  FlashWindowEx(&flash);
}

// In units of 100 ns.
std::int64_t Win32System::awakeMs() {
  ULONGLONG awake = 0;
  QueryUnbiasedInterruptTime(&awake);
  return static_cast<std::int64_t>(awake / 10'000);
}

std::int64_t Win32System::sinceStartMs() { return static_cast<std::int64_t>(GetTickCount64()); }

void Win32System::setThreadExecutionState(unsigned flags) { SetThreadExecutionState(flags); }

}  // namespace cz::os
