// The system connector on the host: non-blocking POSIX sockets, each wait a poll() until the
// deadline, so no call can block past it and no thread is needed.
#include "net/socket_posix.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "net/socket_errors.h"
#include "net/stream.h"

namespace cz::net {
namespace {

struct ErrnoEntry {
  int err;
  int code;
};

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
      if (socket_.fd() < 0) throw socketError(10038);
      // MSG_NOSIGNAL: a peer that has gone away is an error to report, not a SIGPIPE that ends the program.
      const ssize_t sent = ::send(socket_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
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
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        waitFor(socket_.fd(), POLLIN, deadline);
      } else if (errno != EINTR) {
        throw errnoError(errno);
      }
    }
  }

  void close() noexcept override { socket_.reset(); }

private:
  Socket socket_;
};

class PosixConnector : public Connector {
public:
  std::unique_ptr<Stream> connect(const std::string& host, std::uint16_t port, Deadline deadline) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // No AI_ADDRCONFIG: it hides 127.0.0.1 and ::1 on a machine with no other address.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) throw socketError(winsockFromAddrInfo(rc, errno));
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, ::freeaddrinfo);

    int lastError = 0;
    for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
      Socket s(::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      if (s.fd() < 0) {
        lastError = errno;
        continue;
      }
      if (::connect(s.fd(), a->ai_addr, a->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
          lastError = errno;
          continue;
        }
        waitFor(s.fd(), POLLOUT, deadline);
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err != 0) {
          lastError = err;
          continue;  // the name's next address may answer
        }
      }
      return std::make_unique<PosixStream>(s.release());
    }
    if (lastError == 0) throw socketError(wsa::kHostNotFound);
    throw errnoError(lastError);
  }
};

}  // namespace

int winsockFromErrno(int err) {
  for (const ErrnoEntry& e : kErrnoCodes) {
    if (e.err == err) return e.code;
  }
  return 0;
}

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

SocketError errnoError(int err) {
  if (int code = winsockFromErrno(err)) return socketError(code);
  return SocketError(err, std::strerror(err));
}

Connector& systemConnector() {
  static PosixConnector connector;
  return connector;
}

}  // namespace cz::net
