// A stand-in for the observatory's time page on 127.0.0.2:80, in threads of the driver, whose answer
// the driver changes as it goes: the right time, another day's time, a page without the time, a
// failing status, an interim 100 first, a close or bytes that are no HTTP, each after a chosen hold.
// The harness maps the time page's real host name to 127.0.0.2 (run-e2e.sh --loopback-host without
// --routes). Every request is kept with the moments it came and was answered, and the time served.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call_log.h"

namespace cz::e2e {

enum class PageAnswer {
  now,        // the local time of the answer, as the page writes it: the clock is right
  otherDay,   // 23/10/2009 16:26:40: the clock is set
  noTime,     // a page without the marker
  notFound,   // 404 Not Found
  interim,    // 100 Continue, then the local time
  close,      // the connection closed without a byte
  garbage,    // a line that is no HTTP status line, then the close
};

struct PageMode {
  PageAnswer answer = PageAnswer::now;
  Millis holdMs = 0;       // before answering
  bool keepAlive = false;  // the answer leaves the connection open
};

struct PageRequest {
  Stamp received = 0, answered = 0;
  PageMode mode;
  Stamp served = 0;  // the second the page named, 0 for none
};

class TimePageServer {
public:
  // Throws E2eError when 127.0.0.2:80 cannot be had.
  TimePageServer();
  ~TimePageServer();
  TimePageServer(const TimePageServer&) = delete;
  TimePageServer& operator=(const TimePageServer&) = delete;

  void setMode(PageMode mode);
  std::vector<PageRequest> requests();

private:
  void accept();
  void serve(SOCKET client);
  // The next request's head, or false when the client closed, the server stops or a minute passes.
  bool readRequest(SOCKET client);

  SOCKET listening_ = INVALID_SOCKET;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  PageMode mode_;
  std::vector<PageRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// The page's date and time of a local moment, "dd/mm/yyyy hh:mm:ss", and that second.
std::string pageTimeText(Stamp at);

}  // namespace cz::e2e
