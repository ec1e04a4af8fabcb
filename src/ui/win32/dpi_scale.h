// The layout is stored for 96 pixels per inch; on another system setting every position, size and
// font height is scaled in proportion.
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
};

}  // namespace cz::ui::win32
