// Random days, generated and shrunk by RapidCheck. Compiled apart from the program's code page
// (RapidCheck's headers hold texts it cannot encode); the texts in it are ASCII, and those of the
// code page come from day.cpp.
#pragma once

#include <rapidcheck.h>

#include "day.h"

namespace cz::explorer {

// Days of random events, weighted towards the orders that matter: counts re-armed while a tick
// waits behind a held thread, boxes held open for minutes inside a firing's pause, targets a few
// seconds ahead.
rc::Gen<Day> genDay();

}  // namespace cz::explorer
