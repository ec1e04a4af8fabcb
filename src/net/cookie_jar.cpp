#include "net/cookie_jar.h"

#include <algorithm>
#include <array>
#include <limits>

#include "net/wire_number.h"

namespace cz::net {
namespace {

// An expiry that has always passed: the cookie asks to be forgotten.
constexpr std::int64_t kLongAgo = std::numeric_limits<std::int64_t>::min();
// The longest Max-Age taken, in seconds; a longer one is cut to it, so that adding it to the moment
// of storing never overflows.
constexpr std::uint64_t kMaxAgeCap = 1'000'000'000'000;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Set-Cookie2 quotes its attribute values.
std::string_view unquoted(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 0x00-0x1F but the tab, and 0x7F: a CR or LF among them would end the Cookie line early.
bool isControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

bool holdsControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

// A cookie's name is a token: printable ASCII without blanks and separators.
bool isToken(std::string_view s) {
  constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={}";
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) {
    return c > 0x20 && c < 0x7f && kSeparators.find(c) == std::string_view::npos;
  });
}

// The bytes a cookie's value may hold bare: printable ASCII but the blank, '"', ',', ';' and '\\'.
bool isCookieOctet(unsigned char c) {
  return c == 0x21 || (c >= 0x23 && c <= 0x2b) || (c >= 0x2d && c <= 0x3a) || (c >= 0x3c && c <= 0x5b) ||
         (c >= 0x5d && c <= 0x7e);
}

// A value is cookie octets, or a quoted string: any bytes but control bytes, a quote or a backslash
// only escaped by a backslash.
bool isCookieValue(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    const std::string_view inner = v.substr(1, v.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      const auto c = static_cast<unsigned char>(inner[i]);
      if (c == '"' || isControl(c)) return false;
      if (c == '\\' && (++i == inner.size() || isControl(static_cast<unsigned char>(inner[i])))) return false;
    }
    return true;
  }
  return std::all_of(v.begin(), v.end(), [](char c) { return isCookieOctet(static_cast<unsigned char>(c)); });
}

// Where the first `separator` stands in `text`, npos when nowhere. Set-Cookie2 quotes its values, so
// there a separator inside a quoted string (where a backslash escapes the next byte) does not count.
std::size_t findSeparator(CookieHeader kind, std::string_view text, char separator) {
  if (kind == CookieHeader::SetCookie) return text.find(separator);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (quoted && text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      quoted = !quoted;
    } else if (text[i] == separator && !quoted) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The shared suffixes under which unrelated sites are registered, so that a cookie for one of them
// would go to every such site: single labels ("com", "localhost") and the common two-label ones.
bool isPublicSuffix(std::string_view domain) {
  static constexpr std::array<std::string_view, 95> kTwoLabels = {
      "ac.cn",   "ac.in",   "ac.jp",   "ac.kr",   "ac.nz",   "ac.uk",   "ac.za",   "ad.jp",   "asn.au",  "co.id",
      "co.il",   "co.in",   "co.jp",   "co.kr",   "co.nz",   "co.th",   "co.uk",   "co.za",   "com.ar",  "com.au",
      "com.br",  "com.cn",  "com.hk",  "com.mo",  "com.mx",  "com.my",  "com.ph",  "com.pk",  "com.sg",  "com.tr",
      "com.tw",  "com.vn",  "ed.jp",   "edu.au",  "edu.br",  "edu.cn",  "edu.hk",  "edu.in",  "edu.mo",  "edu.my",
      "edu.sg",  "edu.tw",  "firm.in", "gen.in",  "go.jp",   "go.kr",   "gov.au",  "gov.br",  "gov.cn",  "gov.hk",
      "gov.in",  "gov.mo",  "gov.my",  "gov.sg",  "gov.tw",  "gov.uk",  "gov.za",  "govt.nz", "gr.jp",   "id.au",
      "idv.hk",  "idv.tw",  "ind.in",  "lg.jp",   "ltd.uk",  "me.uk",   "mil.cn",  "ne.jp",   "ne.kr",   "net.au",
      "net.br",  "net.cn",  "net.hk",  "net.in",  "net.mo",  "net.my",  "net.nz",  "net.sg",  "net.tw",  "net.uk",
      "net.za",  "nhs.uk",  "or.jp",   "or.kr",   "org.au",  "org.br",  "org.cn",  "org.hk",  "org.in",  "org.mo",
      "org.my",  "org.nz",  "org.sg",  "org.tw",  "org.uk",
  };
  return domain.find('.') == std::string_view::npos ||
         std::binary_search(kTwoLabels.begin(), kTwoLabels.end(), domain);
}

bool isIpAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return isDigit(c) || c == '.'; });
}

bool domainMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  // A cookie for "example.com" also goes to "www.example.com", but an address has no subdomains.
  return !isIpAddress(host) && host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
  if (!requestPath.starts_with(cookiePath)) return false;
  return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The folder of the requested path: a cookie from "/cgi-bin/page.pl" is for "/cgi-bin".
std::string defaultPath(std::string_view requestPath) {
  if (requestPath.empty() || requestPath[0] != '/') return "/";
  const std::size_t last = requestPath.rfind('/');
  return last == 0 ? "/" : std::string(requestPath.substr(0, last));
}

// Digits at the start of `token`: between `least` and `most` of them, and not followed by another.
std::optional<int> leadingNumber(std::string_view token, std::size_t& pos, std::size_t least, std::size_t most) {
  std::size_t end = pos;
  int value = 0;
  while (end < token.size() && isDigit(token[end])) {
    if (end - pos == most) return std::nullopt;
    value = value * 10 + (token[end] - '0');
    ++end;
  }
  if (end - pos < least) return std::nullopt;
  pos = end;
  return value;
}

bool isDateDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2f) || (c >= 0x3b && c <= 0x40) || (c >= 0x5b && c <= 0x60) ||
         (c >= 0x7b && c <= 0x7e);
}

std::int64_t leapDaysBefore(std::int64_t year) { return (year - 1) / 4 - (year - 1) / 100 + (year - 1) / 400; }

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::optional<std::int64_t> parseCookieDate(std::string_view text) {
  std::optional<int> hour, minute, second, day, month, year;
  static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t end = i;
    while (end < text.size() && !isDateDelimiter(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view token = text.substr(i, end - i);
    i = end;
    if (token.empty()) continue;

    std::size_t pos = 0;
    if (!hour) {
      std::optional<int> h = leadingNumber(token, pos, 1, 2), m, s;
      if (h && pos < token.size() && token[pos] == ':' && (m = leadingNumber(token, ++pos, 1, 2)) &&
          pos < token.size() && token[pos] == ':' && (s = leadingNumber(token, ++pos, 1, 2))) {
        hour = h, minute = m, second = s;
        continue;
      }
      pos = 0;
    }
    if (!day) {
      if (std::optional<int> d = leadingNumber(token, pos, 1, 2)) {
        day = d;
        continue;
      }
    }
    if (!month && token.size() >= 3) {
      const std::string start = lowered(token.substr(0, 3));
      bool found = false;
      for (int m = 0; m < 12 && !found; ++m) {
        if (start == kMonths[m]) month = m + 1, found = true;
      }
      if (found) continue;
    }
    if (!year) {
      pos = 0;
      if (std::optional<int> y = leadingNumber(token, pos, 2, 4)) year = y;
    }
  }
  if (!hour || !day || !month || !year) return std::nullopt;
  if (*year >= 70 && *year <= 99) *year += 1900;
  if (*year >= 0 && *year <= 69) *year += 2000;
  static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int monthDays = kDaysIn[*month - 1] + (*month == 2 && isLeap(*year) ? 1 : 0);
  if (*year < 1601 || *day < 1 || *day > monthDays || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }

  std::int64_t days = 365 * (std::int64_t{*year} - 1970) + leapDaysBefore(*year) - leapDaysBefore(1970);
  for (int m = 1; m < *month; ++m) days += kDaysIn[m - 1] + (m == 2 && isLeap(*year) ? 1 : 0);
  days += *day - 1;
  return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}

void CookieJar::store(CookieHeader kind, std::string_view value, std::string_view host, std::string_view path,
                      std::int64_t now) {
  if (kind == CookieHeader::SetCookie) {
    // No splitting at commas: an Expires date holds one.
    storeOne(kind, value, host, path, now);
    return;
  }
  // Set-Cookie2 may list several cookies, separated by commas outside quotes.
  for (;;) {
    const std::size_t comma = findSeparator(kind, value, ',');
    storeOne(kind, value.substr(0, comma), host, path, now);
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

void CookieJar::storeOne(CookieHeader kind, std::string_view text, std::string_view host, std::string_view requestPath,
                         std::int64_t now) {
  const std::size_t semicolon = findSeparator(kind, text, ';');
  const std::string_view pair = text.substr(0, semicolon);
  const std::size_t eq = pair.find('=');
  if (eq == std::string_view::npos) return;
  Cookie c;
  c.name = trim(pair.substr(0, eq));
  c.value = trim(pair.substr(eq + 1));
  if (!isToken(c.name) || !isCookieValue(c.value)) return;

  std::optional<std::int64_t> expires, maxAge;
  std::string domain;
  bool secure = false;
  std::string_view attributes = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
  while (!attributes.empty()) {
    const std::size_t next = findSeparator(kind, attributes, ';');
    const std::string_view attribute = attributes.substr(0, next);
    attributes = next == std::string_view::npos ? std::string_view() : attributes.substr(next + 1);
    const std::size_t aeq = attribute.find('=');
    const std::string key = lowered(trim(attribute.substr(0, aeq)));
    const std::string_view val =
        aeq == std::string_view::npos ? std::string_view() : unquoted(trim(attribute.substr(aeq + 1)));
    if (val.size() > kMaxAttributeBytes || holdsControl(val)) continue;
    if (key == "expires") {
      if (auto when = parseCookieDate(val)) expires = when;
    } else if (key == "max-age") {
      // Digits with an optional minus; anything else leaves the attribute unsaid. Read in 64 bits,
      // and a longer time than kMaxAgeCap (some 31,700 years) is taken as that.
      const bool negative = val.starts_with('-');
      const WireNumber seconds = readWireNumber(val.substr(negative ? 1 : 0), 10, kMaxAgeCap);
      if (seconds.valid) {
        maxAge = negative || (!seconds.over && seconds.value == 0)
                     ? kLongAgo
                     : now + static_cast<std::int64_t>(seconds.over ? kMaxAgeCap : seconds.value);
      }
    } else if (key == "domain") {
      std::string_view d = val;
      if (d.starts_with('.')) d.remove_prefix(1);
      if (!d.empty()) domain = lowered(d);
    } else if (key == "path") {
      if (val.starts_with('/')) c.path = val;
    } else if (key == "secure") {
      secure = true;
    }
  }
  // This client speaks only plain HTTP, where a cookie meant for secure connections is never sent,
  // and no plain answer may set one.
  if (secure) return;

  const std::string requestHost = lowered(host);
  if (!domain.empty()) {
    if (!domainMatches(requestHost, domain)) return;  // a host may not set cookies for another
    if (isPublicSuffix(domain)) {
      // Not for every site under it; a host of that very name keeps it as its own.
      if (domain != requestHost) return;
      domain.clear();
    }
  }
  if (domain.empty()) {
    c.domain = requestHost;
  } else {
    c.domain = domain;
    c.hostOnly = false;
  }
  if (c.path.empty()) c.path = defaultPath(requestPath);
  if (c.bytes() > kMaxCookieBytes) return;
  c.expires = maxAge ? maxAge : expires;  // Max-Age wins over Expires

  auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& o) {
    return o.name == c.name && o.domain == c.domain && o.path == c.path;
  });
  if (c.expires && *c.expires <= now) {
    if (same != cookies_.end()) cookies_.erase(same);
    return;
  }
  if (same != cookies_.end()) {
    c.created = same->created;  // a replaced cookie keeps its place in the line
    *same = std::move(c);
    return;
  }
  if (cookies_.size() >= kMaxCookies) {
    cookies_.erase(std::min_element(cookies_.begin(), cookies_.end(),
                                    [](const Cookie& a, const Cookie& b) { return a.created < b.created; }));
  }
  c.created = ++counter_;
  cookies_.push_back(std::move(c));
}

std::string CookieJar::cookieLine(std::string_view host, std::string_view path, std::int64_t now) {
  std::erase_if(cookies_, [now](const Cookie& c) { return c.expires && *c.expires <= now; });
  const std::string requestHost = lowered(host);
  std::vector<const Cookie*> matching;
  for (const Cookie& c : cookies_) {
    const bool hostOk = c.hostOnly ? requestHost == c.domain : domainMatches(requestHost, c.domain);
    if (hostOk && pathMatches(path, c.path)) matching.push_back(&c);
  }
  // The line's length: "name=value" each, "; " between them.
  std::size_t length = 0;
  for (const Cookie* c : matching) length += c->name.size() + 1 + c->value.size() + (length == 0 ? 0 : 2);
  if (kCookieLineOverhead + length > kMaxCookieLineBytes) {
    // The oldest go first, until the rest fit.
    std::sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) { return a->created < b->created; });
    std::size_t dropped = 0;
    while (kCookieLineOverhead + length > kMaxCookieLineBytes) {
      const Cookie* oldest = matching[dropped++];
      length -= oldest->name.size() + 1 + oldest->value.size() + (dropped == matching.size() ? 0 : 2);
    }
    matching.erase(matching.begin(), matching.begin() + static_cast<std::ptrdiff_t>(dropped));
  }
  std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->created < b->created;
  });
  std::string line;
  for (const Cookie* c : matching) {
    if (!line.empty()) line += "; ";
    line += c->name;
    line += '=';
    line += c->value;
  }
  return line;
}

}  // namespace cz::net
