// The host has no regional settings to follow: the program's home locale stands in, and tests set
// whatever they need.
#include "base/locale_formats_platform.h"

namespace cz::detail {

LocaleFormats initialLocaleFormats() { return chineseSimplifiedFormats(); }

std::optional<LocaleFormats> reloadedLocaleFormats() { return std::nullopt; }

}  // namespace cz::detail
