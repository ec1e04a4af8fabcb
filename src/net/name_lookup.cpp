#include "net/name_lookup.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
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
  // One per name: running, or finished and not yet taken.
  std::vector<std::shared_ptr<Lookup>> lookups;

  std::size_t running() const {
    return static_cast<std::size_t>(
        std::count_if(lookups.begin(), lookups.end(), [](const std::shared_ptr<Lookup>& l) { return !l->done; }));
  }
  // Forgets the finished results that nobody took in time.
  void dropStale() {
    const Millis now = monotonicMillis();
    lookups.erase(std::remove_if(lookups.begin(), lookups.end(),
                                 [&](const std::shared_ptr<Lookup>& l) {
                                   return l->done && now - l->finishedAt >= kAbandonedResultLife;
                                 }),
                  lookups.end());
  }
  void forget(const std::shared_ptr<Lookup>& lookup) {
    lookups.erase(std::remove(lookups.begin(), lookups.end(), lookup), lookups.end());
  }
};

NameLookup::NameLookup(Resolve resolve) : resolve_(resolve), state_(std::make_shared<State>()) {}

NameLookup::~NameLookup() = default;

bool NameLookup::busy() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->running() > 0;
}

std::vector<SocketAddress> NameLookup::addresses(const std::string& host, std::uint16_t port, Deadline deadline) {
  LookupResult numeric = resolve_(host, port, true);
  if (numeric.error == 0) return std::move(numeric.addresses);

  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->dropStale();
  const auto same = std::find_if(state_->lookups.begin(), state_->lookups.end(),
                                 [&](const std::shared_ptr<Lookup>& l) { return l->host == host && l->port == port; });
  std::shared_ptr<Lookup> mine;
  if (same != state_->lookups.end()) {
    mine = *same;
  } else {
    if (state_->running() >= kNamesInFlight) throw socketError(wsa::kTryAgain);
    mine = std::make_shared<Lookup>();
    mine->host = host;
    mine->port = port;
    try {
      state_->lookups.push_back(mine);
      std::thread([state = state_, lookup = mine, resolve = resolve_] {
        LookupResult result = resolve(lookup->host, lookup->port, false);
        std::lock_guard<std::mutex> done(state->mutex);
        lookup->result = std::move(result);
        lookup->done = true;
        lookup->finishedAt = monotonicMillis();
        state->finished.notify_all();
      }).detach();
    } catch (const std::exception&) {  // no thread, or no memory for the list
      state_->forget(mine);
      throw socketError(wsa::kNoBuffers);
    }
  }
  if (!state_->finished.wait_for(lock, std::chrono::milliseconds(deadline.remaining()), [&] { return mine->done; }))
    throw socketError(wsa::kTryAgain);
  // Taken: the next request for the name asks anew. Another request that waited for the same
  // lookup takes its own copy.
  state_->forget(mine);
  LookupResult result = mine->result;
  lock.unlock();
  if (result.error != 0) throw socketError(result.error);
  if (result.addresses.empty()) throw socketError(wsa::kHostNotFound);
  return std::move(result.addresses);
}

}  // namespace cz::net
