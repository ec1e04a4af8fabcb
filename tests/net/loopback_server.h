// A scripted HTTP server on 127.0.0.1 for the transport's tests, over the platform's own sockets
// (POSIX on the host, Winsock under Wine). It listens on an ephemeral port and serves one script per
// accepted connection, in order, on a thread of its own. It stops by itself once the scripts are
// done or its lifetime has passed, whichever comes first, so a broken client cannot hang a test.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cz::net::test {

using NativeSocket = std::intptr_t;

void sleepMillis(int ms);
// Waits for a state rather than a moment: true once done() holds, false after limitMs.
bool waitFor(const std::function<bool()>& done, int limitMs = 10000);

// Wine's sockets differ from Windows' in one point these tests meet: a reset that has arrived before
// the receive call is reported as an orderly close (Wine 8; a receive already waiting sees the reset).
bool runningUnderWine();

class LoopbackServer;

// One accepted connection, as a script sees it. No call waits past the server's stop.
class ServerConnection {
public:
  ServerConnection(NativeSocket s, LoopbackServer& server) : socket_(s), server_(server) {}

  // One request: its head and a body of its Content-Length. Empty when the client closed first.
  std::string readRequest();
  // False once the client is gone.
  bool send(std::string_view bytes);
  // One byte every `everyMs`, until all are sent, the client is gone or the server stops.
  void trickle(std::string_view bytes, int everyMs);
  // Until the client closes its side (or the server stops).
  void waitForClientClose();
  // Ends the connection with a reset rather than an orderly close.
  void reset();
  bool isReset() const { return reset_; }

private:
  NativeSocket socket_;
  LoopbackServer& server_;
  std::string pending_;
  bool reset_ = false;
};

class LoopbackServer {
public:
  using Script = std::function<void(ServerConnection&)>;

  explicit LoopbackServer(std::vector<Script> scripts, int lifetimeMs = 15000);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port><path>"
  std::string url(std::string_view path) const;
  std::string hostHeader() const;

  int accepted() const { return accepted_; }
  // Connections whose script has ended and whose socket the server has closed (or reset).
  int ended() const { return ended_; }
  std::vector<std::string> requests() const;
  bool stopping() const;

  // A port on 127.0.0.1 where nothing listens.
  static std::uint16_t unusedPort();

private:
  friend class ServerConnection;
  void run();
  void noteRequest(const std::string& request);

  std::vector<Script> scripts_;
  NativeSocket listener_;
  std::uint16_t port_ = 0;
  std::int64_t endMillis_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> ended_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A listener on 127.0.0.1 (or ::1) that never accepts, its queue filled at once by connections of its
// own, so that a further connect is never answered: an address that silently drops. Port 0 takes
// an ephemeral one.
class FullListener {
public:
  explicit FullListener(std::uint16_t port = 0, bool ipv6 = false);
  ~FullListener();
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  std::uint16_t port() const { return port_; }

private:
  NativeSocket listener_;
  std::vector<NativeSocket> fillers_;
  std::uint16_t port_ = 0;
};

// A name server on 127.0.0.53 port 53 that reads every query and notes the names asked for. It
// never answers; or, as broken home routers and DNS proxies do, it answers A queries (with
// 127.0.0.1) and drops AAAA ones.
class SilentResolver {
public:
  enum class Answers { None, OnlyA };
  explicit SilentResolver(Answers answers = Answers::None);
  ~SilentResolver();
  SilentResolver(const SilentResolver&) = delete;
  SilentResolver& operator=(const SilentResolver&) = delete;
  std::vector<std::string> namesAsked() const;
  // "name A", "name AAAA" (or "name type N"), in the order asked.
  std::vector<std::string> queriesAsked() const;
  // Answers the queries dropped so far, at last, with no address: the lookups left behind end, and
  // hold no place of the client's in the next case.
  void answerDropped();

private:
  struct Dropped {
    std::string query;  // its header and question
    std::string from;   // the sender's address, as the socket calls take it
  };
  NativeSocket socket_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
  std::vector<std::string> queries_;
  std::vector<Dropped> dropped_;
  std::thread thread_;
};

// Whether this program runs in the private network of tests/net/in-private-network.sh, where
// "twofold.test" is ::1 and then 127.0.0.1, "manyfold.test" ::1 25 times and then 127.0.0.1, and every
// other name goes to a SilentResolver.
bool inPrivateNetwork();

}  // namespace cz::net::test
