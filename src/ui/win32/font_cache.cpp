#include "ui/win32/font_cache.h"

namespace cz::ui::win32 {

FontCache::~FontCache() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

HFONT FontCache::get(const Font& font) {
  Key key{toWide(font.name), font.height, font.bold};
  if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  // The default character set lets the system link a CJK face for the Chinese texts when the
  // named face has no such glyphs.
  HFONT made = CreateFontW(scale_(font.height), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, std::get<0>(key).c_str());
  if (!made) made = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  else fonts_.emplace(std::move(key), made);
  return made;
}

}  // namespace cz::ui::win32
