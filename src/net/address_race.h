// Connecting to a host with several addresses, as RFC 8305 does: the addresses are taken with their
// families alternating (the family of the resolver's first address, then the other, and so on), the
// first is tried, and each next one 250 ms after the one before if none has connected yet (at once
// when one fails); the earlier attempts stay open, the first to connect wins and the others are
// closed. So one address that silently drops the connection costs 250 ms rather than the whole
// connect bound, and a run of dead addresses of one family does not hide the other family.
#pragma once

#include <cstddef>
#include <vector>

#include "net/deadline.h"

namespace cz::net {

inline constexpr Millis kNextAttemptDelay = 250;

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
  // The clock the stagger and the deadline are read on.
  virtual Millis now() { return monotonicMillis(); }
};

struct RaceResult {
  bool connected = false;
  std::size_t winner = 0;  // when connected: the address's index in the resolver's order
  int lastError = 0;       // when not: the last attempt's error, 0 when there was no address
};

// The order in which addresses of these families (in the resolver's order) are tried: one of each
// family in turn, the families in the order they first appear, each keeping the resolver's order
// within it; the rest of a family that has more comes last.
std::vector<std::size_t> attemptOrder(const std::vector<int>& families);

// Runs the attempts for the addresses of these families, in attemptOrder; the winner stays open for
// the caller, and every other attempt is dropped. Throws SocketError 10060 when the deadline comes
// with attempts still open.
RaceResult raceAddresses(ConnectAttempts& attempts, const std::vector<int>& families, Deadline deadline);

}  // namespace cz::net
