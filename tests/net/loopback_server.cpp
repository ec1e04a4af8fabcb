/*
 * Gives the tests small network fixtures over the platform's own sockets: a scripted TCP server on
 * loopback, a listener whose queue is kept full, and a UDP name server on 127.0.0.53.
 * LoopbackServer's constructor binds an ephemeral port and starts run() on its own thread. run()
 * accepts one connection per script, in order, hands it over as a ServerConnection and closes it
 * once the script returns. ServerConnection's waits poll stopping() every 50 ms. Requests it reads
 * are stored under the server's mutex for requests(). SilentResolver's thread notes each query
 * under its own mutex and, with OnlyA, answers A queries and keeps other types for
 * answerDropped().
 */
#include "loopback_server.h"

// The few differences between Winsock and POSIX sockets, kept to this block.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace cz::net::test {
namespace {

#ifdef _WIN32
using Sock = SOCKET;
const Sock kNoSocket = INVALID_SOCKET;
constexpr int kSendFlags = 0;
void closeSocket(Sock s) { ::closesocket(s); }
// Both platforms' clocks are monotonic milliseconds, so a change of the wall clock cannot move
// endMillis_.
std::int64_t nowMillis() { return static_cast<std::int64_t>(::GetTickCount64()); }
void startSockets() {
  // The lambda runs once per process, at the first call; later calls only test its stored result,
  // so a failed startup throws on every call.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup failed");
}
#else
using Sock = int;
const Sock kNoSocket = -1;
// A client that has gone away must fail the send, not raise SIGPIPE in the test program.
constexpr int kSendFlags = MSG_NOSIGNAL;
void closeSocket(Sock s) { ::close(s); }
std::int64_t nowMillis() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  // For example, tv_sec 3 and tv_nsec 250'000'000 give 3250.
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}
void startSockets() {}
#endif

// NativeSocket is intptr_t, wide enough for a SOCKET or an int descriptor; every socket call
// converts back through here.
Sock sock(NativeSocket s) { return static_cast<Sock>(s); }

// Whether the socket has something to read (data, a close or an error) within `ms`.
bool readable(Sock s, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // select may alter the timeval, so it is built afresh on each call; 50 ms gives {0, 50000},
  // seconds and microseconds.
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  // A select error (-1) counts as not readable, like a timeout.
  return ::select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &limit) > 0;
}

// 127.0.0.1 or ::1 at `port`, and the length of the address.
sockaddr_storage loopbackAddress(std::uint16_t port, bool ipv6, socklen_t& len) {
  // Zeroed, so the fields not set below (flow info, scope id, padding) are zero.
  sockaddr_storage storage{};
  if (ipv6) {
    auto& addr = reinterpret_cast<sockaddr_in6&>(storage);
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    addr.sin6_port = htons(port);
    len = sizeof addr;
  } else {
    auto& addr = reinterpret_cast<sockaddr_in&>(storage);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    len = sizeof addr;
  }
  return storage;
}

// Port 0 takes an ephemeral port, which `port` then holds.
Sock listenOnLoopback(std::uint16_t& port, int backlog = 8, bool ipv6 = false) {
  startSockets();
  Sock s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (s == kNoSocket) throw std::runtime_error("socket failed");
  socklen_t len = 0;
  sockaddr_storage storage = loopbackAddress(port, ipv6, len);
  sockaddr* addr = reinterpret_cast<sockaddr*>(&storage);
  // The chain stops at the first failing call, and the socket is closed before throwing.
  if (::bind(s, addr, len) != 0 || ::listen(s, backlog) != 0 || ::getsockname(s, addr, &len) != 0) {
    closeSocket(s);
    throw std::runtime_error(ipv6 ? "cannot listen on ::1" : "cannot listen on 127.0.0.1");
  }
  // getsockname wrote the bound address back into storage, so with port 0 this reads the port the
  // system chose.
  port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port : reinterpret_cast<sockaddr_in&>(storage).sin_port);
  return s;
}

// Lower-cases a copy so the name matches in any case. It looks for the name after a CRLF, so the
// head must start with the status line. Without the header it returns 0.
std::size_t contentLength(std::string_view head) {
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  std::size_t n = 0;
  // 17 is the length of "\r\ncontent-length:". Spaces anywhere in the value are skipped and digits
  // accumulate up to the first other character: ": 1 2\r\n" gives 12.
  for (std::size_t i = at + 17; i < lower.size() && (lower[i] == ' ' || (lower[i] >= '0' && lower[i] <= '9')); ++i) {
    if (lower[i] != ' ') n = n * 10 + static_cast<std::size_t>(lower[i] - '0');
  }
  return n;
}

}  // namespace

// Only the sleeps are counted, not done()'s own time. With limitMs 10000 it gives up after 1000
// sleeps of 10 ms; with 0 it tests done() once.
bool waitFor(const std::function<bool()>& done, int limitMs) {
  for (int waited = 0; !done(); waited += 10) {
    if (waited >= limitMs) return false;
    sleepMillis(10);
  }
  return true;
}

void sleepMillis(int ms) {
#ifdef _WIN32
  ::Sleep(static_cast<DWORD>(ms));
#else
  // 1500 ms gives {1, 500'000'000}.
  timespec t{ms / 1000, (ms % 1000) * 1'000'000L};
  ::nanosleep(&t, nullptr);
#endif
}

bool runningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// pending_ keeps bytes past the request just returned, so a pipelined next request is served by
// the next call. With the blank line at offset 40 and Content-Length 5, size is 40 + 4 + 5 = 49.
std::string ServerConnection::readRequest() {
  for (;;) {
    const std::size_t headEnd = pending_.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      const std::size_t size = headEnd + 4 + contentLength(std::string_view(pending_).substr(0, headEnd + 2));
      if (pending_.size() >= size) {
        std::string request = pending_.substr(0, size);
        pending_.erase(0, size);
        server_.noteRequest(request);
        return request;
      }
    }
    // Waiting in 50 ms slices lets a stop or the lifetime's end be seen within about 50 ms; the
    // empty string then means stopped, not closed.
    while (!readable(sock(socket_), 50)) {
      if (server_.stopping()) return {};
    }
    char buffer[4096];
    const int got = static_cast<int>(::recv(sock(socket_), buffer, sizeof buffer, 0));
    // 0 is an orderly close and a negative value an error; either way any partial request stays in
    // pending_.
    if (got <= 0) return {};
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

bool ServerConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take fewer bytes than offered, so the loop goes on from where it stopped.
    const int sent = static_cast<int>(::send(sock(socket_), bytes.data(), static_cast<int>(bytes.size()), kSendFlags));
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void ServerConnection::trickle(std::string_view bytes, int everyMs) {
  for (char c : bytes) {
    // Each byte is its own send, and a stop is checked before each one.
    if (server_.stopping() || !send(std::string_view(&c, 1))) return;
    sleepMillis(everyMs);
  }
}

void ServerConnection::waitForClientClose() {
  while (!server_.stopping()) {
    // Data that arrives is read and thrown away; only a close or an error (recv <= 0) ends the
    // wait.
    if (!readable(sock(socket_), 50)) continue;
    char buffer[4096];
    if (::recv(sock(socket_), buffer, sizeof buffer, 0) <= 0) return;
  }
}

void ServerConnection::reset() {
  // A zero linger time makes the close a reset.
  linger l{};
  l.l_onoff = 1;
  l.l_linger = 0;
  ::setsockopt(sock(socket_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  closeSocket(sock(socket_));
  // run() tests this and skips its own close, as the socket is already closed.
  reset_ = true;
}

LoopbackServer::LoopbackServer(std::vector<Script> scripts, int lifetimeMs)
    : scripts_(std::move(scripts)), endMillis_(nowMillis() + lifetimeMs) {
  listener_ = static_cast<NativeSocket>(listenOnLoopback(port_));
  // Started last, once listener_ and port_ are set, because run() reads them on the new thread.
  thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  // join waits for the running script to return, so the destructor takes as long as that script's
  // own waits.
  thread_.join();
}

std::string LoopbackServer::hostHeader() const { return "127.0.0.1:" + std::to_string(port_); }

std::string LoopbackServer::url(std::string_view path) const { return "http://" + hostHeader() + std::string(path); }

// True after the destructor has begun or once the lifetime given to the constructor has passed.
bool LoopbackServer::stopping() const { return stop_ || nowMillis() > endMillis_; }

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy taken under the lock, because run()'s thread appends to requests_ at the same
  // time.
  return requests_;
}

void LoopbackServer::noteRequest(const std::string& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(request);
}

void LoopbackServer::run() {
  for (const Script& script : scripts_) {
    Sock client = kNoSocket;
    // A failed accept leaves client at kNoSocket and the loop tries again, so only stopping()
    // leaves it empty; the remaining scripts are then never run.
    while (client == kNoSocket && !stopping()) {
      if (readable(sock(listener_), 50)) client = ::accept(sock(listener_), nullptr, nullptr);
    }
    if (client == kNoSocket) break;
    ++accepted_;
    ServerConnection connection(static_cast<NativeSocket>(client), *this);
    script(connection);
    if (!connection.isReset()) closeSocket(client);
    // Counted after the close (or reset), so a test that sees ended() rise knows the server's side
    // is closed.
    ++ended_;
  }
  // Later connects are refused rather than left waiting in the backlog.
  closeSocket(sock(listener_));
}

FullListener::FullListener(std::uint16_t port, bool ipv6) : port_(port) {
  listener_ = static_cast<NativeSocket>(listenOnLoopback(port_, 0, ipv6));
  socklen_t len = 0;
  sockaddr_storage storage = loopbackAddress(port_, ipv6, len);
  // A backlog of 0 still queues a connection or two; the later ones wait in vain, which is the point.
  for (int i = 0; i < 4; ++i) {
    Sock s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    // If a socket cannot be made, the queue is filled with fewer than four.
    if (s == kNoSocket) break;
#ifdef _WIN32
    // Non-blocking, so a connect the full queue leaves unanswered returns at once rather than
    // holding the constructor.
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
#else
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
#endif
    ::connect(s, reinterpret_cast<sockaddr*>(&storage), len);
    fillers_.push_back(static_cast<NativeSocket>(s));
  }
  // Time for the handshakes the queue takes.
  sleepMillis(50);
}

FullListener::~FullListener() {
  for (NativeSocket s : fillers_) closeSocket(sock(s));
  closeSocket(sock(listener_));
}

std::uint16_t LoopbackServer::unusedPort() {
  std::uint16_t port = 0;
  // Binds port 0, reads the chosen port and closes the listener, so connects to that port are
  // refused.
  closeSocket(listenOnLoopback(port));
  return port;
}

SilentResolver::SilentResolver(Answers answers) {
  startSockets();
  const Sock s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s == kNoSocket) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(0x7F000035);  // 127.0.0.53
  addr.sin_port = htons(53);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    closeSocket(s);
    throw std::runtime_error("cannot bind 127.0.0.53:53");
  }
  socket_ = static_cast<NativeSocket>(s);
  // answers is captured by value for the thread; the loop polls stop_ every 50 ms.
  thread_ = std::thread([this, answers] {
    while (!stop_) {
      if (!readable(sock(socket_), 50)) continue;
      unsigned char query[512];
      sockaddr_storage from{};
      socklen_t fromLength = sizeof from;
      const int got = static_cast<int>(::recvfrom(sock(socket_), reinterpret_cast<char*>(query), sizeof query, 0,
                                                  reinterpret_cast<sockaddr*>(&from), &fromLength));
      // The question's name follows the 12-byte header as length-prefixed labels, then its type.
      std::string name;
      int at = 12;
      // The loop stops at the zero byte, at the datagram's end, or at a label that would run past
      // it. Bytes 4 't' 'i' 'm' 'e' 4 't' 'e' 's' 't' 0 give "time.test", with at left on the zero
      // byte.
      for (; at < got && query[at] != 0 && at + 1 + query[at] <= got; at += 1 + query[at]) {
        if (!name.empty()) name += '.';
        name.append(reinterpret_cast<const char*>(query) + at + 1, query[at]);
      }
      const int questionEnd = at + 5;  // the name's last byte, its type and its class
      // The type is the big-endian pair after the zero byte, and 0 when the question is cut short.
      const int type = questionEnd <= got ? query[at + 1] * 256 + query[at + 2] : 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        names_.push_back(name);
        queries_.push_back(name + (type == 1 ? " A" : type == 28 ? " AAAA" : " type " + std::to_string(type)));
      }
      // With Answers::None, or a question cut short, the query is only noted and nothing is sent.
      if (answers != Answers::OnlyA || questionEnd > got) continue;
      // Cut at questionEnd, so anything after the question is left out of the reply.
      std::string reply(reinterpret_cast<const char*>(query), static_cast<std::size_t>(questionEnd));
      if (type != 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The sender's address is kept as fromLength raw bytes, to be copied back in
        // answerDropped().
        dropped_.push_back({reply, std::string(reinterpret_cast<const char*>(&from), static_cast<std::size_t>(fromLength))});
        continue;
      }
      // The answer: the query's id and question, then one A record of 127.0.0.1 for the name.
      const unsigned char header[] = {0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0};
      // Replaces the ten bytes after the two-byte id and keeps the id, which the client matches
      // the reply by.
      reply.replace(2, 10, reinterpret_cast<const char*>(header), sizeof header);
      const unsigned char record[] = {0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
      reply.append(reinterpret_cast<const char*>(record), sizeof record);
      ::sendto(sock(socket_), reply.data(), static_cast<int>(reply.size()), 0, reinterpret_cast<sockaddr*>(&from),
               fromLength);
    }
  });
}

SilentResolver::~SilentResolver() {
  stop_ = true;
  // Joined before the close, so the thread never uses a closed socket.
  thread_.join();
  closeSocket(sock(socket_));
}

std::vector<std::string> SilentResolver::namesAsked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return names_;
}

void SilentResolver::answerDropped() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Dropped& d : dropped_) {
    // The query's id and question, and no record: the name has no address of that kind.
    const unsigned char header[] = {0x81, 0x80, 0, 1, 0, 0, 0, 0, 0, 0};
    d.query.replace(2, 10, reinterpret_cast<const char*>(header), sizeof header);
    sockaddr_storage to{};
    // Copied back into aligned storage, at most its size, before sendto uses it.
    std::memcpy(&to, d.from.data(), std::min(d.from.size(), sizeof to));
    ::sendto(sock(socket_), d.query.data(), static_cast<int>(d.query.size()), 0, reinterpret_cast<sockaddr*>(&to),
             static_cast<socklen_t>(d.from.size()));
  }
  // Cleared under the same lock, so each dropped query is answered once.
  dropped_.clear();
}

std::vector<std::string> SilentResolver::queriesAsked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queries_;
}

bool inPrivateNetwork() {
  const char* flag = std::getenv("CZ_PRIVATE_NETWORK");
  // Only the exact value "1" counts; unset or any other value is false.
  return flag != nullptr && std::string(flag) == "1";
}

}  // namespace cz::net::test
