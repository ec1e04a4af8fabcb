// The explorer on its own:
//   explorer --minutes M [--from SEED]   explores new seeds for M minutes (or until a day fails)
//   explorer --seed S                    replays the day of seed S, shrinking it if it fails
//   explorer --seeds FIRST COUNT         the days of COUNT seeds from FIRST
//   explorer --day FILE                  plays a day written as text (a shrunk day, say)
// It prints days per second and how often each rule was looked at; a failing day prints its seed,
// the broken rule with the events before it, and the shrunk day as a regression case.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "day.h"
#include "explore.h"
#include "rules.h"
#include "world.h"

using namespace cz::explorer;

namespace {

void printCounts() {
  std::cout << "rules checked (times looked at):\n";
  for (const auto& [rule, n] : Rules::counts()) std::cout << "  " << rule << " " << n << "\n";
}

int failed(std::uint64_t seed, const SeedResult& r, long days) {
  std::cout << "\nthe day of seed " << seed << " (day " << days << " of this run) broke a rule; shrunk:\n"
            << r.report << "\nreplay: scripts/explore --seed " << seed << "\n"
            << "as a regression case (tests/explorer/regression_days.h):\n  {\"seed " << seed << "\", R\"(\n"
            << r.shrunk << ")\"},\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "--minutes";
  const auto started = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };

  if (mode == "--day" && argc > 2) {
    std::ifstream in(argv[2]);
    std::stringstream text;
    text << in.rdbuf();
    const Outcome o = playDay(dayFromText(text.str()));
    if (o.broken.empty()) {
      std::cout << "the day kept every rule\n";
      return 0;
    }
    std::cout << o.broken << "\n" << o.trace;
    return 1;
  }
  if (mode == "--seed" && argc > 2) {
    const std::uint64_t seed = std::stoull(argv[2]);
    const SeedResult r = exploreSeed(seed);
    if (r.failed) return failed(seed, r, 1);
    std::cout << "the day of seed " << seed << " kept every rule\n";
    return 0;
  }
  std::uint64_t first = 1;
  long count = -1;
  double minutes = 1;
  if (mode == "--seeds" && argc > 3) {
    first = std::stoull(argv[2]);
    count = std::stol(argv[3]);
  } else if (mode == "--minutes") {
    if (argc > 2) minutes = std::stod(argv[2]);
    first = std::random_device{}();
    first = first << 32 | std::random_device{}();
    if (argc > 4 && std::string(argv[3]) == "--from") first = std::stoull(argv[4]);
  } else {
    std::cerr << "usage: explorer --minutes M [--from SEED] | --seed S | --seeds FIRST COUNT | --day FILE\n";
    return 2;
  }
  std::cout << "exploring from seed " << first << std::endl;
  long days = 0;
  double lastReport = 0;
  for (std::uint64_t seed = first;; ++seed) {
    if (count >= 0 ? days >= count : seconds() >= minutes * 60) break;
    const SeedResult r = exploreSeed(seed);
    ++days;
    if (r.failed) {
      std::cout << days << " days in " << seconds() << " s\n";
      return failed(seed, r, days);
    }
    if (seconds() - lastReport >= 60) {
      lastReport = seconds();
      std::cout << days << " days, " << days / seconds() << " days/s" << std::endl;
    }
  }
  std::cout << days << " days kept every rule in " << seconds() << " s: " << days / seconds() << " days/s\n";
  printCounts();
  return 0;
}
