// The cookies a client was given, kept for the client's life and sent back to the hosts and paths
// they were set for (as browsers match them), all in one Cookie line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cz::net {

enum class CookieHeader { SetCookie, SetCookie2 };

class CookieJar {
public:
  // A jar never grows past this many cookies; a new cookie pushes out the oldest.
  static constexpr std::size_t kMaxCookies = 64;
  // A longer name and value together are refused.
  static constexpr std::size_t kMaxCookieBytes = 4096;

  // Takes the value of one Set-Cookie or Set-Cookie2 line from the answer to a request for
  // `host` and `path`. `now` is in seconds since 1970 (UTC) and decides expiry.
  void store(CookieHeader kind, std::string_view value, std::string_view host, std::string_view path, std::int64_t now);

  // The Cookie line's value for a request: "a=1; b=2", longer paths first, then older cookies first;
  // empty when no cookie applies. Forgets the cookies that have expired.
  std::string cookieLine(std::string_view host, std::string_view path, std::int64_t now);

  std::size_t size() const { return cookies_.size(); }

private:
  struct Cookie {
    std::string name;
    std::string value;
    std::string domain;  // lower case, no leading dot
    bool hostOnly = true;
    std::string path;
    std::optional<std::int64_t> expires;  // none: kept for the client's life
    std::uint64_t created = 0;
  };
  void storeOne(std::string_view text, std::string_view host, std::string_view path, std::int64_t now);

  std::vector<Cookie> cookies_;
  std::uint64_t counter_ = 0;
};

// The moment a cookie's Expires attribute names, in seconds since 1970 (UTC); none when it names none.
// Takes the date forms servers send ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37
// GMT", "Sun Nov  6 08:49:37 1994").
std::optional<std::int64_t> parseCookieDate(std::string_view text);

}  // namespace cz::net
