#include "net/name_lookup.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "net/socket_errors.h"

namespace cz::net {
namespace {

// How long a finished lookup that its request had abandoned stays good for the next request.
constexpr Millis kAbandonedResultLife = 60'000;

struct Lookup {
  std::string host;
  std::uint16_t port = 0;
  bool done = false;
  Millis finishedAt = 0;
  LookupResult result;
};

}  // namespace

struct NameLookup::State {
  std::mutex mutex;
  std::condition_variable finished;
  std::shared_ptr<Lookup> current;  // running, or finished and not yet taken
};

NameLookup::NameLookup(Resolve resolve) : resolve_(resolve), state_(std::make_shared<State>()) {}

NameLookup::~NameLookup() = default;

bool NameLookup::busy() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->current != nullptr && !state_->current->done;
}

std::vector<SocketAddress> NameLookup::addresses(const std::string& host, std::uint16_t port, Deadline deadline) {
  LookupResult numeric = resolve_(host, port, true);
  if (numeric.error == 0) return std::move(numeric.addresses);

  std::unique_lock<std::mutex> lock(state_->mutex);
  // Waits for the lookup to finish; false when the deadline came first.
  const auto finishedInTime = [&](const std::shared_ptr<Lookup>& lookup) {
    return state_->finished.wait_for(lock, std::chrono::milliseconds(deadline.remaining()),
                                     [&] { return lookup->done; });
  };
  std::shared_ptr<Lookup> mine;
  for (;;) {
    std::shared_ptr<Lookup>& current = state_->current;
    const bool fresh = current && (!current->done || monotonicMillis() - current->finishedAt < kAbandonedResultLife);
    if (fresh && current->host == host && current->port == port) {
      mine = current;
      break;
    }
    if (current && !current->done) {
      // Another name's lookup, left behind by an earlier request: it goes first.
      if (!finishedInTime(std::shared_ptr<Lookup>(current))) throw socketError(wsa::kTryAgain);
      continue;
    }
    current = std::make_shared<Lookup>();
    current->host = host;
    current->port = port;
    try {
      std::thread([state = state_, lookup = current, resolve = resolve_] {
        LookupResult result = resolve(lookup->host, lookup->port, false);
        std::lock_guard<std::mutex> done(state->mutex);
        lookup->result = std::move(result);
        lookup->done = true;
        lookup->finishedAt = monotonicMillis();
        state->finished.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      current.reset();
      throw socketError(wsa::kNoBuffers);
    }
    mine = current;
    break;
  }
  if (!finishedInTime(mine)) throw socketError(wsa::kTryAgain);
  LookupResult result = std::move(mine->result);
  if (state_->current == mine) state_->current.reset();
  if (result.error != 0) throw socketError(result.error);
  if (result.addresses.empty()) throw socketError(wsa::kHostNotFound);
  return std::move(result.addresses);
}

}  // namespace cz::net
