// The system of the program's end-to-end build: the clock and the harmless calls are real, and
// every call that could end the session or start another program is written to a log file instead
// of being made. The release program never uses it.
#pragma once

#include <string>

#include "os/system_win.h"

namespace cz::os {

class CallLogSystem : public Win32System {
public:
  // Each call appends one UTF-8 line to logFile: the local time (yyyy-mm-dd hh:mm:ss.zzz), a blank,
  // and the call with its arguments, e.g. "ExitWindowsEx 13 0x80000000".
  // A relative name is taken from the current directory now: running a file may change it later.
  explicit CallLogSystem(const std::wstring& logFile);

  bool enablePrivilege(const Text& name, bool enable) override;
  bool setCurrentDirectory(const Text& path) override;
  void shellOpen(const Text& file) override;
  bool exitWindows(unsigned flags, unsigned reason) override;
  // Logged, never made; answered as refused, since the clock did not change. One line a setting
  // ("SetLocalTime 2009-10-23 16:26:40.500"), though the release program calls the kernel twice for
  // it, so that the log counts settings.
  bool setLocalTime(const DateTimeParts& time) override;
  void broadcastTimeChange() override;
  // Made, so that the window really goes to the tray and back, and logged.
  bool notifyIcon(unsigned operation, const NotifyIconData& data) override;
  // Made and logged, as the icon's calls.
  bool notifyBalloon(const NotifyIconData& icon, const Text& title, const Text& text) override;
  void flashWindow(std::uintptr_t window) override;

  // Made, so that the system really stays awake, and logged apart from the other calls: to
  // execution-state.log in the log file's folder, since they come and go with every arming.
  void setThreadExecutionState(unsigned flags) override;

private:
  void log(const Text& what) { logTo(logFile_, what); }
  static void logTo(const std::wstring& file, const Text& what);

  std::wstring logFile_;
  std::wstring executionStateFile_;
};

}  // namespace cz::os
