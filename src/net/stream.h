// The byte stream the HTTP client talks through, and the connector that opens one. The client knows
// nothing else of the network, so the protocol runs unchanged over Winsock, POSIX sockets or a
// scripted stream in memory.
//
// Every wait has a deadline. A wait that reaches it throws SocketError 10060 ("Connection timed
// out."); every other failure is a SocketError with the Winsock number and text (socket_errors.h), on
// every platform, so the user reads the same message whichever transport failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/deadline.h"

namespace cz::net {

class Stream {
public:
  virtual ~Stream() = default;
  // Sends all the bytes, or throws.
  virtual void write(std::string_view bytes, Deadline deadline) = 0;
  // Waits for at least one byte and returns how many were stored (at most `size`); 0 when the peer
  // has closed its side.
  virtual std::size_t read(char* buffer, std::size_t size, Deadline deadline) = 0;
  // Whether bytes or a close have come in that no read has taken yet; never waits. Between
  // requests this means the server has spoken unasked, or has gone.
  virtual bool readableNow() = 0;
  // Releases the connection; further calls fail. Also done by the destructor.
  virtual void close() noexcept = 0;
};

class Connector {
public:
  virtual ~Connector() = default;
  // Resolves `host` (a name or a numeric IPv4 / IPv6 address) and connects to the first of its
  // addresses that accepts, the lookup and the attempts all before the deadline.
  virtual std::unique_ptr<Stream> connect(const std::string& host, std::uint16_t port, Deadline deadline) = 0;
};

// The operating system's TCP: Winsock in the Windows program, POSIX sockets on the host. Lives for
// the whole run.
Connector& systemConnector();

}  // namespace cz::net
