// The name lookup inside the request's bounds. The system's resolver call blocks for as long as the
// resolver likes (a resolver that never answers holds it for its whole retry time), so it runs on a
// thread of its own, which the request leaves behind when its deadline comes. At most one lookup runs
// per name, and at most kNamesInFlight names at once: a request for a name whose lookup still runs
// waits for it within its own bound and takes its result; a request for a new name while that many
// run fails at once. So a dead resolver cannot pile up threads, and one name that hangs does not
// hold a request for another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/deadline.h"

namespace cz::net {

// One address of a host, as the socket calls take it.
struct SocketAddress {
  int family = 0;
  std::string bytes;  // the sockaddr, port included
};

struct LookupResult {
  int error = 0;  // a Windows Sockets number; 0 when the name resolved
  std::vector<SocketAddress> addresses;
};

// How many names may be looked up at once, each on its thread.
inline constexpr std::size_t kNamesInFlight = 4;

class NameLookup {
public:
  // The system's blocking lookup; with `numericOnly` it only reads a numeric address and never waits.
  using Resolve = LookupResult (*)(const std::string& host, std::uint16_t port, bool numericOnly);

  explicit NameLookup(Resolve resolve);
  ~NameLookup();
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  // The host's addresses in the resolver's order. Throws SocketError: the lookup's own failure, or
  // 11002 ("Host not found, try again later.") when it has not answered by the deadline or when
  // kNamesInFlight other names are being looked up.
  std::vector<SocketAddress> addresses(const std::string& host, std::uint16_t port, Deadline deadline);

  // Whether any lookup is running on its thread, abandoned or not.
  bool busy() const;

private:
  struct State;
  Resolve resolve_;
  std::shared_ptr<State> state_;  // shared with the lookups' threads, which may outlive this object
};

}  // namespace cz::net
