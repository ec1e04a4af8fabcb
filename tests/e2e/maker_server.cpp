#include "maker_server.h"

namespace cz::e2e {

namespace {

const std::string kNewsPage = "<html><body><p>新闻</p></body></html>";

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
    const int error = WSAGetLastError();
    if (listening_ != INVALID_SOCKET) closesocket(listening_);
    WSACleanup();
    throw E2eError("the maker's server cannot listen on 127.0.0.1:80, error " + std::to_string(error));
  }
  worker_ = std::thread([this] { serve(); });
}

MakerServer::~MakerServer() {
  stop_ = true;
  worker_.join();
  closesocket(listening_);
  WSACleanup();
}

void MakerServer::answerVersion(std::string statusLine, std::string body) {
  std::lock_guard<std::mutex> lock(mutex_);
  versionStatus_ = std::move(statusLine);
  versionBody_ = std::move(body);
}

std::vector<std::string> MakerServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::string MakerServer::waitForRequest(const std::string& start, Millis limit) {
  std::string found;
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
  std::string request;
  char buffer[2048];
  size_t headEnd = std::string::npos;
  size_t wanted = 0;
  for (;;) {
    if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
      headEnd += 4;
      const size_t length = request.find("\r\nContent-Length: ");
      if (length != std::string::npos && length < headEnd) wanted = std::stoul(request.substr(length + 18));
    }
    if (headEnd != std::string::npos && request.size() >= headEnd + wanted) break;
    const int got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    request.append(buffer, static_cast<size_t>(got));
  }
  std::string reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    const std::string line = request.substr(0, request.find("\r\n"));
    if (line.rfind("GET /banben/gjnews.asp ", 0) == 0)
      reply = response("HTTP/1.1 200 OK", "text/html; charset=gb2312", kNewsPage);
    else if (line.rfind("POST /banben/guanji.asp ", 0) == 0)
      reply = response(versionStatus_, "text/html", versionBody_);
    else
      reply = response("HTTP/1.1 404 Not Found", "text/html", "");
  }
  send(client, reply.data(), static_cast<int>(reply.size()), 0);
  shutdown(client, SD_SEND);
}

}  // namespace cz::e2e
