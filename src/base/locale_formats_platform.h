// What each platform's locale_formats file supplies to the shared current-formats holder.
#pragma once

#include <optional>

#include "base/locale_formats.h"

namespace cz::detail {

// The formats the program starts with.
LocaleFormats initialLocaleFormats();
// The formats a reload finds, or nothing where there is nothing to read again.
std::optional<LocaleFormats> reloadedLocaleFormats();

}  // namespace cz::detail
