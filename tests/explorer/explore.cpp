/*
 * Plays one RapidCheck property per seed: it draws a day from genDay, plays it, and fails with the
 * broken rule, the trace and the day's text. exploreSeed calls RapidCheck's detail checkTestable
 * directly, with one success required, so each seed gives one day unless shrinking replays smaller
 * ones.
 */
#include "explore.h"

#include <sstream>

#include <rapidcheck.h>

#include "day_gen.h"
#include "world.h"

namespace cz::explorer {

SeedResult exploreSeed(std::uint64_t seed, bool shrink) {
  std::string lastDay;
  const auto property = [&lastDay] {
    const Day day = *genDay();
    const Outcome outcome = playDay(day);
    if (!outcome.broken.empty()) {
      lastDay = toText(day);
      RC_FAIL(outcome.broken + "\n-- the events before it --\n" + outcome.trace + "-- the day --\n" + toText(day));
    }
  };
  rc::detail::TestParams params;
  params.seed = seed;
  // One passing run ends the check, so one seed covers one day.
  params.maxSuccess = 1;
  params.disableShrinking = !shrink;
  rc::detail::TestMetadata metadata;
  metadata.id = "day";
  metadata.description = "a day";
  const rc::detail::TestResult result = rc::detail::checkTestable(property, metadata, params);
  SeedResult out;
  rc::detail::FailureResult failure;
  if (result.match(failure)) {
    out.failed = true;
    out.report = failure.description;
    // The description is the shrunk case's: its day follows its last marker.
    const std::string marker = "-- the day --\n";
    // The shrunk day is whatever follows the last marker. If there is no marker, shrunk stays
    // empty.
    const auto at = failure.description.rfind(marker);
    out.shrunk = at == std::string::npos ? "" : failure.description.substr(at + marker.size());
    std::ostringstream r;
    r << failure.reproduce;
    out.reproduce = r.str();
  }
  return out;
}

}  // namespace cz::explorer
