#include "time_page_server.h"

#include <cstdio>

namespace cz::e2e {

namespace {

// The time text sits between the marker and a trailing space, so a reader can cut it out between
// those bounds.
std::string page(const std::string& timeText) {
  // Narrow literals are code page 936 here, as the observatory's page is.
  return "<html><body><p>香港天文台 标准时间: " + timeText + " </p></body></html>";
}

// Content-Length is the body's size in bytes. Keep-alive leaves out the Connection header, because
// HTTP/1.1 keeps the connection open by default.
std::string answerWith(const std::string& body, bool keepAlive) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gb2312\r\nContent-Length: " +
         std::to_string(body.size()) + (keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + body;
}

// send may write only part of the bytes, so this loops until all are out. A zero or negative
// result gives false, and serve then closes the connection.
bool sendAll(SOCKET client, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const int n = send(client, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

Stamp otherDayStamp() {
  SYSTEMTIME st{};
  st.wYear = 2009, st.wMonth = 10, st.wDay = 23, st.wHour = 16, st.wMinute = 26, st.wSecond = 40;
  return stampOf(st);
}

}  // namespace

// Stamp is split into FILETIME's low and high 32 bits, so it is a FILETIME-style count. The day
// comes first, as in "23/10/2009 16:26:40".
std::string pageTimeText(Stamp at) {
  FILETIME ft{static_cast<DWORD>(at), static_cast<DWORD>(at >> 32)};
  SYSTEMTIME t;
  FileTimeToSystemTime(&ft, &t);
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u:%02u", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute,
                t.wSecond);
  return text;
}

TimePageServer::TimePageServer() {
  WSADATA data;
  // Each instance starts Winsock. The destructor, or a failed constructor, balances it with
  // WSACleanup.
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw E2eError("WSAStartup failed");
  listening_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  BOOL reuse = TRUE;
  // This lets port 80 be bound again while sockets from an earlier server still linger.
  setsockopt(listening_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(0x7F000002);
  address.sin_port = htons(80);
  if (listening_ == INVALID_SOCKET || bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listening_, 8) != 0) {
    // The error is read before closesocket and WSACleanup, which could overwrite it.
    const int error = WSAGetLastError();
    if (listening_ != INVALID_SOCKET) closesocket(listening_);
    WSACleanup();
    throw E2eError("the time page cannot listen on 127.0.0.2:80, error " + std::to_string(error));
  }
  // The acceptor starts last, so it only ever sees a listening socket.
  acceptor_ = std::thread([this] { accept(); });
}

// The acceptor is joined before the connection threads, so connections_ can no longer grow while
// they are joined.
TimePageServer::~TimePageServer() {
  stop_ = true;
  acceptor_.join();
  for (std::thread& t : connections_) t.join();
  closesocket(listening_);
  WSACleanup();
}

void TimePageServer::setMode(PageMode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = mode;
}

std::vector<PageRequest> TimePageServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// A 20 ms select timeout returns here regularly to check stop_. select's first argument is ignored
// on Windows.
void TimePageServer::accept() {
  while (!stop_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listening_, &readable);
    timeval wait{0, 20000};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    const SOCKET client = ::accept(listening_, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    // Only the acceptor touches the list; the destructor joins it first.
    connections_.emplace_back([this, client] {
      serve(client);
      closesocket(client);
    });
  }
}

// Bytes are gathered until the blank line that ends a head; any body is not read.
bool TimePageServer::readRequest(SOCKET client) {
  std::string head;
  const ULONGLONG end = GetTickCount64() + 60'000;
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (stop_ || GetTickCount64() >= end) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(client, &readable);
    timeval wait{0, 50000};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    const int got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    head.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

void TimePageServer::serve(SOCKET client) {
  while (readRequest(client)) {
    PageRequest r;
    r.received = localNow();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The mode is read once per request, so a setMode during the hold does not change this
      // answer.
      r.mode = mode_;
    }
    // The hold sleeps in 20 ms slices so that stopping is noticed within one slice.
    for (const ULONGLONG end = GetTickCount64() + r.mode.holdMs; !stop_ && GetTickCount64() < end;) Sleep(20);
    const Stamp now = localNow();
    std::string reply;
    bool keep = r.mode.keepAlive;
    switch (r.mode.answer) {
      case PageAnswer::now:
        // served is cut to whole seconds, since the page names only seconds.
        r.served = now / kSecond * kSecond;
        reply = answerWith(page(pageTimeText(now)), keep);
        break;
      case PageAnswer::otherDay:
        r.served = otherDayStamp();
        reply = answerWith(page(pageTimeText(r.served)), keep);
        break;
      case PageAnswer::noTime:
        reply = answerWith("<html><body><p>香港天文台</p></body></html>", keep);
        break;
      case PageAnswer::notFound:
        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n" + std::string(keep ? "" : "Connection: close\r\n") +
                "\r\n";
        break;
      case PageAnswer::interim:
        r.served = now / kSecond * kSecond;
        reply = "HTTP/1.1 100 Continue\r\n\r\n" + answerWith(page(pageTimeText(now)), keep);
        break;
      // The reply stays empty, so the connection is shut without a byte sent.
      case PageAnswer::close:
        keep = false;
        break;
      case PageAnswer::garbage:
        reply = "SSH-2.0-OpenSSH_9.2\r\n";
        keep = false;
        break;
    }
    // An empty reply counts as sent, and only keep decides whether the connection ends.
    const bool sent = reply.empty() || sendAll(client, reply);
    r.answered = localNow();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(r);
    }
    if (!sent || !keep) {
      // This sends only the FIN; the thread's lambda closes the socket after serve returns.
      shutdown(client, SD_SEND);
      return;
    }
  }
}

}  // namespace cz::e2e
