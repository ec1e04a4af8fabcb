#include "net/address_race.h"

#include <algorithm>

#include "net/socket_errors.h"

namespace cz::net {

std::vector<std::size_t> attemptOrder(const std::vector<int>& families) {
  // Each family's addresses, the families in the order they first appear.
  std::vector<std::vector<std::size_t>> byFamily;
  std::vector<int> seen;
  for (std::size_t i = 0; i < families.size(); ++i) {
    const auto at = std::find(seen.begin(), seen.end(), families[i]);
    if (at == seen.end()) {
      seen.push_back(families[i]);
      byFamily.push_back({i});
    } else {
      byFamily[static_cast<std::size_t>(at - seen.begin())].push_back(i);
    }
  }
  std::vector<std::size_t> order;
  for (std::size_t round = 0; order.size() < families.size(); ++round) {
    for (const std::vector<std::size_t>& family : byFamily) {
      if (round < family.size()) order.push_back(family[round]);
    }
  }
  return order;
}

RaceResult raceAddresses(ConnectAttempts& attempts, const std::vector<int>& families, Deadline deadline) {
  const std::vector<std::size_t> order = attemptOrder(families);
  const std::size_t count = order.size();
  RaceResult result;
  std::vector<std::size_t> open;
  const auto dropAll = [&] {
    for (std::size_t i : open) attempts.drop(i);
    open.clear();
  };
  std::size_t next = 0;
  Millis nextStart = 0;
  for (;;) {
    if (next < count && (open.empty() || attempts.now() >= nextStart)) {
      const std::size_t index = order[next++];
      const int error = attempts.start(index);
      if (error != 0) {
        attempts.drop(index);
        result.lastError = error;
        continue;  // the next address goes at once
      }
      open.push_back(index);
      nextStart = attempts.now() + kNextAttemptDelay;
    }
    if (open.empty()) return result;
    const Millis now = attempts.now();
    if (now >= deadline.moment()) {
      dropAll();
      throw timedOut();
    }
    Millis wait = deadline.moment() - now;
    if (next < count) wait = std::clamp<Millis>(nextStart - now, 0, wait);
    for (std::size_t index : attempts.finished(open, wait)) {
      open.erase(std::find(open.begin(), open.end(), index));
      const int error = attempts.outcome(index);
      if (error == 0) {
        dropAll();
        result.connected = true;
        result.winner = index;
        return result;
      }
      attempts.drop(index);
      result.lastError = error;
      nextStart = attempts.now();  // a failed attempt lets the next one go at once
    }
  }
}

}  // namespace cz::net
