// The layout is stored for 96 pixels per inch; on another setting every position, size and font
// height is scaled in proportion. A program that is aware of each monitor's DPI (its manifest says
// so) gives its window the DPI of the monitor it is on, and lays it out again when that changes.
#pragma once

#include <windows.h>

namespace cz::ui::win32 {

struct DpiScale {
  int dpi = 96;

  int operator()(int value96) const { return MulDiv(value96, dpi, 96); }

  // The system's setting, as the screen's device context reports it.
  static DpiScale system() {
    DpiScale scale;
    if (HDC screen = GetDC(nullptr)) {
      const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
      ReleaseDC(nullptr, screen);
      if (dpi > 0) scale.dpi = dpi;
    }
    return scale;
  }

  // A system metric (an icon's size, …) at this DPI. Before Windows 10, 1607, there is only the
  // system's DPI, and its metrics.
  int metric(int index) const {
    using ForDpi = int(WINAPI*)(int, UINT);
    static const auto forDpi = reinterpret_cast<ForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    return forDpi ? forDpi(index, static_cast<UINT>(dpi)) : GetSystemMetrics(index);
  }

  // The window rectangle for a client rectangle at this DPI: the frame, caption and menu bar
  // measured for it (AdjustWindowRectExForDpi, Windows 10, 1607 on), or for the system's DPI
  // before that.
  bool adjustWindowRect(RECT& rect, DWORD style, bool menu, DWORD exStyle) const {
    using ForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto forDpi = reinterpret_cast<ForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (forDpi) return forDpi(&rect, style, menu, exStyle, static_cast<UINT>(dpi)) != FALSE;
    return AdjustWindowRectEx(&rect, style, menu, exStyle) != FALSE;
  }

  // The DPI of the monitor a window is on, where the thread is aware of each monitor's DPI; 0
  // where its windows have the system's DPI (another awareness, or a Windows before 10, 1607,
  // which has neither function).
  static int ofMonitor(HWND hwnd) {
    using GetContext = HANDLE(WINAPI*)();
    using GetAwareness = int(WINAPI*)(HANDLE);
    using GetDpi = UINT(WINAPI*)(HWND);
    constexpr int kPerMonitorAware = 2;  // DPI_AWARENESS_PER_MONITOR_AWARE
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return 0;
    const auto context = reinterpret_cast<GetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    const auto dpi = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    if (!context || !awareness || !dpi || awareness(context()) != kPerMonitorAware) return 0;
    return static_cast<int>(dpi(hwnd));
  }
};

}  // namespace cz::ui::win32
