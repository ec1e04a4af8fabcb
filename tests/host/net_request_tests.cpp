/*
 * Checks that the request writer turns settings, method, URL, body and cookies into exact bytes,
 * and that each client sends those same bytes on its connection. The first test drives
 * writeRequest from a table, comparing against the test helpers' forms or requests written out in
 * full. The second queues scripted peers on an in-memory connector, lets each client make one
 * request, and compares what each peer received. The two tests share nothing, so either may run
 * alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/memory_stream.h"
#include "net/request_writer.h"
#include "net/url.h"
#include "net_test_support.h"

namespace cz::net {
namespace {

using test::timePageRequest;
using test::versionCheckRequest;

TEST(NetRequest, BytesOfEachFormExactly) {
  // Two variants of the time-page settings, one with keepAlive off and one at HTTP/1.0, so the
  // Connection line and the version in the request line are each seen changing alone.
  ClientSettings closing = ClientSettings::timePage();
  closing.keepAlive = false;
  ClientSettings http10Get = ClientSettings::timePage();
  http10Get.version = HttpVersion::Http10;
  struct Case {
    const char* name;
    ClientSettings settings;
    Method method;
    std::string url;
    std::string body;
    std::string cookies;
    std::string expected;
  };
  // An explicit port 80 is left out of the Host line, while any other port, and a bracketed IPv6
  // literal with its port, is kept. The written-out form row fixes the header order and shows
  // Content-Length counting the body's 7 bytes.
  const std::vector<Case> cases = {
      {"time page", ClientSettings::timePage(), Method::Get, "http://time.example.com/cgi-bin/hko/ntimec.pl", "", "",
       timePageRequest("/cgi-bin/hko/ntimec.pl", "time.example.com")},
      {"time page, port 80 written out", ClientSettings::timePage(), Method::Get,
       "http://time.example.com:80/cgi-bin/hko/ntimec.pl", "", "",
       timePageRequest("/cgi-bin/hko/ntimec.pl", "time.example.com")},
      {"time page on another port", ClientSettings::timePage(), Method::Get,
       "http://time.example.com:8080/cgi-bin/hko/ntimec.pl", "", "",
       timePageRequest("/cgi-bin/hko/ntimec.pl", "time.example.com:8080")},
      {"time page with cookies", ClientSettings::timePage(), Method::Get, "http://t.example/p?x=1", "", "a=1; b=2",
       timePageRequest("/p?x=1", "t.example", "a=1; b=2")},
      {"version check", ClientSettings::versionCheck(), Method::Post, "http://www.example.com/banben/guanji.asp", "",
       "", versionCheckRequest("/banben/guanji.asp", "www.example.com")},
      {"version check on another port", ClientSettings::versionCheck(), Method::Post,
       "http://www.example.com:81/banben/guanji.asp", "", "",
       versionCheckRequest("/banben/guanji.asp", "www.example.com:81")},
      {"a form with a body and cookies", ClientSettings::versionCheck(), Method::Post, "http://h/f", "k=v&w=2", "c=3",
       "POST /f HTTP/1.0\r\nConnection: keep-alive\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 7\r\nHost: h\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
       "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\nCookie: c=3\r\n\r\nk=v&w=2"},
      {"HTTP/1.1 without keep-alive", closing, Method::Get, "http://h/", "", "",
       "GET / HTTP/1.1\r\nConnection: close\r\nHost: h\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
       "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
      {"HTTP/1.0 GET with keep-alive", http10Get, Method::Get, "http://h/", "", "",
       "GET / HTTP/1.0\r\nConnection: keep-alive\r\nHost: h\r\nAccept: text/html, */*\r\n"
       "Accept-Encoding: identity\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
      {"IPv6 address", ClientSettings::timePage(), Method::Get, "http://[::1]:8080/", "", "",
       timePageRequest("/", "[::1]:8080")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writeRequest(c.settings, c.method, parseUrl(c.url), c.body, c.cookies), c.expected);
  }
}

// The same bytes reach the peer through the client, for each of the program's two clients.
TEST(NetRequest, ClientsSendTheirFormsOverTheStream) {
  MemoryConnector connector;
  // The first connection reaches timeServer and the second makerServer, as the received bytes
  // below require; the maker peer closes after its reply, which ends an HTTP/1.0 body that has no
  // length.
  MemoryPeer& timeServer = connector.expect().send(test::okAnswer("ok"));
  MemoryPeer& makerServer = connector.expect().send("HTTP/1.0 200 OK\r\n\r\nbata1").close();

  HttpClient window(ClientSettings::timePage(), connector);
  EXPECT_EQ(window.get("http://time.example.com/cgi-bin/hko/ntimec.pl"), "ok");
  EXPECT_EQ(timeServer.received(), timePageRequest("/cgi-bin/hko/ntimec.pl", "time.example.com"));

  // A separate client, so this request makes its own connection instead of reusing the time
  // page's.
  HttpClient versionCheck(ClientSettings::versionCheck(), connector);
  EXPECT_EQ(versionCheck.post("http://www.example.com/banben/guanji.asp", ""), "bata1");
  EXPECT_EQ(makerServer.received(), versionCheckRequest("/banben/guanji.asp", "www.example.com"));
}

}  // namespace
}  // namespace cz::net
