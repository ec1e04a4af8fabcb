// The client over the operating system's sockets against a scripted server on 127.0.0.1: the same
// cases run on the host (POSIX sockets) and under Wine (Winsock). The protocol's finer points are
// checked over the in-memory stream in tests/host; these cases are about connections and waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "net/http.h"
#include "net_test_support.h"

namespace cz::net::test {
namespace {

using Connection = ServerConnection;

// Short bounds, so that the hostile servers' cases end quickly; the failures are asserted, not the time.
ClientSettings shortBounds(ClientSettings s, Millis request, Millis read = 5000) {
  s.requestTimeout = request;
  s.readTimeout = read;
  s.connectTimeout = 2000;
  return s;
}

std::string numbered(int i) { return "answer " + std::to_string(i); }

std::string hex(std::size_t n) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdef"[n % 16]);
    n /= 16;
  } while (n > 0);
  return digits;
}

TEST(NetTransport, KeptConnectionCarriesSeveralRequests) {
  LoopbackServer server({[](Connection& c) {
    for (int i = 1; i <= 3; ++i) {
      if (c.readRequest().empty()) return;
      c.send(okAnswer(numbered(i)));
    }
    c.waitForClientClose();
  }});
  HttpClient client(ClientSettings::timePage());
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(outcome([&] { return client.get(server.url("/cgi-bin/hko/ntimec.pl")); }), body(numbered(i)));
    EXPECT_TRUE(client.connected());
  }
  client.disconnect();
  EXPECT_EQ(server.accepted(), 1);
  const std::vector<std::string> seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  for (const std::string& request : seen) {
    EXPECT_EQ(request, timePageRequest("/cgi-bin/hko/ntimec.pl", server.hostHeader()));
  }
}

// However the first connection ends, the second request gets its answer over a new one.
TEST(NetTransport, OpensANewConnectionWhenTheFirstHasEnded) {
  struct Case {
    const char* name;
    std::string firstAnswer;
    bool clientKnows;  // from the answer itself, without trying the connection again
  };
  const std::vector<Case> cases = {
      {"server closes a kept connection unannounced", okAnswer(numbered(1)), false},
      {"Connection: close", okAnswer(numbered(1), "Connection: close\r\n"), true},
      {"HTTP/1.0 without keep-alive", "HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\n" + numbered(1), true},
      {"body up to the close", "HTTP/1.1 200 OK\r\n\r\n" + numbered(1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = c.firstAnswer;
    LoopbackServer server({[first](Connection& conn) {
                             if (!conn.readRequest().empty()) conn.send(first);
                           },
                           [](Connection& conn) {
                             if (!conn.readRequest().empty()) conn.send(okAnswer(numbered(2)));
                             conn.waitForClientClose();
                           }});
    HttpClient client(ClientSettings::timePage());
    EXPECT_EQ(outcome([&] { return client.get(server.url("/")); }), body(numbered(1)));
    if (c.clientKnows) {
      EXPECT_FALSE(client.connected());
    } else {
      // The server has closed the first connection, so that the kept connection is really dead
      // (on loopback the close is at the client's side once the server's call returns).
      ASSERT_TRUE(waitFor([&] { return server.ended() == 1; }));
    }
    EXPECT_EQ(outcome([&] { return client.get(server.url("/")); }), body(numbered(2)));
    client.disconnect();
    EXPECT_EQ(server.accepted(), 2);
  }
}

// Whatever a server sends on a kept connection while no request is out is no answer: the next
// request goes over a new connection and gets its own.
TEST(NetTransport, BytesOnAnIdleKeptConnectionAreNeverTheNextAnswer) {
  const std::vector<std::pair<const char*, std::string>> unasked = {
      {"an unasked answer", okAnswer("stale")},
      {"a late body after the answer", "late body bytes"},
      {"a header line", "X-Late: 1\r\n"},
  };
  for (const auto& [name, bytes] : unasked) {
    SCOPED_TRACE(name);
    // The unasked bytes go out once the client has been seen to keep the connection, and the next
    // request waits until they are out (on loopback, at the client's side once the send returns).
    std::atomic<bool> kept{false}, unaskedSent{false};
    LoopbackServer server({[&, bytes = bytes](Connection& c) {
                             if (c.readRequest().empty()) return;
                             c.send(okAnswer(numbered(1)));
                             waitFor([&] { return kept.load(); });
                             c.send(bytes);
                             unaskedSent = true;
                             c.waitForClientClose();
                           },
                           [](Connection& c) {
                             if (!c.readRequest().empty()) c.send(okAnswer(numbered(2)));
                             c.waitForClientClose();
                           }});
    HttpClient client(ClientSettings::timePage());
    EXPECT_EQ(outcome([&] { return client.get(server.url("/")); }), body(numbered(1)));
    EXPECT_TRUE(client.connected());
    kept = true;
    ASSERT_TRUE(waitFor([&] { return unaskedSent.load(); }));
    EXPECT_EQ(outcome([&] { return client.get(server.url("/")); }), body(numbered(2)));
    client.disconnect();
    EXPECT_EQ(server.accepted(), 2);
  }
}

// Interim answers come first, on their own, and the final one follows once the server is done:
// the client reads past each (101 but refused), and the connection stays in step for the next request.
TEST(NetTransport, InterimAnswersBeforeTheFinalOneArePassedOver) {
  const std::string hints = "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> interim;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"100", {"HTTP/1.1 100 Continue\r\n\r\n"}, body(numbered(1))},
      {"102", {"HTTP/1.1 102 Processing\r\n\r\n"}, body(numbered(1))},
      {"103", {hints}, body(numbered(1))},
      {"102 and 103", {"HTTP/1.1 102 Processing\r\n\r\n", hints}, body(numbered(1))},
      {"101", {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n"},
       httpError(101, "HTTP/1.1 101 Switching Protocols")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each interim answer goes out once the previous bytes have reached the client's side.
    LoopbackServer server({[interim = c.interim](Connection& conn) {
      if (conn.readRequest().empty()) return;
      for (const std::string& answer : interim) {
        if (!conn.send(answer)) return;
        sleepMillis(30);
      }
      conn.send(okAnswer(numbered(1)));
      if (!conn.readRequest().empty()) conn.send(okAnswer(numbered(2)));
      conn.waitForClientClose();
    }});
    HttpClient client(ClientSettings::timePage());
    EXPECT_EQ(outcome([&] { return client.get(server.url("/")); }), c.expected);
    if (c.expected == body(numbered(1))) {
      EXPECT_TRUE(client.connected());
      EXPECT_EQ(outcome([&] { return client.get(server.url("/")); }), body(numbered(2)));
      EXPECT_EQ(server.accepted(), 1);
    } else {
      EXPECT_FALSE(client.connected());
    }
    client.disconnect();
  }
}

TEST(NetTransport, VersionCheckPostGoesOutByteForByte) {
  LoopbackServer server({[](Connection& c) {
    if (!c.readRequest().empty()) c.send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nbata1");
  }});
  HttpClient client(ClientSettings::versionCheck());
  EXPECT_EQ(outcome([&] { return client.post(server.url("/banben/guanji.asp"), ""); }), body("bata1"));
  const std::vector<std::string> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], versionCheckRequest("/banben/guanji.asp", server.hostHeader()));
}

TEST(NetTransport, RefusedPort) {
  HttpClient client(ClientSettings::timePage());
  const std::string url = "http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/";
  EXPECT_EQ(outcome([&] { return client.get(url); }), socketFailure(10061, "Connection refused."));
  EXPECT_FALSE(client.connected());
}

// Linux (and Wine over it) leaves a connect to a full queue unanswered. Windows answers it with a
// refusal (WSAECONNREFUSED), which its own stack may retry before reporting: there the connect is
// refused, or times out if the retries outlast the bound.
TEST(NetTransport, ConnectThatIsNeverAnsweredFailsWithinItsBound) {
  FullListener listener;
  ClientSettings settings = ClientSettings::timePage();
  settings.connectTimeout = 300;
  HttpClient client(settings);
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/";
  const std::string result = outcome([&] { return client.get(url); });
  const std::string timedOut = socketFailure(10060, "Connection timed out.");
#ifdef _WIN32
  if (!runningUnderWine()) {
    EXPECT_TRUE(result == timedOut || result == socketFailure(10061, "Connection refused.")) << result;
  } else {
    EXPECT_EQ(result, timedOut);
  }
#else
  EXPECT_EQ(result, timedOut);
#endif
  EXPECT_FALSE(client.connected());
}

TEST(NetTransport, NameOfTheLoopbackHostResolves) {
  LoopbackServer server({[](Connection& c) {
    if (!c.readRequest().empty()) c.send(okAnswer("by name"));
    c.waitForClientClose();
  }});
  HttpClient client(ClientSettings::timePage());
  EXPECT_EQ(outcome([&] { return client.get("http://localhost:" + std::to_string(server.port()) + "/"); }),
            body("by name"));
}

// Answers of every size arrive whole, in many reads, however they are framed.
TEST(NetTransport, LargeBodiesArriveWhole) {
  std::string big;
  for (int i = 0; big.size() < 600'000; ++i) big += std::to_string(i) + (i % 16 == 0 ? "\r\n" : " ");
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < big.size(); at += 4096) {
    const std::string piece = big.substr(at, 4096);
    chunked += hex(piece.size()) + "\r\n" + piece + "\r\n";
  }
  chunked += "0\r\n\r\n";
  const std::vector<std::pair<const char*, std::string>> answers = {
      {"Content-Length", okAnswer(big)},
      {"chunked", chunked},
      {"until the close", "HTTP/1.0 200 OK\r\n\r\n" + big},
  };
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    LoopbackServer server({[answer = answer](Connection& c) {
      if (!c.readRequest().empty()) c.send(answer);
    }});
    HttpClient client(ClientSettings::timePage());
    const std::string got = outcome([&] { return client.get(server.url("/")); });
    EXPECT_EQ(got.size(), body(big).size());
    EXPECT_TRUE(got == body(big));
  }
}

// A server that misbehaves makes the request fail with a clear error, within the bounds.
TEST(NetTransport, HostileServersFailTheRequest) {
  struct Case {
    const char* name;
    LoopbackServer::Script script;
    ClientSettings settings;
    std::string expected;
  };
  const ClientSettings page = ClientSettings::timePage();
  ClientSettings smallHeader = page;
  smallHeader.maxHeaderBytes = 16 * 1024;
  const std::vector<Case> cases = {
      {"accepts and never answers",
       [](Connection& c) {
         c.readRequest();
         c.waitForClientClose();
       },
       shortBounds(page, 300), socketFailure(10060, "Connection timed out.")},
      {"stops answering halfway, within the request's bound but past one read's",
       [](Connection& c) {
         if (!c.readRequest().empty()) c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
         c.waitForClientClose();
       },
       shortBounds(page, 8000, 300), socketFailure(10060, "Connection timed out.")},
      {"trickles one byte at a time",
       [](Connection& c) {
         if (!c.readRequest().empty()) c.trickle(okAnswer(std::string(200, 'x')), 50);
         c.waitForClientClose();
       },
       shortBounds(page, 400), socketFailure(10060, "Connection timed out.")},
      {"resets the connection halfway through the body",
       [](Connection& c) {
         if (!c.readRequest().empty()) c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nten bytes.");
         sleepMillis(50);
         c.reset();
       },
       // The reset is in before the client reads on, which Wine reports as an orderly close.
       page, runningUnderWine() ? closedGracefully() : socketFailure(10054, "Connection reset by peer.")},
      {"closes halfway through the body",
       [](Connection& c) {
         if (!c.readRequest().empty()) c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nten bytes.");
       },
       page, closedGracefully()},
      {"closes without a word", [](Connection& c) { c.readRequest(); }, page, closedGracefully()},
      {"answers with garbage",
       [](Connection& c) {
         if (!c.readRequest().empty()) c.send("SSH-2.0-OpenSSH_9.2\r\n");
         c.waitForClientClose();
       },
       page, badResponse("Invalid HTTP status line: 'SSH-2.0-OpenSSH_9.2'")},
      {"sends header lines without end",
       [](Connection& c) {
         if (c.readRequest().empty() || !c.send("HTTP/1.1 200 OK\r\n")) return;
         for (int i = 0; i < 100'000 && c.send("X-Filler: 0123456789\r\n"); ++i) {
         }
       },
       smallHeader, badResponse("HTTP response header longer than 16384 bytes")},
      {"sends a bad chunk size",
       [](Connection& c) {
         if (!c.readRequest().empty())
           c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nq\r\n");
         c.waitForClientClose();
       },
       page, badResponse("Invalid HTTP chunk size: 'q'")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server({c.script});
    HttpClient client(c.settings);
    EXPECT_EQ(outcome([&] { return client.get(server.url("/")); }), c.expected);
    EXPECT_FALSE(client.connected());
  }
}


// ---- In a private network (tests/net/in-private-network.sh): names the test controls. ----

Millis elapsedSince(Millis start) { return monotonicMillis() - start; }

// "twofold.test" is ::1 first, then 127.0.0.1; "manyfold.test" is ::1 25 times, then 127.0.0.1. The
// next address is tried 250 ms after the first if that has not connected, the families alternating,
// so addresses that drop silently hide none of the others, nor a run of them the other family; and
// all the attempts together stay within the connect bound.
TEST(NetPrivateNetwork, EveryAddressOfANameIsTriedWithinTheConnectBound) {
  if (!inPrivateNetwork()) GTEST_SKIP() << "needs the names of tests/net/in-private-network.sh";
  enum class Ipv6 { Silent, Refusing };
  struct Case {
    const char* name;
    const char* host;
    Ipv6 first;
    bool secondSilent;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"::1 drops silently, 127.0.0.1 answers", "twofold.test", Ipv6::Silent, false, body("from 127.0.0.1")},
      {"::1 refuses, 127.0.0.1 answers", "twofold.test", Ipv6::Refusing, false, body("from 127.0.0.1")},
      {"both drop silently", "twofold.test", Ipv6::Silent, true, socketFailure(10060, "Connection timed out.")},
      {"25 times ::1 drops silently, 127.0.0.1 answers", "manyfold.test", Ipv6::Silent, false,
       body("from 127.0.0.1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server({[](Connection& conn) {
      if (!conn.readRequest().empty()) conn.send(okAnswer("from 127.0.0.1"));
      conn.waitForClientClose();
    }});
    std::uint16_t port = server.port();
    std::unique_ptr<FullListener> silentV4;
    if (c.secondSilent) {
      silentV4 = std::make_unique<FullListener>();
      port = silentV4->port();
    }
    std::unique_ptr<FullListener> silentV6;
    if (c.first == Ipv6::Silent) silentV6 = std::make_unique<FullListener>(port, true);
    ClientSettings settings = ClientSettings::timePage();
    settings.connectTimeout = 1500;
    HttpClient client(settings);
    const Millis start = monotonicMillis();
    EXPECT_EQ(outcome([&] { return client.get("http://" + std::string(c.host) + ":" + std::to_string(port) + "/"); }),
              c.expected);
    // A silent first address used to take the whole bound and hide the second.
    EXPECT_LT(elapsedSince(start), settings.connectTimeout + 500);
  }
}

// A resolver that answers A queries at once and drops AAAA ones, as some home routers and DNS proxies
// do: the AAAA lookup hangs (here for 2 x 30 s), but each request connects to the IPv4 address once
// the A lookup has answered, a clock correction cycle after another. The machine here has an IPv6
// address besides ::1 (in-private-network.sh), so the AAAA query is made.
TEST(NetPrivateNetwork, AResolverThatDropsAaaaQueriesCostsNoCycle) {
  if (!inPrivateNetwork()) GTEST_SKIP() << "needs the resolver of tests/net/in-private-network.sh";
  // The network's own resolver (silent-resolver.py --answer-a), or the test's.
  const char* external = std::getenv("CZ_RESOLVER_ANSWERS_A");
  const bool ownResolver = external == nullptr || std::string(external) != "1";
  if (ownResolver && runningUnderWine()) {
    GTEST_SKIP() << "under Wine glibc's resolver takes no answer from the test's own socket; "
                    "net_transport_private_network_aaaa_win runs this case with silent-resolver.py";
  }
  std::optional<SilentResolver> resolver;
  if (ownResolver) resolver.emplace(SilentResolver::Answers::OnlyA);
  constexpr int kCycles = 4;
  std::vector<LoopbackServer::Script> scripts;
  for (int i = 1; i <= kCycles; ++i) {
    scripts.push_back([i](Connection& conn) {
      if (!conn.readRequest().empty()) conn.send(okAnswer(numbered(i), "Connection: close\r\n"));
    });
  }
  LoopbackServer server(scripts, 60'000);
  ClientSettings settings = ClientSettings::timePage();
  settings.connectTimeout = 3000;
  HttpClient client(settings);
  const std::string url = "http://time.noaaaa.test:" + std::to_string(server.port()) + "/cgi-bin/hko/ntimec.pl";
  for (int i = 1; i <= kCycles; ++i) {
    SCOPED_TRACE(i);
    const Millis start = monotonicMillis();
    EXPECT_EQ(outcome([&] { return client.get(url); }), body(numbered(i)));
    // Within the connect bound, which the lookup of both at once took whole.
    EXPECT_LT(elapsedSince(start), settings.connectTimeout);
  }
  EXPECT_EQ(server.accepted(), kCycles);
  if (!resolver) return;
  const std::vector<std::string> queries = resolver->queriesAsked();
  EXPECT_NE(std::find(queries.begin(), queries.end(), "time.noaaaa.test AAAA"), queries.end())
      << ::testing::PrintToString(queries);
  EXPECT_NE(std::find(queries.begin(), queries.end(), "time.noaaaa.test A"), queries.end())
      << ::testing::PrintToString(queries);
  resolver->answerDropped();
}

// A resolver that never answers: each request fails when its connect bound or its whole bound
// runs out, not when the resolver gives up (here after 2 x 30 s). A name has one lookup at a time:
// its later requests wait for the one left behind within their own bounds and start none. Other
// names are looked up on their own, four names at most: a fifth fails at once and is not asked
// for. A name the hosts file holds resolves all the while.
TEST(NetPrivateNetwork, LookupThatIsNeverAnsweredFailsWithinTheBoundsAndHoldsNoOtherName) {
  if (!inPrivateNetwork()) GTEST_SKIP() << "needs the resolver of tests/net/in-private-network.sh";
  SilentResolver resolver;
  LoopbackServer server({[](Connection& conn) {
    if (!conn.readRequest().empty()) conn.send(okAnswer("from 127.0.0.1"));
    conn.waitForClientClose();
  }});
  const std::string tryAgain = socketFailure(11002, "Host not found, try again later.");
  struct Case {
    const char* name;
    Millis connect;
    Millis request;
    std::string host;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"the connect bound", 700, 8000, "time.silent.test", tryAgain},
      {"the connect bound again, the same name", 700, 8000, "time.silent.test", tryAgain},
      {"a name of the hosts file", 5000, 8000, "twofold.test:" + std::to_string(server.port()),
       body("from 127.0.0.1")},
      {"the whole request's bound, another name", 5000, 600, "other.silent.test", tryAgain},
      {"the connect bound, a third name", 700, 8000, "maker.silent.test", tryAgain},
      {"a fourth name", 700, 8000, "fourth.silent.test", tryAgain},
      {"a fifth name, while four hang", 5000, 8000, "fifth.silent.test", tryAgain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientSettings settings = ClientSettings::timePage();
    settings.connectTimeout = c.connect;
    settings.requestTimeout = c.request;
    HttpClient client(settings);
    const std::string url = "http://" + c.host + "/";
    const Millis start = monotonicMillis();
    EXPECT_EQ(outcome([&] { return client.get(url); }), c.expected);
    EXPECT_LT(elapsedSince(start), std::min(c.connect, c.request) + 500);
    if (c.expected == tryAgain) {
      EXPECT_FALSE(client.connected());
    }
  }
  // The names asked for, each once however often the resolver's retries ask; a lookup's thread may
  // ask after its request has given up.
  std::vector<std::string> asked;
  const Deadline limit = Deadline::in(10'000);
  do {
    asked = resolver.namesAsked();
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  } while (asked.size() < 4 && !limit.passed());
  EXPECT_EQ(asked, (std::vector<std::string>{"fourth.silent.test", "maker.silent.test", "other.silent.test",
                                             "time.silent.test"}));
}

}  // namespace
}  // namespace cz::net::test
