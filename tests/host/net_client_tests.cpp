// The client across requests, over the in-memory stream: when it keeps, reuses, retries and drops
// its connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/http.h"
#include "net/memory_stream.h"
#include "net_test_support.h"

namespace cz::net {
namespace {

using test::body;
using test::closedGracefully;
using test::httpError;
using test::okAnswer;
using test::socketFailure;
using test::timePageRequest;

constexpr const char* kPage = "http://time.example.com/cgi-bin/hko/ntimec.pl";

std::string getPage(HttpClient& client, const std::string& url = kPage) {
  return test::outcome([&] { return client.get(url); });
}

std::string requests(int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += timePageRequest("/cgi-bin/hko/ntimec.pl", "time.example.com");
  return all;
}

TEST(NetClient, KeptConnectionCarriesTheNextRequests) {
  MemoryConnector connector;
  MemoryPeer& peer = connector.expect()
                         .send(okAnswer("one"))
                         .send("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone")
                         .send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nthree\r\n0\r\n\r\n");
  HttpClient client(ClientSettings::timePage(), connector);
  EXPECT_EQ(getPage(client), body("one"));
  // A failing status whose answer was read whole leaves the connection fit for the next request.
  EXPECT_EQ(getPage(client), httpError(404, "HTTP/1.1 404 Not Found"));
  EXPECT_EQ(getPage(client), body("three"));
  EXPECT_EQ(connector.connects(), 1);
  EXPECT_EQ(peer.received(), requests(3));
  EXPECT_TRUE(client.connected());
}

// A server may drop a kept connection while the client waits for its next cycle; the request goes
// once more over a new connection, as long as not a byte of an answer had arrived.
TEST(NetClient, DroppedKeptConnectionIsRetriedOnceOnANewOne) {
  struct Case {
    const char* name;
    void (*drop)(MemoryPeer&);
  };
  const std::vector<Case> cases = {
      {"closed", [](MemoryPeer& p) { p.close(); }},
      {"reset", [](MemoryPeer& p) { p.fail(10054); }},
      {"aborted", [](MemoryPeer& p) { p.fail(10053); }},
      {"write reset", [](MemoryPeer& p) { p.failWrites(10054, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryConnector connector;
    MemoryPeer& first = connector.expect().send(okAnswer("first"));
    c.drop(first);
    MemoryPeer& second = connector.expect().send(okAnswer("second"));
    HttpClient client(ClientSettings::timePage(), connector);
    EXPECT_EQ(getPage(client), body("first"));
    EXPECT_EQ(getPage(client), body("second"));
    EXPECT_EQ(connector.connects(), 2);
    EXPECT_EQ(second.received(), requests(1));
    EXPECT_TRUE(first.closedByClient());
  }
}

TEST(NetClient, NoRetryWhenItCouldBeWrong) {
  struct Case {
    const char* name;
    bool keptFirst;  // the failing request goes over a kept connection
    void (*script)(MemoryConnector&);
    std::string expected;
    int connects;
  };
  const std::vector<Case> cases = {
      {"a new connection closed at once", false, [](MemoryConnector& m) { m.expect().close(); }, closedGracefully(), 1},
      {"a new connection reset at once", false, [](MemoryConnector& m) { m.expect().fail(10054); },
       socketFailure(10054, "Connection reset by peer."), 1},
      {"kept connection closed after part of an answer", true,
       [](MemoryConnector& m) { m.expect().send(okAnswer("first")).send("HTTP/1.1 200 OK\r\nCont").close(); },
       closedGracefully(), 1},
      {"kept connection silent", true, [](MemoryConnector& m) { m.expect().send(okAnswer("first")); },
       socketFailure(10060, "Connection timed out."), 1},
      {"kept connection refused by a failing write", true,
       [](MemoryConnector& m) { m.expect().send(okAnswer("first")).failWrites(10065, 1); },
       socketFailure(10065, "No route to host."), 1},
      {"the retry's connection closed as well", true,
       [](MemoryConnector& m) {
         m.expect().send(okAnswer("first")).close();
         m.expect().close();
       },
       closedGracefully(), 2},
      {"the retry's connect refused", true, [](MemoryConnector& m) { m.expect().send(okAnswer("first")).close(); },
       socketFailure(10061, "Connection refused."), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryConnector connector;
    c.script(connector);
    HttpClient client(ClientSettings::timePage(), connector);
    if (c.keptFirst) {
      ASSERT_EQ(getPage(client), body("first"));
    }
    EXPECT_EQ(getPage(client), c.expected);
    EXPECT_EQ(connector.connects(), c.connects);
    EXPECT_FALSE(client.connected());
  }
}

// After any failure the connection is given up, and the next request starts afresh.
TEST(NetClient, FailureDropsTheConnection) {
  MemoryConnector connector;
  MemoryPeer& first = connector.expect().send("HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n");
  connector.expect().send(okAnswer("fresh"));
  HttpClient client(ClientSettings::timePage(), connector);
  EXPECT_EQ(getPage(client), test::badResponse("Invalid HTTP Content-Length: 'x'"));
  EXPECT_FALSE(client.connected());
  EXPECT_TRUE(first.closedByClient());
  EXPECT_EQ(getPage(client), body("fresh"));
  EXPECT_EQ(connector.connects(), 2);
}

TEST(NetClient, ConnectionFailuresAreSocketErrors) {
  struct Case {
    int code;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {10061, "Socket Error # 10061\r\nConnection refused."},
      {10060, "Socket Error # 10060\r\nConnection timed out."},
      {11001, "Socket Error # 11001\r\nHost not found."},
      {10065, "Socket Error # 10065\r\nNo route to host."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    MemoryConnector connector;
    connector.expect().refuse(c.code);
    HttpClient client(ClientSettings::timePage(), connector);
    try {
      client.get(kPage);
      ADD_FAILURE() << "no error";
    } catch (const SocketError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.message(), c.expected);
    }
  }
}

TEST(NetClient, ConnectsWhereTheAddressLeads) {
  MemoryConnector connector;
  connector.expect().send(okAnswer("a"));
  connector.expect().send(okAnswer("b"));
  connector.expect().send(okAnswer("c"));
  HttpClient client(ClientSettings::timePage(), connector);
  EXPECT_EQ(getPage(client, "http://a.example/"), body("a"));
  EXPECT_EQ(connector.lastHost(), "a.example");
  EXPECT_EQ(connector.lastPort(), 80);
  // Another host, then another port of it: each needs a connection of its own.
  EXPECT_EQ(getPage(client, "http://b.example/"), body("b"));
  EXPECT_EQ(connector.lastHost(), "b.example");
  EXPECT_EQ(getPage(client, "http://b.example:8080/"), body("c"));
  EXPECT_EQ(connector.lastPort(), 8080);
  EXPECT_EQ(connector.connects(), 3);
}

TEST(NetClient, BadAddressFailsBeforeConnecting) {
  MemoryConnector connector;
  HttpClient client(ClientSettings::timePage(), connector);
  EXPECT_EQ(getPage(client, "https://time.example.com/"),
            "Error: 'https://time.example.com/' is not a valid HTTP address");
  EXPECT_EQ(connector.connects(), 0);
}

// Bytes nobody asked for would be taken as the next answer; the connection is not used again.
TEST(NetClient, BytesBeyondTheAnswerEndTheConnection) {
  MemoryConnector connector;
  connector.expect().send(okAnswer("x") + "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstale");
  connector.expect().send(okAnswer("fresh"));
  HttpClient client(ClientSettings::timePage(), connector);
  EXPECT_EQ(getPage(client), body("x"));
  EXPECT_FALSE(client.connected());
  EXPECT_EQ(getPage(client), body("fresh"));
}

// The client watches the whole request's bound itself, so a peer that always has bytes ready
// cannot keep a request going past it.
TEST(NetClient, WholeRequestBoundHoldsAgainstAPeerThatIsNeverSilent) {
  ClientSettings noTime = ClientSettings::timePage();
  noTime.requestTimeout = 0;
  MemoryConnector connector;
  connector.expect().send(okAnswer("in time"));
  HttpClient client(noTime, connector);
  EXPECT_EQ(getPage(client), socketFailure(10060, "Connection timed out."));
}

TEST(NetClient, CookiesGoBackInOneLastLine) {
  MemoryConnector connector;
  MemoryPeer& peer = connector.expect()
                         .send(okAnswer("one",
                                        "Set-Cookie: a=1\r\nset-cookie: b=2; Path=/\r\n"
                                        "Set-Cookie2: c=3; Version=1\r\n"))
                         .send(okAnswer("two", "Set-Cookie: a=changed\r\n"))
                         .send(okAnswer("three"));
  HttpClient client(ClientSettings::timePage(), connector);
  EXPECT_EQ(getPage(client), body("one"));
  EXPECT_EQ(getPage(client), body("two"));
  EXPECT_EQ(getPage(client), body("three"));
  const std::string target = "/cgi-bin/hko/ntimec.pl";
  EXPECT_EQ(peer.received(), timePageRequest(target, "time.example.com") +
                                 timePageRequest(target, "time.example.com", "a=1; c=3; b=2") +
                                 timePageRequest(target, "time.example.com", "a=changed; c=3; b=2"));
  EXPECT_EQ(client.cookies().size(), 3u);
}

// One answer fills the jar with 64 cookies of about 4 KiB; the next request's Cookie line still
// stays within the 8 KiB servers take, with the newest cookies.
TEST(NetClient, AJarFullOfLargeCookiesStillSendsOneLineServersTake) {
  std::string setCookies;
  const std::string big(4000, 'v');
  for (int i = 0; i < 64; ++i) setCookies += "Set-Cookie: c" + std::to_string(i) + "=" + big + "; Path=/\r\n";
  MemoryConnector connector;
  MemoryPeer& peer = connector.expect().send(okAnswer("one", setCookies)).send(okAnswer("two"));
  HttpClient client(ClientSettings::timePage(), connector);
  EXPECT_EQ(getPage(client), body("one"));
  EXPECT_EQ(getPage(client), body("two"));
  const std::string target = "/cgi-bin/hko/ntimec.pl";
  EXPECT_EQ(peer.received(), requests(1) + timePageRequest(target, "time.example.com", "c62=" + big + "; c63=" + big));
  const std::string sent = peer.received();
  const std::size_t line = sent.find("\r\nCookie: ");
  ASSERT_NE(line, std::string::npos);
  EXPECT_LE(sent.find("\r\n", line + 2) + 2 - (line + 2), 8192u) << "the Cookie line with its CR LF";
}

// A cookie value with a bare CR would end the Cookie line early for a server that ends lines at CR,
// and what follows would read as a header line of its own; such a cookie is not kept.
TEST(NetClient, ACookieThatWouldSplitTheCookieLineIsNotSentBack) {
  MemoryConnector connector;
  MemoryPeer& peer = connector.expect()
                         .send(okAnswer("one", "Set-Cookie: a=1\rX-Injected: yes\r\nSet-Cookie: b=2\r\n"))
                         .send(okAnswer("two"));
  HttpClient client(ClientSettings::timePage(), connector);
  EXPECT_EQ(getPage(client), body("one"));
  EXPECT_EQ(getPage(client), body("two"));
  EXPECT_EQ(peer.received(),
            requests(1) + timePageRequest("/cgi-bin/hko/ntimec.pl", "time.example.com", "b=2"));
}

TEST(NetClient, CookiesAreForTheirOwnHost) {
  MemoryConnector connector;
  connector.expect().send(okAnswer("a", "Set-Cookie: a=1\r\n"));
  MemoryPeer& other = connector.expect().send(okAnswer("b"));
  HttpClient client(ClientSettings::timePage(), connector);
  EXPECT_EQ(getPage(client, "http://a.example/"), body("a"));
  EXPECT_EQ(getPage(client, "http://b.example/"), body("b"));
  EXPECT_EQ(other.received(), timePageRequest("/", "b.example"));
}

TEST(NetClient, CookiesRefusedWhenNotAllowed) {
  ClientSettings noCookies = ClientSettings::timePage();
  noCookies.allowCookies = false;
  MemoryConnector connector;
  MemoryPeer& peer = connector.expect().send(okAnswer("one", "Set-Cookie: a=1\r\n")).send(okAnswer("two"));
  HttpClient client(noCookies, connector);
  EXPECT_EQ(getPage(client), body("one"));
  EXPECT_EQ(getPage(client), body("two"));
  EXPECT_EQ(peer.received(), requests(2));
  EXPECT_EQ(client.cookies().size(), 0u);
}

// Each version check makes its own client, so the second one sends what the first did, without the
// first one's cookies; the window's client keeps its own.
TEST(NetClient, VersionCheckClientsShareNothing) {
  MemoryConnector connector;
  MemoryPeer& page = connector.expect().send(okAnswer("page", "Set-Cookie: window=1\r\n")).send(okAnswer("again"));
  MemoryPeer& check1 = connector.expect().send("HTTP/1.0 200 OK\r\nSet-Cookie: session=9\r\n\r\nbata1").close();
  MemoryPeer& check2 = connector.expect().send("HTTP/1.0 200 OK\r\n\r\nbata2").close();
  HttpClient window(ClientSettings::timePage(), connector);
  EXPECT_EQ(getPage(window), body("page"));
  const std::string endpoint = "http://time.example.com/banben/guanji.asp";
  {
    HttpClient check(ClientSettings::versionCheck(), connector);
    EXPECT_EQ(check.post(endpoint, ""), "bata1");
  }
  {
    HttpClient check(ClientSettings::versionCheck(), connector);
    EXPECT_EQ(check.post(endpoint, ""), "bata2");
  }
  const std::string post = test::versionCheckRequest("/banben/guanji.asp", "time.example.com");
  EXPECT_EQ(check1.received(), post);
  EXPECT_EQ(check2.received(), post);
  // The window's client still has its connection and its cookie.
  EXPECT_EQ(getPage(window), body("again"));
  EXPECT_EQ(page.received(), requests(1) + timePageRequest("/cgi-bin/hko/ntimec.pl", "time.example.com", "window=1"));
  EXPECT_EQ(connector.connects(), 3);
}

}  // namespace
}  // namespace cz::net
