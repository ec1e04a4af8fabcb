// The system double for tests: the local clock follows a virtual clock from a chosen start.
#pragma once

#include <cstdint>
#include <functional>

#include "os/system.h"

namespace cz::os {

class RecordingSystem : public System {
public:
  // elapsedMs gives the virtual milliseconds since start (the headless loop's clock).
  RecordingSystem(DateTime start, std::function<std::int64_t()> elapsedMs)
      : start_(start), elapsedMs_(std::move(elapsedMs)) {}

  DateTime localNow() override { return start_ + static_cast<double>(elapsedMs_()) / 86'400'000.0; }

  // Moves the clock's start, as if the user or a correction had set it.
  void setStart(DateTime start) { start_ = start; }

private:
  DateTime start_;
  std::function<std::int64_t()> elapsedMs_;
};

}  // namespace cz::os
