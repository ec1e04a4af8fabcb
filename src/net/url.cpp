/*
 * Splits an http address into host, port and request target, and throws the same cz::Error for any
 * form it rejects. parseUrl matches the scheme in any case and drops the fragment. It then splits
 * authority from target at the first '/' or '?', and reads either a bracketed IPv6 host or a host
 * with an optional port. hostHeader and path build only on the fields it fills.
 */
#include "net/url.h"

#include "base/errors.h"

namespace cz::net {
namespace {

[[noreturn]] void invalid(std::string_view address) {
  throw Error("'" + std::string(address) + "' is not a valid HTTP address");
}

// Only `text` is folded to lower case, so `prefix` must already be lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string Url::hostHeader() const {
  // Only a bracketed host can hold ':', since an unbracketed one is cut at its first colon. Host
  // "::1" with port 8080 gives "[::1]:8080".
  const bool ipv6 = host.find(':') != std::string::npos;
  std::string value;
  if (ipv6) value += '[';
  value += host;
  if (ipv6) value += ']';
  if (port != 80) value.append(1, ':').append(std::to_string(port));
  return value;
}

// "/a/b?x=1" gives "/a/b"; with no '?', the whole target.
std::string Url::path() const { return target.substr(0, target.find('?')); }

Url parseUrl(std::string_view address) {
  constexpr std::string_view kScheme = "http://";
  if (!startsWithNoCase(address, kScheme)) invalid(address);
  std::string_view rest = address.substr(kScheme.size());
  rest = rest.substr(0, rest.find('#'));  // a fragment never goes on the wire

  const std::size_t authorityEnd = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authorityEnd);
  Url url;
  // A query straight after the host is a query of the root.
  if (authorityEnd == std::string_view::npos || rest[authorityEnd] == '?') url.target.push_back('/');
  if (authorityEnd != std::string_view::npos) url.target += rest.substr(authorityEnd);
  for (char c : url.target) {
    // Bytes that would break the request line.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) invalid(address);
  }

  std::string_view portText;
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) invalid(address);
    url.host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') invalid(address);
      portText = after.substr(1);
      if (portText.empty()) invalid(address);
    }
  } else {
    const std::size_t colon = authority.find(':');
    url.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) invalid(address);
    }
  }
  if (url.host.empty()) invalid(address);
  for (char c : url.host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '@' || c == '/' || c == '[' || c == ']') invalid(address);
  }

  if (!portText.empty()) {
    // Five digits at most keep the sum far inside an unsigned int. "00080" reads as 80; 0 and
    // 65536 are rejected.
    if (portText.size() > 5) invalid(address);
    unsigned port = 0;
    for (char c : portText) {
      if (c < '0' || c > '9') invalid(address);
      port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port == 0 || port > 65535) invalid(address);
    url.port = static_cast<std::uint16_t>(port);
  }
  return url;
}

}  // namespace cz::net
