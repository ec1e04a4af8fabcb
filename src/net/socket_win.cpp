// The system connector in the Windows program: non-blocking Winsock sockets, each wait a select()
// until the deadline, so no call can block past it. Only the name lookup runs on a thread of its
// own, which a request leaves behind at its deadline (name_lookup.h).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "net/address_race.h"
#include "net/name_lookup.h"
#include "net/socket_errors.h"
#include "net/stream.h"

namespace cz::net {
namespace {

class Socket {
public:
  explicit Socket(SOCKET s) : s_(s) {}
  ~Socket() { reset(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET get() const { return s_; }
  SOCKET release() { return std::exchange(s_, INVALID_SOCKET); }
  void reset() {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
    s_ = INVALID_SOCKET;
  }

private:
  SOCKET s_;
};

enum class Wait { Read, Write };

// Returns once the socket is ready (or has an error for the next call to report). A failed
// non-blocking connect shows in the exception set, not the write set.
void waitFor(SOCKET s, Wait what, Deadline deadline) {
  for (;;) {
    const Millis left = deadline.remaining();
    if (left == 0) throw timedOut();
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval limit{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
    const int n = what == Wait::Read ? ::select(0, &ready, nullptr, &failed, &limit)
                                     : ::select(0, nullptr, &ready, &failed, &limit);
    if (n > 0) return;
    if (n == SOCKET_ERROR) throw socketError(::WSAGetLastError());
  }
}

class WinsockStream : public Stream {
public:
  explicit WinsockStream(SOCKET s) : socket_(s) {}

  void write(std::string_view bytes, Deadline deadline) override {
    while (!bytes.empty()) {
      if (socket_.get() == INVALID_SOCKET) throw socketError(WSAENOTSOCK);
      const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
      const int sent = ::send(socket_.get(), bytes.data(), chunk, 0);
      if (sent != SOCKET_ERROR) {
        bytes.remove_prefix(static_cast<std::size_t>(sent));
      } else if (::WSAGetLastError() == WSAEWOULDBLOCK) {
        waitFor(socket_.get(), Wait::Write, deadline);
      } else {
        throw socketError(::WSAGetLastError());
      }
    }
  }

  std::size_t read(char* buffer, std::size_t size, Deadline deadline) override {
    for (;;) {
      if (socket_.get() == INVALID_SOCKET) throw socketError(WSAENOTSOCK);
      const int got = ::recv(socket_.get(), buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
      // Under Wine 8 a reset that came in before this call also reads as 0, an orderly close; Windows
      // itself reports WSAECONNRESET.
      if (got != SOCKET_ERROR) return static_cast<std::size_t>(got);
      if (::WSAGetLastError() != WSAEWOULDBLOCK) throw socketError(::WSAGetLastError());
      waitFor(socket_.get(), Wait::Read, deadline);
    }
  }

  bool readableNow() override {
    if (socket_.get() == INVALID_SOCKET) return false;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket_.get(), &ready);
    timeval now{0, 0};
    return ::select(0, &ready, nullptr, nullptr, &now) > 0;
  }

  void close() noexcept override { socket_.reset(); }

private:
  Socket socket_;
};

// Resolves on the lookup's thread (name_lookup.h).
LookupResult lookUp(const std::string& host, AddressQuery query) {
  ADDRINFOW hints{};
  hints.ai_family = query == AddressQuery::A ? AF_INET : query == AddressQuery::AAAA ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // The AAAA lookup is made only where a global IPv6 address is configured (AI_ADDRCONFIG on
  // Windows counts neither loopback nor link-local addresses), so hasIpv6 leaves it to the system.
  hints.ai_flags = query == AddressQuery::Any ? AI_NUMERICHOST : query == AddressQuery::AAAA ? AI_ADDRCONFIG : 0;
  ADDRINFOW* found = nullptr;
  LookupResult result;
  result.error = ::GetAddrInfoW(toWide(host).c_str(), nullptr, &hints, &found);
  if (result.error != 0) return result;
  try {
    for (const ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
      result.addresses.push_back({a->ai_family, std::string(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen)});
    }
  } catch (...) {
    ::FreeAddrInfoW(found);
    throw;
  }
  ::FreeAddrInfoW(found);
  return result;
}

// The system's lookup itself leaves the AAAA query out where no global IPv6 address is configured.
bool hasIpv6() { return true; }

// withPort (name_lookup.h) writes the port where both address structures hold it.
static_assert(offsetof(sockaddr_in, sin_port) == 2 && offsetof(sockaddr_in6, sin6_port) == 2);

class WinsockAttempts : public ConnectAttempts {
public:
  // The addresses may grow while the attempts run, as the lookups answer.
  explicit WinsockAttempts(const std::vector<SocketAddress>& addresses) : addresses_(addresses) {}
  ~WinsockAttempts() override {
    for (std::size_t i = 0; i < sockets_.size(); ++i) drop(i);
  }

  int start(std::size_t index) override {
    const SocketAddress& address = addresses_[index];
    if (index >= sockets_.size()) sockets_.resize(index + 1, INVALID_SOCKET);
    const SOCKET s = ::socket(address.family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return ::WSAGetLastError();
    sockets_[index] = s;
    u_long nonBlocking = 1;
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) == SOCKET_ERROR) return ::WSAGetLastError();
    if (::connect(s, reinterpret_cast<const sockaddr*>(address.bytes.data()), static_cast<int>(address.bytes.size())) ==
            SOCKET_ERROR &&
        ::WSAGetLastError() != WSAEWOULDBLOCK) {
      return ::WSAGetLastError();
    }
    return 0;
  }

  // A failed non-blocking connect shows in the exception set, not the write set.
  std::vector<std::size_t> finished(const std::vector<std::size_t>& open, Millis wait) override {
    fd_set connected;
    fd_set failed;
    FD_ZERO(&connected);
    FD_ZERO(&failed);
    for (std::size_t i : open) {
      FD_SET(sockets_[i], &connected);
      FD_SET(sockets_[i], &failed);
    }
    timeval limit{static_cast<long>(wait / 1000), static_cast<long>(wait % 1000) * 1000};
    if (::select(0, nullptr, &connected, &failed, &limit) == SOCKET_ERROR) throw socketError(::WSAGetLastError());
    std::vector<std::size_t> done;
    for (std::size_t i : open) {
      if (FD_ISSET(sockets_[i], &connected) || FD_ISSET(sockets_[i], &failed)) done.push_back(i);
    }
    return done;
  }

  int outcome(std::size_t index) override {
    int err = 0;
    int len = sizeof err;
    if (::getsockopt(sockets_[index], SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == SOCKET_ERROR) {
      err = ::WSAGetLastError();
    }
    return err;
  }

  void drop(std::size_t index) override {
    if (sockets_[index] != INVALID_SOCKET) ::closesocket(sockets_[index]);
    sockets_[index] = INVALID_SOCKET;
  }

  SOCKET release(std::size_t index) { return std::exchange(sockets_[index], INVALID_SOCKET); }

private:
  const std::vector<SocketAddress>& addresses_;
  std::vector<SOCKET> sockets_;
};

// Winsock is started with the first connection rather than with the connector, which the main
// window takes when it is made: the library is loaded only when it is first used (it is
// delay-loaded, see cmake/delay-imports.cmake).
class WinsockConnector : public Connector {
public:
  WinsockConnector() = default;
  ~WinsockConnector() override {
    // A lookup left running still uses Winsock; the process's end takes it down with the thread.
    if (started_ && startupError_ == 0 && !lookup_.busy()) ::WSACleanup();
  }

  std::unique_ptr<Stream> connect(const std::string& host, std::uint16_t port, Deadline deadline) override {
    std::call_once(startup_, [this] {
      WSADATA data;
      startupError_ = ::WSAStartup(MAKEWORD(2, 2), &data);
      started_ = true;
    });
    if (startupError_ != 0) throw socketError(startupError_);
    const std::unique_ptr<NameLookup::Answers> answers = lookup_.lookUp(host, port);
    WinsockAttempts attempts(answers->addresses());
    const RaceResult race = raceAddresses(attempts, *answers, deadline);
    if (race.connected) return std::make_unique<WinsockStream>(attempts.release(race.winner));
    throw socketError(race.lastError != 0 ? race.lastError : WSAHOST_NOT_FOUND);
  }

private:
  std::once_flag startup_;
  bool started_ = false;
  int startupError_ = 0;
  NameLookup lookup_{lookUp, hasIpv6};
};

}  // namespace

Connector& systemConnector() {
  static WinsockConnector connector;
  return connector;
}

}  // namespace cz::net
