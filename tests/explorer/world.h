// The world a day is played in: the whole main window on the headless backend with a recording
// system, a scripted banner and an in-memory network whose peers the day scripts; every handler
// the window binds is wrapped so that the rules see each tick, click, pause, call and box.
#pragma once

#include <string>

#include "day.h"

namespace cz::explorer {

struct Outcome {
  std::string broken;  // the first broken rule, empty when the day kept them all
  std::string trace;   // the events played and what the window did, up to the failure
  long events = 0;
};

// Plays the day from the start of a fresh window to its closing.
Outcome playDay(const Day& day);

}  // namespace cz::explorer
