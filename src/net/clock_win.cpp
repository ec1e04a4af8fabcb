/*
 * Reports GetTickCount64, which counts milliseconds since the system started, as the monotonic
 * Millis reading.
 */
#include <windows.h>

#include "net/deadline.h"

namespace cz::net {

Millis monotonicMillis() { return static_cast<Millis>(GetTickCount64()); }

}  // namespace cz::net
