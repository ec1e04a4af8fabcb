// Exploring days from seeds: one day per 64-bit seed, generated, played and checked; a failing day
// is shrunk by RapidCheck and reported with its seed, the broken rule, the events before it and the
// shrunk day as a regression case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cz::explorer {

struct SeedResult {
  bool failed = false;
  std::string report;    // the broken rule, the events before it, the day
  std::string shrunk;    // the shrunk day, as text
  std::string reproduce; // RapidCheck's reproduce string
};

// The day of one seed; shrink: whether a failing day is shrunk.
SeedResult exploreSeed(std::uint64_t seed, bool shrink = true);

}  // namespace cz::explorer
