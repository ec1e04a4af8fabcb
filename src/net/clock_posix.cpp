/*
 * Reads CLOCK_MONOTONIC and turns its seconds and nanoseconds into whole milliseconds, dropping
 * any sub-millisecond remainder.
 */
#include <time.h>

#include "net/deadline.h"

namespace cz::net {

Millis monotonicMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<Millis>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace cz::net
