// The operating-system calls the program's logic makes, as one interface: the real one on Windows,
// a recording double in tests (which never touches the host's clock or power state). Each call says
// what reaches the system; results the program does not look at are still returned, for tests.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/datetime.h"
#include "base/text.h"

namespace cz::os {

// ExitWindowsEx's flags, with Windows' values.
constexpr unsigned kEwxLogoff = 0;
constexpr unsigned kEwxShutdown = 1;
constexpr unsigned kEwxReboot = 2;
constexpr unsigned kEwxForce = 4;
constexpr unsigned kEwxPowerOff = 8;

// SetThreadExecutionState's flags, with Windows' values.
constexpr unsigned kEsSystemRequired = 0x00000001;
constexpr unsigned kEsContinuous = 0x80000000;

// Shell_NotifyIcon's operations and the record's flags, with Windows' values.
constexpr unsigned kNimAdd = 0;
constexpr unsigned kNimDelete = 2;
constexpr unsigned kNifMessage = 1;
constexpr unsigned kNifIcon = 2;
constexpr unsigned kNifTip = 4;

// An icon in the taskbar's notification area: which window it reports to and under which number,
// the message its mouse activity arrives as, its image and its tip. The tip is code page 936 text
// and goes to the shell in the wide record, so it shows right on a Windows of any display language.
struct NotifyIconData {
  std::uintptr_t window = 0;
  unsigned id = 0;
  unsigned flags = 0;
  unsigned callbackMessage = 0;
  std::uintptr_t icon = 0;
  Text tip;
  bool operator==(const NotifyIconData&) const = default;
};

// How a notification-area call reads in tests and in the call log: "Shell_NotifyIcon NIM_ADD
// 000100A2 1 7 2024 0002004C 岚栖软件,晨钟守时", that is the operation, then the record's window, id,
// flags, callback message, icon and tip.
inline Text notifyIconCallText(unsigned operation, const NotifyIconData& d) {
  char text[112];
  std::snprintf(text, sizeof text, "Shell_NotifyIcon %s %08llX %u %u %u %08llX ",
                operation == kNimAdd ? "NIM_ADD" : operation == kNimDelete ? "NIM_DELETE" : "NIM_OTHER",
                static_cast<unsigned long long>(d.window), d.id, d.flags, d.callbackMessage,
                static_cast<unsigned long long>(d.icon));
  return text + d.tip;
}

// How an execution-state call reads in tests and in the call log: "SetThreadExecutionState
// 80000001", the flags in hexadecimal.
inline Text executionStateCallText(unsigned flags) {
  char text[40];
  std::snprintf(text, sizeof text, "SetThreadExecutionState %08X", flags);
  return text;
}

class System {
public:
  virtual ~System() = default;

  // The local clock.
  virtual DateTime localNow() = 0;

  // Turns a privilege of this process on or off: opens the process's token for adjusting and
  // querying, looks the name up on the local system and adjusts the token; the token is closed
  // however that ends. True when the adjustment call succeeded, which does not mean the privilege
  // is held.
  virtual bool enablePrivilege(const Text& name, bool enable) = 0;
  // Offers the whole text as the process's current directory; only a folder's path is taken.
  virtual bool setCurrentDirectory(const Text& path) = 0;
  // Has the shell open a file, folder or address ("open", normally shown, the main window as
  // owner); does not wait for what it starts.
  virtual void shellOpen(const Text& file) = 0;
  // Starts logging off, restarting or switching off, and returns at once.
  virtual bool exitWindows(unsigned flags, unsigned reason) = 0;

  // Sets the local clock: year, month, day, hour, minute, second and millisecond as given (the day
  // of the week is left for the system to work out). True when the system took it; a user without
  // the right to change the time is refused.
  virtual bool setLocalTime(const DateTimeParts& time) = 0;
  // Tells every top-level window that the time has changed (WM_TIMECHANGE), without waiting for
  // the windows of other threads: one that does not answer never holds the program.
  virtual void broadcastTimeChange() = 0;

  // Adds (kNimAdd) or removes (kNimDelete) an icon in the taskbar's notification area; a removal
  // names the icon by the record's window and id. True when the shell took it.
  virtual bool notifyIcon(unsigned operation, const NotifyIconData& data) = 0;

  // ---- Time that holds while the machine sleeps, and keeping it awake ----
  // Milliseconds the machine has been awake since it started: this clock stops while it sleeps or
  // hibernates and is never set (QueryUnbiasedInterruptTime).
  virtual std::int64_t awakeMs() = 0;
  // Milliseconds since the machine started, the time it slept included; never set (GetTickCount64).
  // Its lead over awakeMs grows only while the machine sleeps.
  virtual std::int64_t sinceStartMs() = 0;
  // SetThreadExecutionState: kEsContinuous | kEsSystemRequired keeps the system from sleeping on
  // its idle timer until kEsContinuous alone gives that up (the display may still turn off).
  virtual void setThreadExecutionState(unsigned flags) = 0;
};

}  // namespace cz::os
