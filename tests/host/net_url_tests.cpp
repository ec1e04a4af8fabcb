/*
 * Checks parseUrl on plain http addresses: the host, port and request target it extracts, the Host
 * header and path derived from them, and the addresses it refuses. Each refusal is an Error whose
 * message quotes the address exactly as given. The scheme matches in any case while the host keeps
 * its own, and the port is written into the Host header in these cases only when it is not 80.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "net/url.h"

namespace cz::net {
namespace {

TEST(NetUrl, SplitsAnAddressIntoWhatARequestNeeds) {
  struct Case {
    std::string address;
    std::string host;
    std::uint16_t port;
    std::string target;
    std::string hostHeader;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"http://time.example.com/cgi-bin/hko/ntimec.pl", "time.example.com", 80, "/cgi-bin/hko/ntimec.pl",
       "time.example.com", "/cgi-bin/hko/ntimec.pl"},
      {"HTTP://Time.Example.com:80/x", "Time.Example.com", 80, "/x", "Time.Example.com", "/x"},
      {"http://h:8080/banben/guanji.asp", "h", 8080, "/banben/guanji.asp", "h:8080", "/banben/guanji.asp"},
      {"http://h", "h", 80, "/", "h", "/"},
      {"http://h:1", "h", 1, "/", "h:1", "/"},
      {"http://h:65535/", "h", 65535, "/", "h:65535", "/"},
      {"http://h/a/b?c=1&d=/e", "h", 80, "/a/b?c=1&d=/e", "h", "/a/b"},
      {"http://h?q", "h", 80, "/?q", "h", "/"},
      {"http://h/page#part", "h", 80, "/page", "h", "/page"},
      {"http://127.0.0.1:5000/", "127.0.0.1", 5000, "/", "127.0.0.1:5000", "/"},
      {"http://[::1]:8080/x", "::1", 8080, "/x", "[::1]:8080", "/x"},
      {"http://[::1]/", "::1", 80, "/", "[::1]", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const Url url = parseUrl(c.address);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.target, c.target);
    EXPECT_EQ(url.hostHeader(), c.hostHeader);
    EXPECT_EQ(url.path(), c.path);
  }
}

TEST(NetUrl, RefusesWhatIsNoPlainHttpAddress) {
  // Refused here: no scheme or another scheme, an empty host, an empty, zero, over-65535 or
  // non-digit port, user info, a space or CR LF in the target, an unclosed bracket, text after
  // ']', and a second colon outside brackets.
  const std::vector<std::string> addresses = {
      "",
      "time.example.com/x",
      "https://h/",
      "ftp://h/",
      "http:/h/",
      "http://",
      "http:///x",
      "http://:80/",
      "http://h:/",
      "http://h:0/",
      "http://h:65536/",
      "http://h:123456/",
      "http://h:8o/",
      "http://user@h/",
      "http://h/a b",
      "http://h/a\r\nX: y",
      "http://[::1/",
      "http://[::1]x/",
      "http://a:b:c/",
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    try {
      parseUrl(address);
      // Reaching this line means parseUrl returned, which fails the case; an exception other than
      // Error leaves the loop and fails the whole test.
      ADD_FAILURE() << "taken as an address";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), "'" + address + "' is not a valid HTTP address");
    }
  }
}

}  // namespace
}  // namespace cz::net
