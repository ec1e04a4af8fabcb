// The operating-system calls the program's logic makes, as one interface: the real one on Windows,
// a recording double in tests (which never touches the host's clock or power state). Each call says
// what reaches the system; results the program does not look at are still returned, for tests.
#pragma once

#include "base/datetime.h"
#include "base/text.h"

namespace cz::os {

// ExitWindowsEx's flags, with Windows' values.
constexpr unsigned kEwxLogoff = 0;
constexpr unsigned kEwxShutdown = 1;
constexpr unsigned kEwxReboot = 2;
constexpr unsigned kEwxForce = 4;
constexpr unsigned kEwxPowerOff = 8;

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
  // Tells every top-level window that the time has changed (WM_TIMECHANGE). A window that does not
  // answer is given a few seconds, not the program's whole life.
  virtual void broadcastTimeChange() = 0;
};

}  // namespace cz::os
