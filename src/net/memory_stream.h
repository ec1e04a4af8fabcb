// A transport in memory for the protocol's tests: each connection is a scripted peer that answers
// with given bytes, closes or fails at given points, and keeps what it was sent. No waits happen; a
// peer with nothing left to say behaves as a silent server whose deadline has run out.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/stream.h"

namespace cz::net {

class MemoryPeer {
public:
  // What the client's reads meet, in order.
  MemoryPeer& send(std::string bytes);
  MemoryPeer& close();           // reads return 0 from here on
  MemoryPeer& fail(int code);    // reads throw this Windows Sockets error from here on
  MemoryPeer& refuse(int code);  // the connect itself fails
  // Writes fail with this Windows Sockets error once `after` writes have gone through.
  MemoryPeer& failWrites(int code, int after = 0);
  // The most bytes one read returns, so a test can cut an answer at every byte.
  MemoryPeer& readsOf(std::size_t size);

  const std::string& received() const { return received_; }
  bool closedByClient() const { return closedByClient_; }

private:
  friend class MemoryStream;
  friend class MemoryConnector;
  struct Step {
    enum Kind { Bytes, Close, Fail } kind;
    std::string bytes;
    int code = 0;
  };
  std::deque<Step> steps_;
  std::size_t readSize_ = static_cast<std::size_t>(-1);
  std::optional<int> connectError_;
  std::optional<int> writeError_;
  int writesBeforeError_ = 0;
  std::string received_;
  bool closedByClient_ = false;
};

class MemoryConnector : public Connector {
public:
  // The peer that the next connect not yet provided for reaches.
  MemoryPeer& expect();

  // Beyond the scripted peers every connect is refused (10061).
  std::unique_ptr<Stream> connect(const std::string& host, std::uint16_t port, Deadline deadline) override;

  int connects() const { return connects_; }
  const std::string& lastHost() const { return lastHost_; }
  std::uint16_t lastPort() const { return lastPort_; }

private:
  std::vector<std::shared_ptr<MemoryPeer>> peers_;
  std::size_t next_ = 0;
  int connects_ = 0;
  std::string lastHost_;
  std::uint16_t lastPort_ = 0;
};

}  // namespace cz::net
