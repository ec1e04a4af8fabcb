// Stops a main loop that fails to end, so that a fault fails the case instead of hanging it: after
// ms without being destroyed, it posts WM_QUIT to the thread that made it.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

namespace cz::contract {

class LoopWatchdog {
public:
  explicit LoopWatchdog(DWORD ms)
      : thread_(GetCurrentThreadId()), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), worker_([this, ms] {
          if (WaitForSingleObject(done_, ms) == WAIT_TIMEOUT) {
            fired = true;
            PostThreadMessageW(thread_, WM_QUIT, 0, 0);
          }
        }) {}
  LoopWatchdog(const LoopWatchdog&) = delete;
  LoopWatchdog& operator=(const LoopWatchdog&) = delete;
  ~LoopWatchdog() {
    SetEvent(done_);
    worker_.join();
    CloseHandle(done_);
  }
  std::atomic<bool> fired{false};

private:
  DWORD thread_;
  HANDLE done_;
  std::thread worker_;
};

}  // namespace cz::contract
