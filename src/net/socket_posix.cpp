// The system connector on the host: non-blocking POSIX sockets, each wait a poll() until the
// deadline, so no call can block past it. Only the name lookup, which has no non-blocking form,
// runs on a thread of its own (name_lookup.h).
#include "net/socket_posix.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/address_race.h"
#include "net/name_lookup.h"
#include "net/socket_errors.h"
#include "net/stream.h"

namespace cz::net {
namespace {

struct ErrnoEntry {
  int err;
  int code;
};

// Several errno values share one number: EPERM reads as EACCES, EPIPE as a reset, and ENOMEM as no
// buffers. Where EAGAIN equals EWOULDBLOCK, both rows give the same 10035, so the first match is
// right either way.
constexpr ErrnoEntry kErrnoCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},          {EPERM, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},          {EMFILE, 10024},          {ENFILE, 10024},
    {EWOULDBLOCK, 10035},  {EAGAIN, 10035},          {EINPROGRESS, 10036},     {EALREADY, 10037},
    {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},     {ENETUNREACH, 10051},     {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},   {EPIPE, 10054},           {ENOBUFS, 10055},         {ENOMEM, 10055},
    {EISCONN, 10056},      {ENOTCONN, 10057},        {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},
};

// Owns one descriptor, with -1 meaning none. release hands the descriptor on without closing it,
// and reset and the destructor close it at most once.
class Socket {
public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { reset(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

// Returns once the socket is ready for `events` (or has an error for the next call to report).
void waitFor(int fd, short events, Deadline deadline) {
  // EINTR and a poll that times out both loop back, so remaining() is read afresh each time. The
  // wait is clipped to INT_MAX milliseconds because poll takes an int.
  for (;;) {
    const Millis left = deadline.remaining();
    if (left == 0) throw timedOut();
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<Millis>(left, INT_MAX)));
    if (ready > 0) return;
    if (ready < 0 && errno != EINTR) throw errnoError(errno);
  }
}

class PosixStream : public Stream {
public:
  explicit PosixStream(int fd) : socket_(fd) {}

  void write(std::string_view bytes, Deadline deadline) override {
    while (!bytes.empty()) {
      // After close() the descriptor is -1, so a further call reports 10038 instead of using a
      // stale number.
      if (socket_.fd() < 0) throw socketError(10038);
      // MSG_NOSIGNAL: a peer that has gone away is an error to report, not a SIGPIPE that ends the program.
      const ssize_t sent = ::send(socket_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      // A partial send drops only the bytes that went out, and the loop sends the rest.
      if (sent >= 0) {
        bytes.remove_prefix(static_cast<std::size_t>(sent));
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        waitFor(socket_.fd(), POLLOUT, deadline);
      } else if (errno != EINTR) {
        throw errnoError(errno);
      }
    }
  }

  std::size_t read(char* buffer, std::size_t size, Deadline deadline) override {
    for (;;) {
      if (socket_.fd() < 0) throw socketError(10038);
      const ssize_t got = ::recv(socket_.fd(), buffer, size, 0);
      // A return of 0 is the peer's orderly close, which is passed up as Stream::read's 0.
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        waitFor(socket_.fd(), POLLIN, deadline);
      } else if (errno != EINTR) {
        throw errnoError(errno);
      }
    }
  }

  bool readableNow() override {
    if (socket_.fd() < 0) return false;
    pollfd p{socket_.fd(), POLLIN, 0};
    // Any revents counts, including POLLHUP and POLLERR, so a closed or failed connection reads as
    // readable. A poll error gives -1, which reads as not readable.
    return ::poll(&p, 1, 0) > 0;
  }

  void close() noexcept override { socket_.reset(); }

private:
  Socket socket_;
};

// Resolves on the lookup's thread (name_lookup.h).
LookupResult lookUp(const std::string& host, AddressQuery query) {
  addrinfo hints{};
  // A maps to IPv4 only, AAAA to IPv6 only, and Any to either family. Together with
  // AI_NUMERICHOST, Any accepts only a literal address and never asks a name server.
  hints.ai_family = query == AddressQuery::A ? AF_INET : query == AddressQuery::AAAA ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // No AI_ADDRCONFIG: it hides 127.0.0.1 and ::1 on a machine with no other address. Whether the
  // AAAA lookup is made at all is hasIpv6's affair.
  hints.ai_flags = query == AddressQuery::Any ? AI_NUMERICHOST : 0;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  LookupResult result;
  if (rc != 0) {
    // getaddrinfo's own code, not errno, says what failed; errno matters only for EAI_SYSTEM.
    result.error = winsockFromAddrInfo(rc, errno);
    return result;
  }
  try {
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
      // Each address is copied as raw sockaddr bytes. With no service given, their port is 0 until
      // withPort writes one.
      result.addresses.push_back({a->ai_family, std::string(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen)});
    }
  } catch (...) {
    ::freeaddrinfo(found);
    // push_back can throw, so the list is freed before the exception goes on.
    throw;
  }
  ::freeaddrinfo(found);
  return result;
}

// Whether an IPv6 address other than loopback and link-local ones is configured: what AI_ADDRCONFIG
// asks, but glibc's counts link-local addresses, which every interface with IPv6 has.
bool hasIpv6() {
  ifaddrs* list = nullptr;
  // When the interfaces cannot be listed, the answer is true so the AAAA lookup is not skipped.
  if (::getifaddrs(&list) != 0) return true;  // not known: the AAAA lookup is made
  bool found = false;
  for (const ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET6) continue;
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr;
    found = !IN6_IS_ADDR_LOOPBACK(&a) && !IN6_IS_ADDR_LINKLOCAL(&a);
  }
  ::freeifaddrs(list);
  return found;
}

// withPort (name_lookup.h) writes the port where both address structures hold it.
static_assert(offsetof(sockaddr_in, sin_port) == 2 && offsetof(sockaddr_in6, sin6_port) == 2);

// Keeps one socket per address index, with -1 for none. It holds a reference to the answers'
// address vector, which must outlive it.
class PosixAttempts : public ConnectAttempts {
public:
  // The addresses may grow while the attempts run, as the lookups answer.
  explicit PosixAttempts(const std::vector<SocketAddress>& addresses) : addresses_(addresses) {}
  ~PosixAttempts() override {
    // Closes every socket still held; a released winner is -1 here and stays open.
    for (std::size_t i = 0; i < sockets_.size(); ++i) drop(i);
  }

  int start(std::size_t index) override {
    const SocketAddress& address = addresses_[index];
    // Gaps left by skipped indices are filled with -1, so drop and the destructor pass over them.
    // If socket() fails, the slot stays -1.
    if (index >= sockets_.size()) sockets_.resize(index + 1, -1);
    const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Returns the raw errno, not a Windows Sockets number.
    if (fd < 0) return errno;
    sockets_[index] = fd;
    // EINPROGRESS means the connect is under way; outcome reads its result later. An immediate
    // success also returns 0.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(address.bytes.data()),
                  static_cast<socklen_t>(address.bytes.size())) != 0 &&
        errno != EINPROGRESS) {
      return errno;
    }
    return 0;
  }

  // Returns the indices in `open` whose sockets became writable or reported an error within `wait`
  // milliseconds, in the order of `open`. A timeout or an EINTR returns an empty list.
  std::vector<std::size_t> finished(const std::vector<std::size_t>& open, Millis wait) override {
    std::vector<pollfd> polled;
    for (std::size_t i : open) polled.push_back({sockets_[i], POLLOUT, 0});
    const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(std::min<Millis>(wait, INT_MAX)));
    if (ready < 0 && errno != EINTR) throw errnoError(errno);
    std::vector<std::size_t> done;
    for (std::size_t k = 0; k < open.size() && ready > 0; ++k) {
      if (polled[k].revents != 0) done.push_back(open[k]);
    }
    return done;
  }

  int outcome(std::size_t index) override {
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR is 0 for a connected socket, otherwise the errno the connect failed with.
    if (::getsockopt(sockets_[index], SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    return err;
  }

  void drop(std::size_t index) override {
    if (sockets_[index] >= 0) ::close(sockets_[index]);
    sockets_[index] = -1;
  }

  int release(std::size_t index) { return std::exchange(sockets_[index], -1); }

private:
  const std::vector<SocketAddress>& addresses_;
  std::vector<int> sockets_;
};

class PosixConnector : public Connector {
public:
  std::unique_ptr<Stream> connect(const std::string& host, std::uint16_t port, Deadline deadline) override {
    // `answers` is declared before `attempts`, so it is destroyed after them, and the reference
    // attempts hold stays valid through their destructor.
    const std::unique_ptr<NameLookup::Answers> answers = lookup_.lookUp(host, port);
    PosixAttempts attempts(answers->addresses());
    const RaceResult race = raceAddresses(attempts, *answers, deadline);
    // The winner's descriptor moves to the stream; the attempts' destructor closes the losers.
    if (race.connected) return std::make_unique<PosixStream>(attempts.release(race.winner));
    // With no error recorded, the failure is reported as "Host not found." (11001).
    if (race.lastError == 0) throw socketError(wsa::kHostNotFound);
    throw errnoError(race.lastError);
  }

private:
  // Both functions are handed to the lookup, which calls them on its own thread.
  NameLookup lookup_{lookUp, hasIpv6};
};

}  // namespace

// The first matching row wins; an unlisted errno such as ENOENT gives 0.
int winsockFromErrno(int err) {
  for (const ErrnoEntry& e : kErrnoCodes) {
    if (e.err == err) return e.code;
  }
  return 0;
}

// EAI_NONAME gives 11001 and EAI_AGAIN 11002. EAI_SYSTEM is read through errno, and it and any
// unknown result fall back to 11003.
int winsockFromAddrInfo(int result, int err) {
  switch (result) {
    case EAI_NONAME:
      return 11001;
    case EAI_AGAIN:
      return 11002;
    case EAI_FAIL:
      return 11003;
#ifdef EAI_NODATA
    case EAI_NODATA:
      return 11004;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
      return 11004;
#endif
    case EAI_FAMILY:
      return 10047;
    case EAI_SOCKTYPE:
      return 10044;
    case EAI_SERVICE:
      return 10109;
    case EAI_BADFLAGS:
      return 10022;
    case EAI_MEMORY:
      return 10055;
    case EAI_SYSTEM:
      if (int code = winsockFromErrno(err)) return code;
      return 11003;
    default:
      return 11003;
  }
}

// ECONNREFUSED becomes 10061 "Connection refused.". An errno with no row keeps its own number and
// strerror's text.
SocketError errnoError(int err) {
  if (int code = winsockFromErrno(err)) return socketError(code);
  return SocketError(err, std::strerror(err));
}

// Built on the first call and kept until the process ends.
Connector& systemConnector() {
  static PosixConnector connector;
  return connector;
}

}  // namespace cz::net
