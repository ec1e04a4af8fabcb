// Time bounds for network waits. They run on a monotonic clock: this program sets the wall clock
// itself, and a wait measured on it would stretch or vanish when the clock jumps.
#pragma once

#include <algorithm>
#include <cstdint>

namespace cz::net {

using Millis = std::int64_t;

// Milliseconds since some fixed moment; never goes back.
Millis monotonicMillis();

class Deadline {
public:
  static Deadline in(Millis duration) { return Deadline(monotonicMillis() + std::max<Millis>(duration, 0)); }
  static Deadline at(Millis moment) { return Deadline(moment); }

  Millis moment() const { return moment_; }
  Millis remaining() const { return std::max<Millis>(moment_ - monotonicMillis(), 0); }
  bool passed() const { return remaining() == 0; }
  Deadline earlier(Deadline other) const { return Deadline(std::min(moment_, other.moment_)); }

private:
  explicit Deadline(Millis moment) : moment_(moment) {}
  Millis moment_;
};

}  // namespace cz::net
