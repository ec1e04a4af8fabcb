#include "scheduling/system_actions.h"

namespace cz::scheduling {

std::optional<unsigned> powerActionFlags(const Text& action) {
  if (action == "关机") return os::kEwxShutdown | os::kEwxForce | os::kEwxPowerOff;
  if (action == "重起") return os::kEwxReboot | os::kEwxForceIfHung;
  if (action == "注销") return os::kEwxLogoff | os::kEwxForceIfHung;
  return std::nullopt;
}

bool SystemActions::EnablePrivilege(const Text& name, bool enable) { return system_.enablePrivilege(name, enable); }

void SystemActions::RunFile(const Text& path) {
  system_.setCurrentDirectory(path);
  system_.shellOpen(path);
}

void SystemActions::PumpedDelay(std::int32_t ms) {
  // The remaining time is worked out from a fixed deadline in wrapping 32-bit arithmetic, so the
  // pause keeps its length when the tick count wraps around.
  const std::uint32_t deadline = app_.tickCount() + static_cast<std::uint32_t>(ms);
  std::int32_t remaining = ms;
  while (remaining > 0) {
    if (!app_.waitForInputOrTimeout(remaining)) break;
    app_.processPendingMessages();
    remaining = static_cast<std::int32_t>(deadline - app_.tickCount());
  }
}

void SystemActions::PerformPowerAction(const Text& action) {
  if (const auto flags = powerActionFlags(action)) system_.exitWindows(*flags, kPowerActionReason);
}

}  // namespace cz::scheduling
