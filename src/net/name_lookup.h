// The name lookups inside the request's bounds. The system's resolver call blocks for as long as the
// resolver likes (a resolver that never answers holds it for its whole retry time), so each lookup
// runs on a thread of its own, which the request leaves behind when its deadline comes. A name's
// IPv6 (AAAA) and IPv4 (A) addresses are asked for apart (RFC 8305), so a resolver that drops one
// kind of query holds only that lookup; the AAAA one is not made where the machine has no IPv6
// address but loopback and link-local ones. Lookups go by the name in lower case, without the port,
// which is put on the addresses afterwards. At most one lookup runs per name and query, and at most
// kNamesInFlight names are looked up at once: a request for a name whose lookup still runs waits for
// it within its own bound and takes its result; a request for a new name while that many run fails
// at once. So a dead resolver cannot pile up threads, and one name that hangs does not hold a
// request for another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/address_race.h"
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

// How many names may be looked up at once, each with at most one lookup per query on its thread.
inline constexpr std::size_t kNamesInFlight = 4;
// How long a successful lookup whose requests had all given up stays good for the next request.
inline constexpr Millis kKeptResultLife = 60'000;

// `address` with its port set: sockaddr_in and sockaddr_in6 both hold it in bytes 2 and 3, in
// network order, on every system the program is built for (checked where the sockets are made).
SocketAddress withPort(SocketAddress address, std::uint16_t port);

class NameLookup {
public:
  struct State;

  // The system's blocking lookup of a host's addresses (port 0): IPv4 ones for AddressQuery::A,
  // IPv6 ones for AAAA. For Any it only reads a numeric address, of either family, and never waits.
  using Resolve = LookupResult (*)(const std::string& host, AddressQuery query);
  // Whether the machine has an IPv6 address other than loopback and link-local ones.
  using HasIpv6 = bool (*)();

  NameLookup(Resolve resolve, HasIpv6 hasIpv6);
  ~NameLookup();
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  // One request's view of its host's lookups: their answers as they come, the addresses with the
  // request's port. Gone with the request, which thereby gives up the lookups it has not taken.
  class Answers : public AddressSource {
  public:
    Answers(std::shared_ptr<State> state, std::uint16_t port);
    ~Answers() override;
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    std::vector<LookupAnswer> answered() override;
    bool pending(AddressQuery query) const override;
    void waitForAnswer(Millis wait) override;
    // Every address answered() has handed over, in that order: an answer's families index into it.
    const std::vector<SocketAddress>& addresses() const { return addresses_; }

  private:
    friend class NameLookup;
    struct Slot;
    std::shared_ptr<State> state_;
    std::uint16_t port_;
    std::vector<Slot> slots_;
    std::vector<SocketAddress> addresses_;
  };

  // Starts the host's lookups, or joins those that run for it, or takes a result left by a request
  // that gave up: for a numeric address, its one answer at once. Throws SocketError 11002 ("Host not
  // found, try again later.") when kNamesInFlight other names are being looked up, and 10055 when no
  // thread or memory is to be had for a lookup.
  std::unique_ptr<Answers> lookUp(const std::string& host, std::uint16_t port);

  // Whether any lookup is running on its thread, abandoned or not.
  bool busy() const;

private:
  Resolve resolve_;
  HasIpv6 hasIpv6_;
  std::shared_ptr<State> state_;  // shared with the lookups' threads, which may outlive this object
};

}  // namespace cz::net
