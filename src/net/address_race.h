// Connecting to a host with several addresses, as RFC 8305 does. The name's IPv6 (AAAA) and IPv4 (A)
// lookups run apart, and the race starts as soon as it has addresses: at once when the AAAA lookup
// answers first, up to 50 ms after the A lookup when that answers first (time for the AAAA lookup to
// catch up), and whatever a lookup brings later joins the race. The addresses are taken with their
// families alternating (IPv6 first, then IPv4, and so on), the first is tried, and each next one
// 250 ms after the one before if none has connected yet (at once when one fails); the earlier
// attempts stay open, the first to connect wins and the others are closed. So one address that
// silently drops the connection costs 250 ms rather than the whole connect bound, a run of dead
// addresses of one family does not hide the other family, and a resolver that never answers AAAA
// queries costs 50 ms rather than the request.
#pragma once

#include <cstddef>
#include <vector>

#include "net/deadline.h"

namespace cz::net {

inline constexpr Millis kNextAttemptDelay = 250;
// How long the attempts wait for the AAAA lookup once the A lookup has answered first.
inline constexpr Millis kResolutionDelay = 50;
// While a lookup is still out and attempts are open, the wait for the attempts is cut into steps
// this long, so that the lookup's addresses join the race soon after they come.
inline constexpr Millis kLookupCheckInterval = 50;

// What one lookup asks the resolver for: IPv4 addresses (A), IPv6 ones (AAAA), or a numeric address
// or a list known beforehand (Any).
enum class AddressQuery { A, AAAA, Any };

// One lookup's answer: the families of its addresses, in the resolver's order (they follow the
// addresses known before, and are known by their index in that whole list), or its failure.
struct LookupAnswer {
  AddressQuery query = AddressQuery::Any;
  int error = 0;  // a Windows Sockets number; 0 when it brought addresses
  std::vector<int> families;
};

// Where the race's addresses come from: a name's lookups, each answering when it does.
class AddressSource {
public:
  virtual ~AddressSource() = default;
  // The lookups that have answered since the last call, in the order they answered; never waits.
  virtual std::vector<LookupAnswer> answered() = 0;
  // Whether a lookup of this query (Any: of any query) is out and its answer not handed over yet.
  virtual bool pending(AddressQuery query) const = 0;
  // Waits up to `wait` ms for a lookup to answer (no longer once an answer is there to take).
  virtual void waitForAnswer(Millis wait) = 0;
};

// The platform's sockets, one connection attempt per address, each known by its address's index.
class ConnectAttempts {
public:
  virtual ~ConnectAttempts() = default;
  // Starts a non-blocking connect to the address; 0 when it is under way (or done), else the error
  // that ended it at once.
  virtual int start(std::size_t index) = 0;
  // Waits up to `wait` ms for any of the open attempts to finish, and returns those that have.
  virtual std::vector<std::size_t> finished(const std::vector<std::size_t>& open, Millis wait) = 0;
  // 0 when the finished attempt has connected, else its error.
  virtual int outcome(std::size_t index) = 0;
  // Closes the attempt.
  virtual void drop(std::size_t index) = 0;
  // The clock the stagger, the waits and the deadline are read on.
  virtual Millis now() { return monotonicMillis(); }
};

struct RaceResult {
  bool connected = false;
  std::size_t winner = 0;  // when connected: the address's index
  int lastError = 0;       // when not: the last attempt's error
};

// The order in which addresses of these families (in the resolver's order) are tried: one of each
// family in turn, the families in the order they first appear, each keeping the resolver's order
// within it; the rest of a family that has more comes last.
std::vector<std::size_t> attemptOrder(const std::vector<int>& families);

// Runs the attempts for the addresses as the source brings them; the winner stays open for the
// caller, and every other attempt is dropped. No attempt starts once the deadline has come.
// Throws SocketError: 10060 when the deadline comes with attempts open or addresses not yet tried;
// 11002 when it comes before any lookup has brought an address; the lookups' failure (the A
// lookup's, when both failed) when none brought any. When every address has failed, returns the
// last attempt's error, without waiting for an AAAA lookup still out once the A lookup has answered.
RaceResult raceAddresses(ConnectAttempts& attempts, AddressSource& source, Deadline deadline);

// The same over addresses all known beforehand, in the resolver's order.
RaceResult raceAddresses(ConnectAttempts& attempts, const std::vector<int>& families, Deadline deadline);

}  // namespace cz::net
