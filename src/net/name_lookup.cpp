#include "net/name_lookup.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "net/socket_errors.h"

namespace cz::net {
namespace {

struct Lookup {
  std::string host;  // lower case
  AddressQuery query = AddressQuery::Any;
  bool done = false;
  Millis finishedAt = 0;
  int waiting = 0;  // requests that wait for it and have not taken it yet
  LookupResult result;

  bool failed() const { return result.error != 0 || result.addresses.empty(); }
};

std::string lowered(const std::string& host) {
  std::string name = host;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

struct NameLookup::State {
  std::mutex mutex;
  std::condition_variable finished;
  // Running, or finished with addresses and not yet taken; a failure nobody waits for is not kept.
  std::vector<std::shared_ptr<Lookup>> lookups;

  // The names with a lookup running.
  std::size_t namesRunning() const {
    std::vector<const std::string*> names;
    for (const std::shared_ptr<Lookup>& l : lookups) {
      if (!l->done && std::none_of(names.begin(), names.end(), [&](const std::string* n) { return *n == l->host; }))
        names.push_back(&l->host);
    }
    return names.size();
  }
  // Forgets the finished results that nobody took in time.
  void dropStale() {
    const Millis now = monotonicMillis();
    std::erase_if(lookups, [&](const std::shared_ptr<Lookup>& l) { return l->done && now - l->finishedAt >= kKeptResultLife; });
  }
  void forget(const std::shared_ptr<Lookup>& lookup) { std::erase(lookups, lookup); }
};

struct NameLookup::Answers::Slot {
  std::shared_ptr<Lookup> lookup;
  bool taken = false;
};

SocketAddress withPort(SocketAddress address, std::uint16_t port) {
  if (address.bytes.size() >= 4) {
    address.bytes[2] = static_cast<char>(port >> 8);
    address.bytes[3] = static_cast<char>(port & 0xff);
  }
  return address;
}

NameLookup::Answers::Answers(std::shared_ptr<State> state, std::uint16_t port) : state_(std::move(state)), port_(port) {}

NameLookup::Answers::~Answers() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  for (Slot& slot : slots_) {
    if (slot.taken || slot.lookup->waiting == 0) continue;
    // Given up: a failure that came meanwhile, or comes later, is not kept for the next request.
    if (--slot.lookup->waiting == 0 && slot.lookup->done && slot.lookup->failed()) state_->forget(slot.lookup);
  }
}

std::vector<LookupAnswer> NameLookup::Answers::answered() {
  std::vector<std::pair<AddressQuery, LookupResult>> results;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (Slot& slot : slots_) {
      if (slot.taken || !slot.lookup->done) continue;
      slot.taken = true;
      --slot.lookup->waiting;
      // Taken: the next request for the name asks anew. Other requests waiting for the same lookup
      // take their own copies.
      state_->forget(slot.lookup);
      results.emplace_back(slot.lookup->query, slot.lookup->result);
    }
  }
  std::vector<LookupAnswer> answers;
  for (auto& [query, result] : results) {
    LookupAnswer answer{query, result.error, {}};
    if (answer.error == 0 && result.addresses.empty()) answer.error = wsa::kHostNotFound;
    if (answer.error == 0) {
      for (SocketAddress& a : result.addresses) {
        answer.families.push_back(a.family);
        addresses_.push_back(withPort(std::move(a), port_));
      }
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

bool NameLookup::Answers::pending(AddressQuery query) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& slot) {
    return !slot.taken && (query == AddressQuery::Any || slot.lookup->query == query);
  });
}

void NameLookup::Answers::waitForAnswer(Millis wait) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->finished.wait_for(lock, std::chrono::milliseconds(std::max<Millis>(wait, 0)), [&] {
    return std::any_of(slots_.begin(), slots_.end(), [](const Slot& slot) { return !slot.taken && slot.lookup->done; });
  });
}

NameLookup::NameLookup(Resolve resolve, HasIpv6 hasIpv6)
    : resolve_(resolve), hasIpv6_(hasIpv6), state_(std::make_shared<State>()) {}

NameLookup::~NameLookup() = default;

bool NameLookup::busy() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return std::any_of(state_->lookups.begin(), state_->lookups.end(),
                     [](const std::shared_ptr<Lookup>& l) { return !l->done; });
}

std::unique_ptr<NameLookup::Answers> NameLookup::lookUp(const std::string& host, std::uint16_t port) {
  std::unique_ptr<Answers> answers;
  std::shared_ptr<Lookup> numeric;
  std::vector<AddressQuery> queries;
  std::string name;
  try {
    answers = std::make_unique<Answers>(state_, port);
    LookupResult result = resolve_(host, AddressQuery::Any);
    if (result.error == 0 && !result.addresses.empty()) {
      numeric = std::make_shared<Lookup>();
      numeric->query = AddressQuery::Any;
      numeric->done = true;
      numeric->waiting = 1;
      numeric->result = std::move(result);
      answers->slots_.push_back({numeric, false});
      return answers;
    }
    name = lowered(host);
    // Like AI_ADDRCONFIG: no AAAA query where no IPv6 address could reach its answer.
    if (hasIpv6_()) queries.push_back(AddressQuery::AAAA);
    queries.push_back(AddressQuery::A);
    answers->slots_.reserve(queries.size());
  } catch (const std::bad_alloc&) {
    throw socketError(wsa::kNoBuffers);
  }

  bool noThread = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->dropStale();
    bool inFlight = std::any_of(state_->lookups.begin(), state_->lookups.end(),
                                [&](const std::shared_ptr<Lookup>& l) { return l->host == name && !l->done; });
    for (AddressQuery query : queries) {
      const auto same = std::find_if(state_->lookups.begin(), state_->lookups.end(),
                                     [&](const std::shared_ptr<Lookup>& l) { return l->host == name && l->query == query; });
      if (same != state_->lookups.end()) {
        ++(*same)->waiting;
        answers->slots_.push_back({*same, false});
        continue;
      }
      // A new name's lookups wait for a place; a name in flight already has one.
      if (!inFlight && state_->namesRunning() >= kNamesInFlight) continue;
      std::shared_ptr<Lookup> mine;
      try {
        mine = std::make_shared<Lookup>();
        mine->host = name;
        mine->query = query;
        mine->waiting = 1;
        state_->lookups.push_back(mine);
        std::thread([state = state_, lookup = mine, resolve = resolve_] {
          LookupResult result;
          try {
            result = resolve(lookup->host, lookup->query);
          } catch (...) {
            // No memory on this thread (or any other failure of the resolver's) fails this lookup alone.
            result = LookupResult{};
            result.error = wsa::kNoBuffers;
          }
          std::lock_guard<std::mutex> done(state->mutex);
          lookup->result = std::move(result);
          lookup->done = true;
          lookup->finishedAt = monotonicMillis();
          // A failure that nobody waits for any more is not kept for the next request.
          if (lookup->waiting == 0 && lookup->failed()) state->forget(lookup);
          state->finished.notify_all();
        }).detach();
      } catch (const std::exception&) {  // no thread, or no memory for the list
        if (mine) state_->forget(mine);
        noThread = true;
        break;
      }
      answers->slots_.push_back({mine, false});
      inFlight = true;
    }
  }
  // Thrown with the lock released: the answers' destructor gives up what they joined.
  if (noThread) throw socketError(wsa::kNoBuffers);
  if (answers->slots_.empty()) throw socketError(wsa::kTryAgain);
  return answers;
}

}  // namespace cz::net
