/*
 * Calls that keep the window and session working go to Win32System first and are then logged with
 * their result; shellOpen, exitWindows and setLocalTime are only logged and answered as if
 * handled. Every line goes through logTo, which stamps it and appends it to one of two files, both
 * fixed at construction.
 */
#include "os/call_log_system_win.h"

#include <cstdio>
#include <string>

namespace cz::os {

CallLogSystem::CallLogSystem(const std::wstring& logFile) : logFile_(logFile) {
  wchar_t full[MAX_PATH * 4] = {};
  const DWORD length = GetFullPathNameW(logFile.c_str(), MAX_PATH * 4, full, nullptr);
  // A result of zero (failure) or one at least the buffer's size (the path is too long) keeps the
  // name as given.
  if (length > 0 && length < MAX_PATH * 4) logFile_ = full;
  const std::size_t folderEnd = logFile_.find_last_of(L"\\/");
  // With no separator in the path, the state log is a bare name, so it lands in whatever the
  // current directory is at each write.
  executionStateFile_ = (folderEnd == std::wstring::npos ? L"" : logFile_.substr(0, folderEnd + 1)) + L"execution-state.log";
}

void CallLogSystem::logTo(const std::wstring& file, const Text& what) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  char stamp[32];
  // The stamp with its trailing blank takes 24 characters, which fits the 32-byte buffer.
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond, st.wMilliseconds);
  const std::string line = stamp + toUtf8(what) + "\n";
  // Opened and closed for each line, so that a reader sees every line as soon as it is written.
  HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that cannot be opened loses the line without a word; the call itself has already been
  // made or answered.
  if (handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(handle);
}

bool CallLogSystem::enablePrivilege(const Text& name, bool enable) {
  const bool adjusted = Win32System::enablePrivilege(name, enable);
  log("EnablePrivilege " + name + (enable ? " on" : " off"));
  return adjusted;
}

bool CallLogSystem::setCurrentDirectory(const Text& path) {
  const bool changed = Win32System::setCurrentDirectory(path);
  log("SetCurrentDirectory " + path);
  return changed;
}

void CallLogSystem::shellOpen(const Text& file) { log("ShellExecute open " + file); }

bool CallLogSystem::exitWindows(unsigned flags, unsigned reason) {
  log(exitWindowsCallText(flags, reason));
  // Answered as taken, though ExitWindowsEx is never called.
  return true;
}

bool CallLogSystem::setLocalTime(const DateTimeParts& t) {
  char text[48];
  std::snprintf(text, sizeof text, "SetLocalTime %04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond);
  log(text);
  return false;
}

void CallLogSystem::broadcastTimeChange() {
  Win32System::broadcastTimeChange();
  log("Broadcast WM_TIMECHANGE");
}

bool CallLogSystem::notifyIcon(unsigned operation, const NotifyIconData& data) {
  const bool taken = Win32System::notifyIcon(operation, data);
  // A refused call gets the suffix, so the log shows, for example, a NIM_MODIFY for an icon that
  // is gone.
  log(notifyIconCallText(operation, data) + (taken ? "" : " (refused)"));
  return taken;
}

bool CallLogSystem::notifyBalloon(const NotifyIconData& icon, const Text& title, const Text& text) {
  const bool taken = Win32System::notifyBalloon(icon, title, text);
  log(balloonCallText(icon, title, text) + (taken ? "" : " (refused)"));
  return taken;
}

void CallLogSystem::flashWindow(std::uintptr_t window) {
  Win32System::flashWindow(window);
  log(flashCallText(window));
}

void CallLogSystem::setThreadExecutionState(unsigned flags) {
  Win32System::setThreadExecutionState(flags);
  logTo(executionStateFile_, executionStateCallText(flags));
}

}  // namespace cz::os
