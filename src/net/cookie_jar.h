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
  // A cookie whose name, value, path and domain together are longer is refused.
  static constexpr std::size_t kMaxCookieBytes = 4096;
  // An attribute (Path, Domain, ...) whose value is longer or holds a control byte is ignored, as if
  // it were not there.
  static constexpr std::size_t kMaxAttributeBytes = 1024;
  // One request's Cookie header line ("Cookie: ", the value, CR LF) is never longer: servers commonly
  // refuse a header line past 8 KiB. The oldest cookies are left out of it first.
  static constexpr std::size_t kMaxCookieLineBytes = 8192;
  static constexpr std::size_t kCookieLineOverhead = 10;  // "Cookie: " and CR LF

  struct Cookie {
    std::string name;
    std::string value;
    std::string domain;  // lower case, no leading dot
    bool hostOnly = true;
    std::string path;
    std::optional<std::int64_t> expires;  // none: kept for the client's life
    std::uint64_t created = 0;

    std::size_t bytes() const { return name.size() + value.size() + path.size() + domain.size(); }
  };

  // Takes the value of one Set-Cookie or Set-Cookie2 line from the answer to a request for
  // `host` and `path`. `now` is in seconds since 1970 (UTC) and decides expiry.
  // A cookie is refused when its name is not a token; when its value holds a control byte or,
  // unquoted, a byte a cookie may not hold bare (blank, '"', ',', ';', backslash, bytes above 0x7E);
  // when its Domain is neither the host nor a parent of it; or when its Domain is a public suffix
  // (a single label, or a common two-label one such as "co.uk" or "gov.hk") other than the host
  // itself, for which it is kept as the host's own. So every cookie goes back in one header line,
  // and only to the site that set it. Set-Cookie2 reads quoted strings whole, separators and all.
  void store(CookieHeader kind, std::string_view value, std::string_view host, std::string_view path, std::int64_t now);

  // The Cookie line's value for a request: "a=1; b=2", longer paths first, then older cookies first;
  // empty when no cookie applies. When all that apply would make the line longer than
  // kMaxCookieLineBytes, the oldest of them are left out until it fits (any one cookie fits).
  // Forgets the cookies that have expired.
  std::string cookieLine(std::string_view host, std::string_view path, std::int64_t now);

  std::size_t size() const { return cookies_.size(); }
  const std::vector<Cookie>& kept() const { return cookies_; }

private:
  void storeOne(CookieHeader kind, std::string_view text, std::string_view host, std::string_view path,
                std::int64_t now);

  std::vector<Cookie> cookies_;
  std::uint64_t counter_ = 0;
};

// The moment a cookie's Expires attribute names, in seconds since 1970 (UTC); none when it names none.
// Takes the date forms servers send ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37
// GMT", "Sun Nov  6 08:49:37 1994").
std::optional<std::int64_t> parseCookieDate(std::string_view text);

}  // namespace cz::net
