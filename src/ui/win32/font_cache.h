// One GDI font per distinct widget font, made on first use and deleted with the cache.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <tuple>

#include "ui/control.h"
#include "ui/win32/dpi_scale.h"

namespace cz::ui::win32 {

class FontCache {
public:
  explicit FontCache(DpiScale scale) : scale_(scale) {}
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;
  ~FontCache();

  // The font's colour is no part of a GDI font; controls apply it while painting.
  HFONT get(const Font& font);

private:
  using Key = std::tuple<std::wstring, int, bool>;
  DpiScale scale_;
  std::map<Key, HFONT> fonts_;
};

}  // namespace cz::ui::win32
