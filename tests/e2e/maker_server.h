// A stand-in for the maker's web server on 127.0.0.1:80, in a thread of the driver. The harness maps
// the program's own host name for that server to 127.0.0.1 (run-e2e.sh), so the program reaches this
// under the name it was built with. It keeps every request it receives and answers the news page with
// a small page, the version endpoint with the answer a test sets, and anything else with 404. The
// version endpoint can be made to misbehave in the ways a hostile or broken server does.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver.h"

namespace cz::e2e {

// How the version endpoint misbehaves, instead of answering.
enum class Misbehaviour {
  none,           // answers as answerVersion() says
  trickle,        // a proper answer, one byte a second
  endlessChunks,  // a chunked body that never ends
  hugeHeader,     // 10 MB of header lines
  resetMidBody,   // half a body, then a reset
  garbage,        // a line that is no HTTP status line, then silence
  silent,         // accepts the request and says nothing
};

class MakerServer {
public:
  // Throws E2eError when port 80 on 127.0.0.1 cannot be had.
  MakerServer();
  ~MakerServer();
  MakerServer(const MakerServer&) = delete;
  MakerServer& operator=(const MakerServer&) = delete;

  // What the version endpoint answers from now on: a status line such as "HTTP/1.1 200 OK", and a
  // body announced by its length.
  void answerVersion(std::string statusLine, std::string body);
  void misbehave(Misbehaviour how);
  // Every request so far, head and body, as received.
  std::vector<std::string> requests();
  // Waits for a request whose first line starts with `start`; returns it, or an empty text.
  std::string waitForRequest(const std::string& start, Millis limit = kStepLimit);
  // How many bytes the latest misbehaving answer had handed to the socket when it ended (or so far).
  size_t misbehavingBytesSent() const { return misbehavingBytes_; }

private:
  void serve();
  void answer(SOCKET client);
  void misbehaveOn(SOCKET client, Misbehaviour how);
  // Sends all of `bytes` unless the client has gone or the server stops.
  bool sendAll(SOCKET client, const std::string& bytes);
  // Until the client closes its side, the server stops, or `limit` passes.
  void waitForClose(SOCKET client, Millis limit);

  SOCKET listening_ = INVALID_SOCKET;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::string versionStatus_ = "HTTP/1.1 200 OK";
  std::string versionBody_ = "bata1";
  Misbehaviour misbehaviour_ = Misbehaviour::none;
  std::atomic<size_t> misbehavingBytes_{0};
  std::thread worker_;
};

}  // namespace cz::e2e
