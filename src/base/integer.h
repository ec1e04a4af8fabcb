// Text to signed 32-bit integer, as the numeric fields are read.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace cz {

// Optional leading blanks, one sign, then decimal digits or a hexadecimal number introduced by "$",
// "x" or "0x" (either case of x), within the signed 32-bit range; nothing may follow. Anything else
// throws ConvertError("'<text>' is not a valid integer value").
std::int32_t parseInt32(const Text& text);

}  // namespace cz
