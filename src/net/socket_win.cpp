// The system connector in the Windows program: non-blocking Winsock sockets, each wait a select()
// until the deadline, so no call can block past it and the GUI thread needs no helper thread.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/text.h"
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

  void close() noexcept override { socket_.reset(); }

private:
  Socket socket_;
};

// Winsock is started with the first connection rather than with the connector, which the main
// window takes when it is made: the library is loaded only when it is first used (it is
// delay-loaded, see cmake/delay-imports.cmake).
class WinsockConnector : public Connector {
public:
  WinsockConnector() = default;
  ~WinsockConnector() override {
    if (started_ && startupError_ == 0) ::WSACleanup();
  }

  std::unique_ptr<Stream> connect(const std::string& host, std::uint16_t port, Deadline deadline) override {
    std::call_once(startup_, [this] {
      WSADATA data;
      startupError_ = ::WSAStartup(MAKEWORD(2, 2), &data);
      started_ = true;
    });
    if (startupError_ != 0) throw socketError(startupError_);
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = nullptr;
    const std::wstring service = std::to_wstring(port);
    const int rc = ::GetAddrInfoW(toWide(host).c_str(), service.c_str(), &hints, &found);
    if (rc != 0) throw socketError(rc);
    const std::unique_ptr<ADDRINFOW, void(WSAAPI*)(ADDRINFOW*)> list(found, ::FreeAddrInfoW);

    int lastError = WSAHOST_NOT_FOUND;
    for (const ADDRINFOW* a = list.get(); a != nullptr; a = a->ai_next) {
      Socket s(::socket(a->ai_family, a->ai_socktype, a->ai_protocol));
      if (s.get() == INVALID_SOCKET) {
        lastError = ::WSAGetLastError();
        continue;
      }
      u_long nonBlocking = 1;
      if (::ioctlsocket(s.get(), FIONBIO, &nonBlocking) == SOCKET_ERROR) {
        lastError = ::WSAGetLastError();
        continue;
      }
      if (::connect(s.get(), a->ai_addr, static_cast<int>(a->ai_addrlen)) == SOCKET_ERROR) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK) {
          lastError = ::WSAGetLastError();
          continue;
        }
        waitFor(s.get(), Wait::Write, deadline);
        int err = 0;
        int len = sizeof err;
        if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == SOCKET_ERROR) {
          err = ::WSAGetLastError();
        }
        if (err != 0) {
          lastError = err;
          continue;  // the name's next address may answer
        }
      }
      return std::make_unique<WinsockStream>(s.release());
    }
    throw socketError(lastError);
  }

private:
  std::once_flag startup_;
  bool started_ = false;
  int startupError_ = 0;
};

}  // namespace

Connector& systemConnector() {
  static WinsockConnector connector;
  return connector;
}

}  // namespace cz::net
