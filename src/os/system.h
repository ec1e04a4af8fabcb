// The operating-system calls the program's logic makes, as one interface: the real one on Windows,
// a recording double in tests (which never touches the host's clock or power state). Each call says
// what reaches the system; results the program does not look at are still returned, for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "base/datetime.h"
#include "base/text.h"

namespace cz::os {

// ExitWindowsEx's flags, with Windows' values.
constexpr unsigned kEwxLogoff = 0;
constexpr unsigned kEwxShutdown = 1;
constexpr unsigned kEwxReboot = 2;
constexpr unsigned kEwxForce = 4;
constexpr unsigned kEwxPowerOff = 8;
constexpr unsigned kEwxForceIfHung = 0x10;

// ExitWindowsEx's reasons (the shutdown reason codes), with Windows' values.
constexpr unsigned kShtdnReasonMajorOther = 0;
constexpr unsigned kShtdnReasonMinorOther = 0;
constexpr unsigned kShtdnReasonFlagPlanned = 0x80000000;

// How a power action reads in tests and in the call log: "ExitWindowsEx 13 0x80000000", that is the
// flags in decimal and the reason in hexadecimal, where its flag bits sit.
inline Text exitWindowsCallText(unsigned flags, unsigned reason) {
  char text[48];
  std::snprintf(text, sizeof text, "ExitWindowsEx %u 0x%08X", flags, reason);
  return text;
}

// SetThreadExecutionState's flags, with Windows' values.
constexpr unsigned kEsSystemRequired = 0x00000001;
constexpr unsigned kEsContinuous = 0x80000000;

// Shell_NotifyIcon's operations and the record's flags, with Windows' values.
constexpr unsigned kNimAdd = 0;
constexpr unsigned kNimModify = 1;
constexpr unsigned kNimDelete = 2;
constexpr unsigned kNimSetVersion = 4;
constexpr unsigned kNifMessage = 1;
constexpr unsigned kNifIcon = 2;
constexpr unsigned kNifTip = 4;
// The icon's behaviour NIM_SETVERSION asks for, NOTIFYICON_VERSION: the callback's lParam stays the
// mouse message, a click's WM_LBUTTONUP is followed by NIN_SELECT, and Enter or Space on the icon
// focused from the keyboard sends NIN_KEYSELECT (without it, a right button's messages).
constexpr unsigned kNotifyIconVersion = 3;
constexpr std::intptr_t kNinSelect = 0x0400;
constexpr std::intptr_t kNinKeySelect = 0x0401;
// A click on the icon's balloon (NIN_BALLOONUSERCLICK).
constexpr std::intptr_t kNinBalloonUserClick = 0x0405;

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
  unsigned version = 0;  // read by NIM_SETVERSION alone
  bool operator==(const NotifyIconData&) const = default;
};

// How a notification-area call reads in tests and in the call log: "Shell_NotifyIcon NIM_ADD
// 000100A2 1 7 2024 0002004C 岚栖软件,晨钟守时", that is the operation (NIM_SETVERSION with the
// version asked for: "NIM_SETVERSION 3"), then the record's window, id, flags, callback message, icon
// and tip.
inline Text notifyIconCallText(unsigned operation, const NotifyIconData& d) {
  static constexpr const char* kNames[] = {"NIM_ADD", "NIM_MODIFY", "NIM_DELETE", "NIM_SETFOCUS", "NIM_SETVERSION"};
  Text name = operation < std::size(kNames) ? kNames[operation] : "NIM_OTHER";
  if (operation == kNimSetVersion) name.append(" ").append(std::to_string(d.version));
  char text[128];
  std::snprintf(text, sizeof text, "Shell_NotifyIcon %s %08llX %u %u %u %08llX ", name.c_str(),
                static_cast<unsigned long long>(d.window), d.id, d.flags, d.callbackMessage,
                static_cast<unsigned long long>(d.icon));
  return text + d.tip;
}

// How the pause's warning reads in tests and in the call log: "Shell_NotifyIcon NIM_MODIFY 000100A2 1
// NIF_INFO NIIF_WARNING 晨钟守时: 8 秒后将关机。…", that is the icon's window and id, then the
// balloon's title and text; "FlashWindowEx 000100A2 FLASHW_ALL|FLASHW_TIMERNOFG".
inline Text balloonCallText(const NotifyIconData& icon, const Text& title, const Text& text) {
  char head[80];
  std::snprintf(head, sizeof head, "Shell_NotifyIcon NIM_MODIFY %08llX %u NIF_INFO NIIF_WARNING ",
                static_cast<unsigned long long>(icon.window), icon.id);
  return head + title + ": " + text;
}
inline Text flashCallText(std::uintptr_t window) {
  char text[64];
  std::snprintf(text, sizeof text, "FlashWindowEx %08llX FLASHW_ALL|FLASHW_TIMERNOFG",
                static_cast<unsigned long long>(window));
  return text;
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
  // the right to change the time is refused. One setting, however many calls the system needs for it
  // (Windows takes two across a daylight-saving change).
  virtual bool setLocalTime(const DateTimeParts& time) = 0;
  // Tells every top-level window that the time has changed (WM_TIMECHANGE), without waiting for
  // the windows of other threads: one that does not answer never holds the program.
  virtual void broadcastTimeChange() = 0;

  // Adds (kNimAdd), changes (kNimModify), removes (kNimDelete) an icon in the taskbar's notification
  // area or sets its behaviour's version (kNimSetVersion, the record's version); all but the addition
  // name the icon by the record's window and id, and fail for an icon that is not there. True when
  // the shell took it.
  virtual bool notifyIcon(unsigned operation, const NotifyIconData& data) = 0;

  // Telling a user who is not looking at the window.
  // Whether window is the active window in front of the others (not minimised).
  virtual bool isForegroundWindow(std::uintptr_t window) = 0;
  // A balloon over the notification-area icon that icon names by its window and id (NIM_MODIFY with
  // NIF_INFO): the title and text, with the warning icon (NIIF_WARNING). True when the shell took it.
  virtual bool notifyBalloon(const NotifyIconData& icon, const Text& title, const Text& text) = 0;
  // Flashes the window's caption and taskbar button until it comes to the front (FlashWindowEx,
  // FLASHW_ALL | FLASHW_TIMERNOFG).
  virtual void flashWindow(std::uintptr_t window) = 0;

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
