#include "net/address_race.h"

#include <algorithm>
#include <utility>

#include "net/socket_errors.h"

namespace cz::net {
namespace {

// A list of addresses known beforehand: one answer, there from the start.
class KnownAddresses : public AddressSource {
public:
  explicit KnownAddresses(const std::vector<int>& families) : families_(families) {}
  std::vector<LookupAnswer> answered() override {
    if (std::exchange(taken_, true)) return {};
    return {LookupAnswer{AddressQuery::Any, 0, families_}};
  }
  bool pending(AddressQuery) const override { return false; }
  void waitForAnswer(Millis) override {}

private:
  const std::vector<int>& families_;
  bool taken_ = false;
};

// The addresses not tried yet, put in attempt order with the family `lead` (when it has any) first.
void reorder(std::vector<std::size_t>& queue, const std::vector<int>& families, int lead) {
  std::sort(queue.begin(), queue.end());
  const auto first = std::find_if(queue.begin(), queue.end(), [&](std::size_t i) { return families[i] == lead; });
  if (first != queue.end()) std::rotate(queue.begin(), first, first + 1);
  std::vector<int> queued;
  for (std::size_t i : queue) queued.push_back(families[i]);
  std::vector<std::size_t> ordered;
  for (std::size_t k : attemptOrder(queued)) ordered.push_back(queue[k]);
  queue = std::move(ordered);
}

}  // namespace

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

RaceResult raceAddresses(ConnectAttempts& attempts, AddressSource& source, Deadline deadline) {
  RaceResult result;
  std::vector<int> families;       // of every address known, by index
  std::vector<std::size_t> queue;  // the addresses not tried yet, in the order they go
  std::vector<std::size_t> open;
  const auto dropAll = [&] {
    for (std::size_t i : open) attempts.drop(i);
    open.clear();
  };
  bool started = false;
  int lastFamily = 0;   // of the latest attempt
  int ipv6Family = -1;  // of the AAAA lookup's addresses, once it has brought some
  int lookupError = 0;
  bool holding = false;  // the A lookup answered first: the attempts wait a little for the AAAA one
  Millis holdUntil = 0;
  Millis nextStart = 0;
  for (;;) {
    for (LookupAnswer& answer : source.answered()) {
      if (answer.query == AddressQuery::AAAA) holding = false;
      if (answer.error != 0 || answer.families.empty()) {
        if (lookupError == 0 || answer.query != AddressQuery::AAAA) {
          lookupError = answer.error != 0 ? answer.error : wsa::kHostNotFound;
        }
        continue;
      }
      if (answer.query == AddressQuery::AAAA) ipv6Family = answer.families.front();
      if (answer.query == AddressQuery::A && !started && source.pending(AddressQuery::AAAA)) {
        holding = true;
        holdUntil = attempts.now() + kResolutionDelay;
      }
      for (int family : answer.families) {
        queue.push_back(families.size());
        families.push_back(family);
      }
      // The families keep alternating from the latest attempt; before the first, IPv6 leads.
      int lead = families[queue.front()];
      if (started) {
        const auto other = std::find_if(queue.begin(), queue.end(), [&](std::size_t i) { return families[i] != lastFamily; });
        if (other != queue.end()) lead = families[*other];
      } else if (ipv6Family != -1) {
        lead = ipv6Family;
      }
      reorder(queue, families, lead);
    }

    const Millis now = attempts.now();
    const bool held = holding && now < holdUntil;
    if (!queue.empty() && !held && (open.empty() || now >= nextStart)) {
      // No attempt starts once the deadline has come.
      if (now >= deadline.moment()) {
        dropAll();
        throw timedOut();
      }
      const std::size_t index = queue.front();
      queue.erase(queue.begin());
      started = true;
      lastFamily = families[index];
      const int error = attempts.start(index);
      if (error != 0) {
        attempts.drop(index);
        result.lastError = error;
        continue;  // the next address goes at once
      }
      open.push_back(index);
      nextStart = attempts.now() + kNextAttemptDelay;
      continue;
    }

    if (open.empty()) {
      if (queue.empty()) {
        // Every address known has failed, or none is known yet.
        if (!source.pending(AddressQuery::Any)) {
          if (families.empty()) throw socketError(lookupError != 0 ? lookupError : wsa::kHostNotFound);
          return result;
        }
        // An AAAA lookup still out once the A lookup has answered is not waited for any longer.
        if (!families.empty() && !source.pending(AddressQuery::A)) return result;
      }
      if (now >= deadline.moment()) {
        if (!queue.empty()) throw timedOut();
        if (families.empty()) throw socketError(wsa::kTryAgain);
        return result;
      }
      Millis wait = deadline.moment() - now;
      if (held) wait = std::min(wait, holdUntil - now);
      source.waitForAnswer(wait);
      continue;
    }

    if (now >= deadline.moment()) {
      dropAll();
      throw timedOut();
    }
    Millis wait = deadline.moment() - now;
    if (!queue.empty()) wait = std::clamp<Millis>(nextStart - now, 0, wait);
    if (source.pending(AddressQuery::Any)) wait = std::min(wait, kLookupCheckInterval);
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

RaceResult raceAddresses(ConnectAttempts& attempts, const std::vector<int>& families, Deadline deadline) {
  KnownAddresses source(families);
  return raceAddresses(attempts, source, deadline);
}

}  // namespace cz::net
