#include "maker_server.h"

namespace cz::e2e {

namespace {

const std::string kNewsPage = "<html><body><p>新闻</p></body></html>";

// Each reply carries its body's byte count and Connection: close, because a connection serves one
// request only; a 200-byte body gives "Content-Length: 200".
std::string response(const std::string& statusLine, const std::string& contentType, const std::string& body) {
  return statusLine + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

MakerServer::MakerServer() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw E2eError("WSAStartup failed");
  listening_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // A server of an earlier case may have left the port in TIME_WAIT.
  BOOL reuse = TRUE;
  setsockopt(listening_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(80);
  if (listening_ == INVALID_SOCKET || bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listening_, 8) != 0) {
    // The error is read before closesocket and WSACleanup run, so the message reports the call
    // that failed.
    const int error = WSAGetLastError();
    if (listening_ != INVALID_SOCKET) closesocket(listening_);
    WSACleanup();
    throw E2eError("the maker's server cannot listen on 127.0.0.1:80, error " + std::to_string(error));
  }
  // The thread starts only once the socket listens.
  worker_ = std::thread([this] { serve(); });
}

MakerServer::~MakerServer() {
  // serve(), sendAll() and waitForClose() all poll stop_, so join() returns even while a
  // misbehaviour is running. The socket is closed only after the thread has ended.
  stop_ = true;
  worker_.join();
  closesocket(listening_);
  WSACleanup();
}

void MakerServer::misbehave(Misbehaviour how) {
  std::lock_guard<std::mutex> lock(mutex_);
  misbehaviour_ = how;
}

void MakerServer::answerVersion(std::string statusLine, std::string body) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Setting an answer also clears any misbehaviour.
  misbehaviour_ = Misbehaviour::none;
  versionStatus_ = std::move(statusLine);
  versionBody_ = std::move(body);
}

std::vector<std::string> MakerServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so callers can read it without the lock while the worker appends.
  return requests_;
}

std::string MakerServer::waitForRequest(const std::string& start, Millis limit) {
  std::string found;
  // Polls every 50 ms; rfind(start, 0) is a prefix test, and found stays empty if the limit
  // passes.
  waitUntil(
      [&] {
        for (const std::string& r : requests())
          if (r.rfind(start, 0) == 0) {
            found = r;
            return true;
          }
        return false;
      },
      limit, 50);
  return found;
}

void MakerServer::serve() {
  while (!stop_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listening_, &readable);
    timeval wait{0, 20000};
    // The 20 ms wait lets the loop see stop_ soon after it is set.
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    const SOCKET client = accept(listening_, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    answer(client);
    closesocket(client);
  }
}

void MakerServer::answer(SOCKET client) {
  // A client that says nothing is given up on, so the server never hangs the driver.
  DWORD timeoutMs = 5000;
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
  // Nor one that stops reading what it is sent.
  setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
  std::string request;
  char buffer[2048];
  size_t headEnd = std::string::npos;
  size_t wanted = 0;
  for (;;) {
    // The head is parsed once. headEnd counts the blank line, and 18 is the length of
    // "\r\nContent-Length: ". If "\r\n\r\n" starts at 196, headEnd is 200, and with Content-Length
    // 5 reading stops at 205 bytes.
    if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
      headEnd += 4;
      const size_t length = request.find("\r\nContent-Length: ");
      if (length != std::string::npos && length < headEnd) wanted = std::stoul(request.substr(length + 18));
    }
    if (headEnd != std::string::npos && request.size() >= headEnd + wanted) break;
    const int got = recv(client, buffer, sizeof buffer, 0);
    // A timeout, close or error ends reading; whatever arrived is still recorded and answered.
    if (got <= 0) break;
    request.append(buffer, static_cast<size_t>(got));
  }
  std::string reply;
  Misbehaviour how = Misbehaviour::none;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    const std::string line = request.substr(0, request.find("\r\n"));
    if (line.rfind("GET /banben/gjnews.asp ", 0) == 0) {
      reply = response("HTTP/1.1 200 OK", "text/html; charset=gb2312", kNewsPage);
    } else if (line.rfind("POST /banben/guanji.asp ", 0) == 0) {
      reply = response(versionStatus_, "text/html", versionBody_);
      // Only version POSTs can misbehave.
      how = misbehaviour_;
    } else {
      reply = response("HTTP/1.1 404 Not Found", "text/html", "");
    }
  }
  // A misbehaviour skips the orderly shutdown, and serve() closes the socket afterwards.
  if (how != Misbehaviour::none) return misbehaveOn(client, how);
  sendAll(client, reply);
  shutdown(client, SD_SEND);
}

bool MakerServer::sendAll(SOCKET client, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    // Checked before every send, so stopping ends even the endless answers.
    if (stop_) return false;
    const int n = send(client, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void MakerServer::waitForClose(SOCKET client, Millis limit) {
  const ULONGLONG end = GetTickCount64() + limit;
  char buffer[512];
  while (!stop_ && GetTickCount64() < end) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(client, &readable);
    timeval wait{0, 50000};
    // Data the client sends is discarded; only a read of zero or an error counts as its close.
    if (select(0, &readable, nullptr, nullptr, &wait) > 0 && recv(client, buffer, sizeof buffer, 0) <= 0) return;
  }
}

void MakerServer::misbehaveOn(SOCKET client, Misbehaviour how) {
  // Each ends by itself once the client has given up (or within a minute): the server then takes the
  // next connection.
  constexpr Millis kAtMost = 60'000;
  const ULONGLONG end = GetTickCount64() + kAtMost;
  // Reset for each misbehaving answer; it counts only the repeated parts, not the status line or
  // head.
  misbehavingBytes_ = 0;
  switch (how) {
    case Misbehaviour::none:
      return;
    case Misbehaviour::trickle: {
      const std::string whole = response("HTTP/1.1 200 OK", "text/html", std::string(200, 'x'));
      for (char c : whole) {
        if (GetTickCount64() >= end || !sendAll(client, std::string(1, c))) return;
        // Gives a pause of up to a second that ends early if the client closes; the next send then
        // fails and the loop returns.
        waitForClose(client, 1000);
      }
      return;
    }
    case Misbehaviour::endlessChunks: {
      if (!sendAll(client, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
      // "400" is hex for the 1024 bytes that follow, so each chunk is 1031 bytes on the wire.
      const std::string chunk = "400\r\n" + std::string(0x400, 'x') + "\r\n";
      while (GetTickCount64() < end && sendAll(client, chunk)) misbehavingBytes_ += chunk.size();
      return;
    }
    case Misbehaviour::hugeHeader: {
      if (!sendAll(client, "HTTP/1.1 200 OK\r\n")) return;
      const std::string line = "X-Filler: " + std::string(1000, 'x') + "\r\n";
      // Each line is 1012 bytes, so the loop stops after 9882 lines, at 10,000,784 bytes.
      while (misbehavingBytes_ < 10'000'000 && GetTickCount64() < end && sendAll(client, line))
        misbehavingBytes_ += line.size();
      return;
    }
    case Misbehaviour::resetMidBody: {
      // Announces 100 bytes but sends 10; the pause gives those bytes time to leave before the
      // reset.
      if (!sendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nten bytes.")) return;
      Sleep(50);
      // Closing with a zero linger time sends a reset instead of the orderly end.
      linger abortive{1, 0};
      // The reset happens when serve() closes the socket.
      setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
      return;
    }
    case Misbehaviour::garbage:
      // A line that is not an HTTP status line, then silence until the client gives up.
      if (sendAll(client, "SSH-2.0-OpenSSH_9.2\r\n")) waitForClose(client, kAtMost);
      return;
    case Misbehaviour::silent:
      waitForClose(client, kAtMost);
      return;
  }
}

}  // namespace cz::e2e
