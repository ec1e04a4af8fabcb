// The call-log build's log, and copies of that build run in folders of their own. The build writes
// each system call it would make (a power action, a shell open, a tray icon, a clock setting) to
// calls.log in its current directory, one line each: "yyyy-mm-dd hh:mm:ss.zzz <call>", UTF-8.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "driver.h"

namespace cz::e2e {

// Local time as 100-nanosecond units, for differences.
using Stamp = long long;
inline constexpr Stamp kSecond = 10'000'000;

Stamp stampOf(const SYSTEMTIME& st);
Stamp localNow();
// The time of day of a moment as the timed shutdown's field takes it, "h:mm:ss".
std::wstring timeOfDayField(Stamp at);

struct LoggedCall {
  Stamp at;
  std::string what;  // UTF-8, e.g. "ExitWindowsEx 13 0x80000000"
};

// Every call but the flash of the window's taskbar button.
std::vector<LoggedCall> readCallLog(const std::wstring& file);
std::vector<std::string> whats(const std::vector<LoggedCall>& calls);

// One copy of the call-log build in a folder of its own, started and past its start-up.
class Copy {
public:
  explicit Copy(const std::wstring& name);
  Program& program() { return *program_; }
  HWND control(app::ControlId c) { return program_->control(app::id(c)); }
  std::wstring log() const { return dir_ + L"\\calls.log"; }
  std::vector<LoggedCall> calls() const { return readCallLog(log()); }
  // The execution-state requests, which the build logs apart from the other calls.
  std::vector<LoggedCall> executionStates() const { return readCallLog(dir_ + L"\\execution-state.log"); }
  // Waits until the log holds a line with this call.
  bool waitForCall(const std::string& what, Millis limit);

private:
  std::wstring dir_;
  std::unique_ptr<Program> program_;
};

}  // namespace cz::e2e
