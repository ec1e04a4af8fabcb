// The real operating-system calls. Texts reach the system through the wide API, converted from
// code page 936, so a Chinese path opens on a Windows of any display language.
#pragma once

#include <windows.h>

#include <functional>

#include "os/system.h"

namespace cz::os {

class Win32System : public System {
public:
  DateTime localNow() override;
  bool enablePrivilege(const Text& name, bool enable) override;
  bool setCurrentDirectory(const Text& path) override;
  void shellOpen(const Text& file) override;
  bool exitWindows(unsigned flags, unsigned reason) override;
  bool setLocalTime(const DateTimeParts& time) override;
  void broadcastTimeChange() override;
  // Through the wide record of shell version 5, the tip converted from code page 936.
  bool notifyIcon(unsigned operation, const NotifyIconData& data) override;
  bool isForegroundWindow(std::uintptr_t window) override;
  bool notifyBalloon(const NotifyIconData& icon, const Text& title, const Text& text) override;
  void flashWindow(std::uintptr_t window) override;

  std::int64_t awakeMs() override;
  std::int64_t sinceStartMs() override;
  void setThreadExecutionState(unsigned flags) override;

  // The window that owns whatever the shell shows: the main window, once it exists.
  void setOwnerWindow(std::function<HWND()> owner) { owner_ = std::move(owner); }

  // The kernel's SetLocalTime, which setLocalTime calls through this; a test puts a stand-in here.
  BOOL(WINAPI* setLocalTimeCall)(const SYSTEMTIME*) = SetLocalTime;

private:
  std::function<HWND()> owner_;
};

}  // namespace cz::os
