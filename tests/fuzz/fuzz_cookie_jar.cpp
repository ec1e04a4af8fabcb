// The cookie jar, as the window's client keeps it: one jar for the whole run, fed by every input in
// turn, so that what one answer left in it meets what the next one sends. Each input is a series of
// steps: a Set-Cookie or Set-Cookie2 line from one of a few hosts (now and then with a long run of
// one byte inside, to reach the size bounds), a request's Cookie line, or time passing.
// After every step: no kept cookie holds a control byte, the jar keeps within its number and size
// bounds and only holds cookies for the hosts that set them, and every Cookie line it writes is one
// header line ("a=1; b=2", nothing that would end the line or start another) within 8 KiB.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "net/cookie_jar.h"

namespace cz::fuzz {
namespace {

using net::CookieJar;

constexpr std::string_view kHosts[] = {"time.example.com", "www.hko.gov.hk", "shop.example.co.uk", "localhost",
                                       "127.0.0.1"};
constexpr std::string_view kPaths[] = {"/cgi-bin/hko/ntimec.pl", "/", "/banben/guanji.asp", "/a/b/c/"};

bool isControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

bool holdsControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

// Whether `domain` is `host` or a parent of it.
bool coversHost(std::string_view domain, std::string_view host) {
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

std::string describe(const CookieJar& jar) {
  std::string d = std::to_string(jar.size()) + " cookies";
  for (const CookieJar::Cookie& c : jar.kept()) {
    d += "\n  \"" + escaped(c.name.substr(0, 80)) + "\"=\"" + escaped(c.value.substr(0, 80)) + "\" domain \"" +
         escaped(c.domain.substr(0, 80)) + "\" path \"" + escaped(c.path.substr(0, 80)) + "\" (" +
         std::to_string(c.bytes()) + " bytes)";
  }
  return d;
}

void checkJar(const CookieJar& jar) {
  CZ_FUZZ_CHECK(jar.size() <= CookieJar::kMaxCookies, describe(jar));
  for (const CookieJar::Cookie& c : jar.kept()) {
    CZ_FUZZ_CHECK(c.bytes() <= CookieJar::kMaxCookieBytes, describe(jar));
    CZ_FUZZ_CHECK(!c.name.empty() && c.name.find_first_of("=; \t") == std::string::npos, describe(jar));
    CZ_FUZZ_CHECK(!holdsControl(c.name) && !holdsControl(c.value), describe(jar));
    CZ_FUZZ_CHECK(!holdsControl(c.path) && !holdsControl(c.domain), describe(jar));
    CZ_FUZZ_CHECK(std::any_of(std::begin(kHosts), std::end(kHosts),
                              [&](std::string_view host) {
                                return c.hostOnly ? host == c.domain : coversHost(c.domain, host);
                              }),
                  describe(jar));
    // A domain cookie is never for a whole suffix such as "com" or "co.uk".
    if (!c.hostOnly) CZ_FUZZ_CHECK(c.domain.find('.') != std::string::npos && c.domain != "co.uk", describe(jar));
  }
}

void checkLine(const std::string& line, const CookieJar& jar) {
  const auto d = [&] { return "line \"" + escaped(line.substr(0, 400)) + "\"\n" + describe(jar); };
  CZ_FUZZ_CHECK(!holdsControl(line), d());
  // "Cookie: ", the value and CR LF within the bound servers take.
  CZ_FUZZ_CHECK(CookieJar::kCookieLineOverhead + line.size() <= CookieJar::kMaxCookieLineBytes, d());
  CZ_FUZZ_CHECK(line.empty() || (line.front() != ' ' && line.back() != ' '), d());
}

// A cookie text: bytes from the input, with a run of one byte of up to 6 KiB put in after `split`
// of them when the length byte asks for it.
std::string cookieText(Input& in) {
  std::string text = in.take(in.byte());
  const std::uint8_t runLength = in.byte();
  if (runLength >= 0xc0) {
    const std::size_t split = std::min<std::size_t>(in.byte(), text.size());
    const char filler = static_cast<char>(in.byte());
    text.insert(split, std::string((runLength - 0xc0u) * 100u, filler));
  }
  return text;
}

}  // namespace
}  // namespace cz::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cz::fuzz;
  // One jar and one clock for the whole run, as the window's client has.
  static CookieJar jar;
  static std::int64_t now = 1'700'000'000;
  Input in(data, size);
  while (!in.empty()) {
    const std::uint8_t step = in.byte();
    const std::string_view host = kHosts[(step >> 2) % std::size(kHosts)];
    const std::string_view path = kPaths[(step >> 5) % std::size(kPaths)];
    switch (step & 3) {
      case 0:
        jar.store(cz::net::CookieHeader::SetCookie, cookieText(in), host, path, now);
        break;
      case 1:
        jar.store(cz::net::CookieHeader::SetCookie2, cookieText(in), host, path, now);
        break;
      case 2:
        checkLine(jar.cookieLine(host, path, now), jar);
        break;
      case 3:
        now += in.u16();
        break;
    }
    checkJar(jar);
  }
  return 0;
}
