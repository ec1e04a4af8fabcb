/*
 * Implements an in-memory Stream and Connector for tests. Each connect hands out the next
 * MemoryPeer in the order expect() added them. The stream and the test share that peer, so
 * received() and closedByClient() can still be checked after the stream is gone. Reads consume the
 * peer's queue of steps from front to back.
 */
#include "net/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "net/socket_errors.h"

namespace cz::net {

class MemoryStream : public Stream {
public:
  explicit MemoryStream(std::shared_ptr<MemoryPeer> peer) : peer_(std::move(peer)) {}
  ~MemoryStream() override { close(); }

  void write(std::string_view bytes, Deadline) override {
    if (peer_->closedByClient_) throw socketError(10038);
    // The counter drops on every write once an error is set. With after=2, writes one and two pass
    // and every later write throws.
    if (peer_->writeError_ && peer_->writesBeforeError_-- <= 0) throw socketError(*peer_->writeError_);
    peer_->received_ += bytes;
  }

  std::size_t read(char* buffer, std::size_t size, Deadline) override {
    if (peer_->closedByClient_) throw socketError(10038);
    if (peer_->steps_.empty()) throw timedOut();
    MemoryPeer::Step& step = peer_->steps_.front();
    // Close and Fail steps are never popped, so every later read meets them again.
    if (step.kind == MemoryPeer::Step::Close) return 0;
    if (step.kind == MemoryPeer::Step::Fail) throw socketError(step.code);
    // For example, readsOf(1) splits a step holding "ab" across two reads.
    const std::size_t n = std::min({size, peer_->readSize_, step.bytes.size()});
    std::memcpy(buffer, step.bytes.data(), n);
    step.bytes.erase(0, n);
    if (step.bytes.empty()) peer_->steps_.pop_front();
    return n;
  }

  // A scripted peer speaks only when it is read.
  bool readableNow() override { return false; }

  void close() noexcept override { peer_->closedByClient_ = true; }

private:
  std::shared_ptr<MemoryPeer> peer_;
};

MemoryPeer& MemoryPeer::send(std::string bytes) {
  // An empty step would give a zero-byte read, which the reader takes as a close.
  if (!bytes.empty()) steps_.push_back({Step::Bytes, std::move(bytes)});
  return *this;
}

MemoryPeer& MemoryPeer::close() {
  steps_.push_back({Step::Close, {}});
  return *this;
}

MemoryPeer& MemoryPeer::fail(int code) {
  steps_.push_back({Step::Fail, {}, code});
  return *this;
}

MemoryPeer& MemoryPeer::refuse(int code) {
  connectError_ = code;
  return *this;
}

MemoryPeer& MemoryPeer::failWrites(int code, int after) {
  writeError_ = code;
  writesBeforeError_ = after;
  return *this;
}

MemoryPeer& MemoryPeer::readsOf(std::size_t size) {
  // A size of 0 would make each read return 0, which means a close, so it is raised to 1.
  readSize_ = std::max<std::size_t>(size, 1);
  return *this;
}

MemoryPeer& MemoryConnector::expect() { return *peers_.emplace_back(std::make_shared<MemoryPeer>()); }

std::unique_ptr<Stream> MemoryConnector::connect(const std::string& host, std::uint16_t port, Deadline) {
  ++connects_;
  lastHost_ = host;
  lastPort_ = port;
  if (next_ == peers_.size()) throw socketError(wsa::kConnectionRefused);
  std::shared_ptr<MemoryPeer> peer = peers_[next_++];
  // A refused peer still uses up its turn, since next_ has already moved past it.
  if (peer->connectError_) throw socketError(*peer->connectError_);
  return std::make_unique<MemoryStream>(std::move(peer));
}

}  // namespace cz::net
