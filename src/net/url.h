// The parts of an "http://host[:port][/path][?query]" address that a request needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cz::net {

struct Url {
  std::string host;  // as written, without the brackets of an IPv6 address
  std::uint16_t port = 80;
  std::string target;  // path and query as written; "/" when the address has no path

  // The Host line's value: the host as written, with ":port" only when the port is not 80.
  std::string hostHeader() const;
  // The path alone, for matching cookies.
  std::string path() const;
};

// Throws cz::Error "'<address>' is not a valid HTTP address" for anything else (another scheme,
// user information, a port out of range, no host).
Url parseUrl(std::string_view address);

}  // namespace cz::net
