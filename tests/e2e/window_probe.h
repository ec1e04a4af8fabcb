// The in-process window reader shared by the driver and e2e_window_probe.dll.
//
// Wine keeps a menu's items and a window class's data in the process that made them, so another
// process cannot read them with GetMenuString or GetClassLongPtr (Windows allows the menu). The driver
// therefore installs a message hook from this DLL on the program's GUI thread, which loads the DLL
// into the program; a registered message posted to the main window makes the hook write what it sees
// into a named shared buffer and signal an event.
#pragma once

#include <windows.h>

#include <string>

namespace cz::e2e::probe {

inline constexpr const wchar_t* kRequestMessage = L"cz-e2e-window-probe-request";
inline constexpr const char* kHookExport = "czWindowProbeHook";
inline constexpr DWORD kBufferBytes = 64 * 1024;

// Names are per program process, so runs side by side do not meet.
inline std::wstring bufferName(DWORD pid) { return L"Local\\cz-e2e-probe-" + std::to_wstring(pid); }
inline std::wstring doneEventName(DWORD pid) { return L"Local\\cz-e2e-probe-done-" + std::to_wstring(pid); }

// The buffer holds a NUL-terminated UTF-16 text of tab-separated lines:
//   icon '\t' big (0/1) '\t' small (0/1) '\t' big icon's width '\t' small icon's width
//   menu '\t' depth '\t' command ID (hex) '\t' state (hex) '\t' caption
// The menu lines run depth-first through the menu bar; depth 0 is a menu bar item, and a drop-down's
// ID is written as 0. A line "error\t<text>" reports a failure inside the program.

}  // namespace cz::e2e::probe
