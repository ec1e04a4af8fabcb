/*
 * Tests the cookie jar on its own, with no connection: each case stores Set-Cookie or Set-Cookie2
 * values as if they came from one request, then asks for the Cookie line another request would
 * carry. The table-driven helper builds a fresh jar for every case, so cases never see each
 * other's cookies. The cases cover parsing, refusal of values that could break the line, host,
 * domain and path matching, expiry, the jar's count bound, the Cookie line's size bound and the
 * date parser used for Expires.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/cookie_jar.h"

namespace cz::net {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;  // 2023-11-14 22:13:20 UTC

// One stored header value; the defaults are the host and page of the request that received it, so
// most cases give only the value.
struct Given {
  std::string value;
  std::string host = "time.example.com";
  std::string path = "/cgi-bin/hko/ntimec.pl";
  CookieHeader kind = CookieHeader::SetCookie;
};

// One scenario: cookies stored in order at kNow, then a Cookie line asked for the given host and
// path at askedAt; an empty expected string means nothing would be sent.
struct JarCase {
  const char* name;
  std::vector<Given> given;
  std::string host;
  std::string path;
  std::string expected;  // the Cookie line
  std::int64_t askedAt = kNow;
};

// Every cookie is stored at kNow whatever the case's askedAt, so expiry cases set only the time of
// asking.
void check(const std::vector<JarCase>& cases) {
  for (const JarCase& c : cases) {
    SCOPED_TRACE(c.name);
    CookieJar jar;
    for (const Given& g : c.given) jar.store(g.kind, g.value, g.host, g.path, kNow);
    // SCOPED_TRACE above makes a failing comparison name its case.
    EXPECT_EQ(jar.cookieLine(c.host, c.path, c.askedAt), c.expected);
  }
}

// The same host and page as the defaults in Given, so a case asking with kHost and kPage asks from
// the setting request itself.
constexpr const char* kHost = "time.example.com";
constexpr const char* kPage = "/cgi-bin/hko/ntimec.pl";

TEST(NetCookies, NamesAndValues) {
  check({
      {"one", {{"a=1"}}, kHost, kPage, "a=1"},
      {"in the order they came", {{"b=2"}, {"a=1"}}, kHost, kPage, "b=2; a=1"},
      {"replaced, keeping its place", {{"a=1"}, {"b=2"}, {"a=3"}}, kHost, kPage, "a=3; b=2"},
      {"blanks around name and value", {{"  a = 1 ; Path=/"}}, kHost, kPage, "a=1"},
      {"value holding '='", {{"a=b=c"}}, kHost, kPage, "a=b=c"},
      {"empty value", {{"a="}}, kHost, kPage, "a="},
      {"quoted value kept with its quotes", {{"a=\"x y\""}}, kHost, kPage, "a=\"x y\""},
      {"no '=' is no cookie", {{"junk"}}, kHost, kPage, ""},
      {"empty name is no cookie", {{"=x"}}, kHost, kPage, ""},
      {"too long is no cookie", {{"a=" + std::string(CookieJar::kMaxCookieBytes, 'v')}}, kHost, kPage, ""},
      // The name, the value, the default path "/cgi-bin/hko" and the host together.
      {"at the longest",
       {{"a=" + std::string(CookieJar::kMaxCookieBytes - 1 - 12 - 16, 'v')}},
       kHost,
       kPage,
       "a=" + std::string(CookieJar::kMaxCookieBytes - 1 - 12 - 16, 'v')},
      {"one byte longer", {{"a=" + std::string(CookieJar::kMaxCookieBytes - 12 - 16, 'v')}}, kHost, kPage, ""},
      {"secure cookies are never sent over plain HTTP", {{"a=1; Secure"}, {"b=2"}}, kHost, kPage, "b=2"},
      {"an Expires date's comma does not split the line",
       {{"a=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT"}},
       kHost,
       kPage,
       "a=1"},
      {"Set-Cookie2 lists several, quoted",
       {{"a=\"1\"; Version=\"1\"; Path=\"/\", b=2; Version=1; Comment=\"x, y\"", kHost, kPage,
         CookieHeader::SetCookie2}},
       kHost,
       kPage,
       "b=2; a=\"1\""},
  });
}

// What a server must not get into the jar: bytes that would break or add to the Cookie line, cookies
// too large for the jar's bound, cookies for a whole public suffix; and what stays allowed.
TEST(NetCookies, HostileCookiesAreRefused) {
  // longPath is "/" plus kMaxAttributeBytes letters, kMaxAttributeBytes + 1 bytes in all; fullPath
  // cuts it to exactly kMaxAttributeBytes.
  const std::string longPath = std::string("/").append(CookieJar::kMaxAttributeBytes, 'p');  // one byte over
  const std::string fullPath = longPath.substr(0, CookieJar::kMaxAttributeBytes);
  // longHost has (kMaxAttributeBytes - 11) letters plus the 12 of ".example.com", one byte over
  // the bound; dropping its first letter gives fullHost at exactly the bound.
  const std::string longHost = std::string(CookieJar::kMaxAttributeBytes - 11, 'h') + ".example.com";
  const std::string fullHost = longHost.substr(1);
  // With the 1 KiB path and the host, the value that just fits and the one that does not.
  const std::string fits(CookieJar::kMaxCookieBytes - 1 - CookieJar::kMaxAttributeBytes - 16, 'v');
  // fits is sized so that name "a" (1) + value + path (kMaxAttributeBytes) + host
  // "time.example.com" (16) sum to exactly kMaxCookieBytes; one more byte in overflows pushes it
  // over.
  const std::string overflows = fits + "v";
  // Set-Cookie2 values take their own header kind but the default host and page.
  const auto cookie2 = [](const char* value) { return Given{value, kHost, kPage, CookieHeader::SetCookie2}; };
  check({
      // Control bytes and bytes a bare value may not hold.
      {"a bare CR would end the Cookie line", {{"a=1\rX-Injected: yes"}, {"b=2"}}, kHost, kPage, "b=2"},
      {"a LF in the value", {{"a=1\nX-Injected: yes"}}, kHost, kPage, ""},
      {"a NUL in the value", {{std::string("a=1\0b", 5)}}, kHost, kPage, ""},
      {"an ESC in the value", {{"a=\x1b[31m"}}, kHost, kPage, ""},
      {"DEL in the value", {{"a=1\x7f"}}, kHost, kPage, ""},
      {"a control byte in the name", {{"a\rb=1"}}, kHost, kPage, ""},
      {"a tab inside a bare value", {{"a=1\t2"}}, kHost, kPage, ""},
      {"a blank inside a bare value", {{"a=x y"}}, kHost, kPage, ""},
      {"a comma in a bare value", {{"a=1,2"}}, kHost, kPage, ""},
      {"a backslash in a bare value", {{"a=1\\2"}}, kHost, kPage, ""},
      {"a lone quote", {{"a=\"x"}}, kHost, kPage, ""},
      {"two-byte characters in a bare value", {{"a=时间"}}, kHost, kPage, ""},
      {"a separator in the name", {{"a:b=1"}, {"a b=2"}, {"(a)=3"}}, kHost, kPage, ""},
      {"every other printable byte in a bare value",
       {{"a=!#$%&'()*+-./:<=>?@[]^_`{|}~"}},
       kHost,
       kPage,
       "a=!#$%&'()*+-./:<=>?@[]^_`{|}~"},
      {"quoted: blanks and two-byte characters", {{"a=\"时 间\""}}, kHost, kPage, "a=\"时 间\""},
      {"quoted: an escaped quote", {{"a=\"x\\\"y\""}}, kHost, kPage, "a=\"x\\\"y\""},
      {"quoted: a bare quote inside", {{"a=\"x\"y\""}}, kHost, kPage, ""},
      {"quoted: a CR inside", {{"a=\"x\ry\""}}, kHost, kPage, ""},
      {"a Set-Cookie value is cut at its first ';', quotes or not", {{"a=\"x;y\""}}, kHost, kPage, ""},
      {"a Path holding a control byte is ignored", {{"a=1; Path=/\r"}}, kHost, kPage, "a=1"},
      // Set-Cookie2 quotes its values, and a quoted ',' or ';' belongs to the value.
      {"Set-Cookie2: ';' and ',' inside quotes", {cookie2("a=\"x;y,z\"; Version=1, b=2")}, kHost, kPage,
       "a=\"x;y,z\"; b=2"},
      {"Set-Cookie2: an escaped quote does not end the quotes",
       {cookie2("a=\"say \\\"hi\\\"; bye\"; Version=1")},
       kHost,
       kPage,
       "a=\"say \\\"hi\\\"; bye\""},
      {"Set-Cookie2: ';' inside a quoted attribute", {cookie2("a=1; Comment=\"x; Path=/; y\"")}, kHost, "/", ""},
      // The bounds: attribute values of at most 1 KiB, and the path and domain count toward a cookie's size.
      {"Path of 1 KiB", {{"a=1; Path=" + fullPath}}, kHost, fullPath, "a=1"},
      {"Path over 1 KiB is ignored", {{"a=1; Path=" + longPath}}, kHost, longPath, ""},
      {"Domain of 1 KiB", {{"a=1; Domain=" + fullHost, fullHost}}, "www." + fullHost, kPage, "a=1"},
      {"Domain over 1 KiB is ignored", {{"a=1; Domain=" + longHost, longHost}}, "www." + longHost, kPage, ""},
      {"a long Path counts toward the size", {{"a=" + fits + "; Path=" + fullPath}}, kHost, fullPath, "a=" + fits},
      {"a long Path pushes a cookie over the size",
       {{"a=" + overflows + "; Path=" + fullPath}},
       kHost,
       fullPath,
       ""},
      // Public suffixes.
      {"Domain of a single label", {{"a=1; Domain=com", "example.com"}}, "example.com", kPage, ""},
      {"Domain of a common two-label suffix", {{"a=1; Domain=co.uk", "shop.co.uk"}}, "shop.co.uk", kPage, ""},
      {"the suffix in any case, with a dot", {{"a=1; Domain=.Gov.HK", "www.hko.gov.hk"}}, "www.hko.gov.hk", kPage,
       ""},
      {"Domain=com.cn", {{"a=1; Domain=com.cn", "www.example.com.cn"}}, "www.example.com.cn", kPage, ""},
      {"a site under a suffix", {{"a=1; Domain=hko.gov.hk", "www.hko.gov.hk"}}, "rss.hko.gov.hk", kPage, "a=1"},
      {"a site under a two-label suffix", {{"a=1; Domain=example.co.uk", "www.example.co.uk"}}, "shop.example.co.uk",
       kPage, "a=1"},
      {"a host named like a suffix keeps it as its own", {{"a=1; Domain=localhost", "localhost"}}, "localhost",
       kPage, "a=1"},
      {"... for itself alone", {{"a=1; Domain=co.uk", "co.uk"}}, "www.co.uk", kPage, ""},
  });
}

// A cookie without Domain matches only its setting host, compared without case; Domain widens it
// to that domain's hosts, on a label boundary only, and never to an unrelated site, a subdomain of
// the host or a numeric address.
TEST(NetCookies, HostsAndDomains) {
  check({
      {"the setting host", {{"a=1"}}, kHost, kPage, "a=1"},
      {"host names compared without case", {{"a=1", "Time.Example.COM"}}, "time.example.com", kPage, "a=1"},
      {"not another host without Domain", {{"a=1"}}, "www.example.com", kPage, ""},
      {"not a parent domain without Domain", {{"a=1"}}, "example.com", kPage, ""},
      {"Domain reaches the other hosts", {{"a=1; Domain=example.com"}}, "www.example.com", kPage, "a=1"},
      {"Domain with a leading dot", {{"a=1; domain=.Example.com"}}, "example.com", kPage, "a=1"},
      {"Domain is no suffix of letters", {{"a=1; Domain=example.com"}}, "badexample.com", kPage, ""},
      {"Domain of another site refused", {{"a=1; Domain=other.com"}}, "other.com", kPage, ""},
      {"Domain below the host refused", {{"a=1; Domain=sub.time.example.com"}}, "sub.time.example.com", kPage, ""},
      {"an address has no subdomains", {{"a=1; Domain=0.0.1", "127.0.0.1"}}, "127.0.0.1", kPage, ""},
      {"an address sets its own", {{"a=1", "127.0.0.1"}}, "127.0.0.1", kPage, "a=1"},
      {"same name on two domains, both sent",
       {{"a=host"}, {"a=domain; Domain=example.com"}},
       kHost,
       kPage,
       "a=host; a=domain"},
  });
}

// With no usable Path, the default is the request path up to its last '/':
// "/cgi-bin/hko/ntimec.pl" gives "/cgi-bin/hko". A Path matches the request path as a prefix
// ending at a '/' or at the request path's end, so "/cgi" does not match "/cgi-bin/x".
TEST(NetCookies, Paths) {
  check({
      {"default path is the page's folder", {{"a=1"}}, kHost, "/cgi-bin/hko/other.pl", "a=1"},
      {"default path, a deeper folder", {{"a=1"}}, kHost, "/cgi-bin/hko/x/y", "a=1"},
      {"default path, not the parent folder", {{"a=1"}}, kHost, "/cgi-bin/page", ""},
      {"default path of a top-level page is /", {{"a=1", kHost, "/page"}}, kHost, "/other", "a=1"},
      {"Path /", {{"a=1; Path=/"}}, kHost, "/anything", "a=1"},
      {"Path elsewhere", {{"a=1; Path=/other"}}, kHost, kPage, ""},
      {"Path is no prefix of letters", {{"a=1; Path=/cgi"}}, kHost, "/cgi-bin/x", ""},
      {"Path ending in a slash", {{"a=1; Path=/cgi-bin/"}}, kHost, "/cgi-bin/x", "a=1"},
      {"Path equal to the request", {{"a=1; Path=/cgi-bin/x"}}, kHost, "/cgi-bin/x", "a=1"},
      {"Path not starting with / falls back to the default", {{"a=1; Path=cgi"}}, kHost, "/cgi-bin/hko/z", "a=1"},
      {"attribute names in any case", {{"a=1; PATH=/x"}}, kHost, "/", ""},
      {"longer paths first, then older first",
       {{"a=1; Path=/"}, {"b=2; Path=/cgi-bin/hko"}, {"c=3; Path=/cgi-bin"}, {"d=4; Path=/cgi-bin/hko"}},
       kHost,
       kPage,
       "b=2; d=4; c=3; a=1"},
      {"same name on two paths, both sent",
       {{"a=root; Path=/"}, {"a=deep; Path=/cgi-bin"}},
       kHost,
       kPage,
       "a=deep; a=root"},
  });
}

// Expiry is checked against the time passed to cookieLine, not against the time of storing. A
// Max-Age of 60 set at kNow is still sent at kNow + 59 and gone at kNow + 60, so the cookie ends
// at the first second equal to its expiry. Storing an already expired cookie under an existing
// name removes the earlier one.
TEST(NetCookies, Expiry) {
  check({
      {"kept for the client's life without a date", {{"a=1"}}, kHost, kPage, "a=1", kNow + 10 * 365 * 86400},
      {"Max-Age=0 forgets it", {{"a=1"}, {"a=1; Max-Age=0"}}, kHost, kPage, ""},
      {"negative Max-Age forgets it", {{"a=1"}, {"a=x; Max-Age=-5"}}, kHost, kPage, ""},
      {"Max-Age in the future", {{"a=1; Max-Age=60"}}, kHost, kPage, "a=1", kNow + 59},
      {"Max-Age run out", {{"a=1; Max-Age=60"}}, kHost, kPage, "", kNow + 60},
      {"Max-Age not a number is ignored", {{"a=1; Max-Age=soon"}}, kHost, kPage, "a=1"},
      {"a bare minus is no Max-Age", {{"a=1; Max-Age=-"}}, kHost, kPage, "a=1"},
      // Read in 64 bits: 2^32 seconds is not 0, and a run of digits past 64 bits is a long time.
      {"Max-Age of 2^32 seconds", {{"a=1; Max-Age=4294967296"}}, kHost, kPage, "a=1", kNow + 4294967295},
      {"Max-Age of 2^32 seconds runs out", {{"a=1; Max-Age=4294967296"}}, kHost, kPage, "", kNow + 4294967296},
      {"Max-Age past 64 bits", {{"a=1; Max-Age=99999999999999999999999"}}, kHost, kPage, "a=1",
       kNow + 100LL * 365 * 86400},
      {"Max-Age of zeros", {{"a=1"}, {"a=1; Max-Age=000"}}, kHost, kPage, ""},
      {"Expires in the past", {{"a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}}, kHost, kPage, ""},
      {"Expires in the past forgets an earlier one",
       {{"a=1"}, {"a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT"}},
       kHost,
       kPage,
       ""},
      {"Expires in the future", {{"a=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT"}}, kHost, kPage, "a=1"},
      {"Expires reached later", {{"a=1; Expires=Tue, 14 Nov 2023 22:14:00 GMT"}}, kHost, kPage, "", kNow + 40},
      {"Expires not reached yet", {{"a=1; Expires=Tue, 14 Nov 2023 22:14:00 GMT"}}, kHost, kPage, "a=1", kNow + 39},
      {"Max-Age wins over Expires", {{"a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=100"}}, kHost, kPage, "a=1"},
      {"an unreadable Expires is ignored", {{"a=1; Expires=someday"}}, kHost, kPage, "a=1"},
  });
}

// Stores kMaxCookies + 6 distinct names on one host and path; the jar keeps only kMaxCookies of
// them, dropping the oldest first.
TEST(NetCookies, JarHasABound) {
  CookieJar jar;
  // Names run c0, c1, ... so each store is a new cookie rather than a replacement.
  for (std::size_t i = 0; i < CookieJar::kMaxCookies + 6; ++i) {
    const std::string cookie = std::string(1, 'c').append(std::to_string(i)).append("=v; Path=/");
    jar.store(CookieHeader::SetCookie, cookie, kHost, "/", kNow);
  }
  EXPECT_EQ(jar.size(), CookieJar::kMaxCookies);
  const std::string line = jar.cookieLine(kHost, "/", kNow);
  // The oldest six made room.
  EXPECT_EQ(line.find("c5="), std::string::npos);
  // rfind with start 0 tests that the line begins with c6, the oldest survivor; equal paths keep
  // cookies in storage order.
  EXPECT_EQ(line.rfind("c6=v; ", 0), 0u);
  // The newest cookie comes last in the line; with 64 kept, the last of the 70 stored is c69.
  EXPECT_NE(line.find("; c69=v"), std::string::npos);
}

// One request's Cookie header line ("Cookie: ", the value, CR LF) stays within 8 KiB: the oldest
// cookies are left out first, whatever their place in the line, and stay in the jar.
TEST(NetCookies, TheCookieLineHasABound) {
  // Three cookies of 2,726 bytes each make a line of exactly 8,182 bytes, 8 KiB with the rest.
  const std::string v(2724, 'v');
  // Each cookie "a=" plus 2724 letters is 2726 bytes, and the two "; " separators add 4, so three
  // such cookies fill exactly the room the line's bound leaves after its fixed overhead.
  static_assert(CookieJar::kMaxCookieLineBytes - CookieJar::kCookieLineOverhead == 3 * 2726 + 2 * 2);
  check({
      {"exactly at the bound", {{"a=" + v}, {"b=" + v}, {"c=" + v}}, kHost, kPage, "a=" + v + "; b=" + v + "; c=" + v},
      {"one byte over: the oldest left out", {{"a=" + v}, {"b=" + v}, {"c=" + v + "w"}}, kHost, kPage,
       "b=" + v + "; c=" + v + "w"},
      // The oldest has the longest path and would come first in the line.
      {"the oldest first, whatever its path",
       {{"a=" + v + "; Path=/cgi-bin/hko"}, {"b=" + v + "; Path=/"}, {"c=" + v + "w; Path=/"}},
       kHost, kPage, "b=" + v + "; c=" + v + "w"},
      {"not the smallest first",
       {{"a=" + v}, {"s=1"}, {"c=" + v}, {"d=" + v}}, kHost, kPage, "s=1; c=" + v + "; d=" + v},
      {"a request that takes fewer is not cut", {{"a=" + v + "; Path=/x"}, {"b=" + v}, {"c=" + v + "w"}}, kHost, kPage,
       "b=" + v + "; c=" + v + "w"},
  });

  // A single answer that fills the jar with 64 cookies of about 4 KiB each.
  CookieJar jar;
  // Each cookie "cN=" plus 4000 letters is about 4004 bytes; two of them with "; " make about
  // 8010, and a third would pass the 8182 bytes left for the value, so only two fit.
  const std::string big(4000, 'v');
  // Exactly kMaxCookies are stored, so the jar's own count bound drops nothing and only the line's
  // bound applies.
  for (std::size_t i = 0; i < CookieJar::kMaxCookies; ++i)
    jar.store(CookieHeader::SetCookie, "c" + std::to_string(i) + "=" + big + "; Path=/", kHost, "/", kNow);
  EXPECT_EQ(jar.size(), CookieJar::kMaxCookies);
  // Cookies are left out oldest first even though all share Path=/, so the two newest, c62 and
  // c63, are the ones sent.
  EXPECT_EQ(jar.cookieLine(kHost, "/", kNow), "c62=" + big + "; c63=" + big) << "the newest two that fit";
  EXPECT_EQ(jar.size(), CookieJar::kMaxCookies) << "the jar keeps the ones left out";
}

// parseCookieDate returns seconds since 1970-01-01 UTC, or nullopt when the text cannot be read as
// a real date and time.
TEST(NetCookies, ExpiryDates) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> expected;
  };
  // The first four rows give one instant in four layouts: the RFC 1123 form, a two-digit year with
  // dashes, the asctime form with a space-padded day, and lower-case names with a full month name
  // and no zone. Dates before 1970 come back negative; year 1601 is accepted and 1600 refused.
  // Impossible dates (29 February in a non-leap year, 31 April, day 32, hour 24, minute 60), a
  // missing time, day, month or year and a five-digit year all yield nullopt.
  const std::vector<Case> cases = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"sun, 6 NOVEMBER 1994 8:49:37", 784111777},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Tue, 29 Feb 2000 12:00:00 GMT", 951825600},
      {"Wed, 09 Jun 2021 10:18:14 GMT", 1623233894},
      {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
      {"Mon, 01 Jan 1601 00:00:00 GMT", -11644473600},
      {"31-Dec-69 00:00:00", 3155673600},
      {"", std::nullopt},
      {"someday", std::nullopt},
      {"Tue, 29 Feb 2001 12:00:00 GMT", std::nullopt},
      {"Thu, 31 Apr 2021 12:00:00 GMT", std::nullopt},
      {"Thu, 32 Jan 2021 12:00:00 GMT", std::nullopt},
      {"Thu, 01 Jan 1600 12:00:00 GMT", std::nullopt},
      {"Thu, 01 Jan 2021 24:00:00 GMT", std::nullopt},
      {"Thu, 01 Jan 2021 23:60:00 GMT", std::nullopt},
      {"Thu, 01 Jan 2021", std::nullopt},
      {"Thu, 01 2021 10:00:00", std::nullopt},
      {"Thu, Jan 2021 10:00:00", std::nullopt},
      {"Thu, 01 Jan 10:00:00", std::nullopt},
      {"Thu, 01 Jan 20211 10:00:00", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // optional's equality compares nullopt with nullopt as equal and a value with a value by that
    // value, so one check serves both kinds of row.
    EXPECT_EQ(parseCookieDate(c.text), c.expected);
  }
}

}  // namespace
}  // namespace cz::net
