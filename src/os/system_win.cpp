#include "os/system_win.h"

#include <shellapi.h>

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

}  // namespace cz::os
