// The application title every message box carries as its caption.
#pragma once

#include "base/text.h"

namespace cz {

// The program file's name without its folder and without everything from its first "." on, every
// character after the first one lower-cased.
Text applicationTitleFromPath(const Text& modulePath);

}  // namespace cz
