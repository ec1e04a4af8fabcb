// The four operations both firing sequences are built from. Their results are not looked at by the
// callers and their failures are never reported.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/text.h"
#include "os/system.h"
#include "ui/application.h"

namespace cz::scheduling {

// The ExitWindowsEx flags an action text selects: "关机" switches off (forced), "重起" restarts,
// "注销" logs off. The text must match byte for byte; any other text selects nothing. A restart or
// log-off ends programs that hang (EWX_FORCEIFHUNG), so an unattended one does not wait for ever on
// the system's "programs are preventing" screen; programs that answer may still ask to save.
std::optional<unsigned> powerActionFlags(const Text& action);

// The reason every power action gives: other, other, planned. With 0 the system's event log records
// an unplanned shutdown of no known reason, and the Shutdown Event Tracker asks why at the next logon.
constexpr unsigned kPowerActionReason =
    os::kShtdnReasonMajorOther | os::kShtdnReasonMinorOther | os::kShtdnReasonFlagPlanned;

class SystemActions {
public:
  SystemActions(os::System& system, ui::Application& app) : system_(system), app_(app) {}

  // True when the system accepted the adjustment, which does not mean the privilege is now held.
  bool EnablePrivilege(const Text& name, bool enable);
  // Offers the whole path as the current directory (only a folder's path is taken), then has the
  // shell open it; neither result is looked at.
  void RunFile(const Text& path);
  // Pauses for ms while every window message is still handled: the caller's own timer, the other
  // timers, input, menus and boxes all run nested in here. It sleeps between messages, keeps its
  // length when the tick count wraps, returns at once for 0 or less, and ends only after a handler
  // that holds it past the deadline has returned. A quit request does not shorten it.
  void PumpedDelay(std::int32_t ms);
  // Starts the power action an action text selects; any other text does nothing.
  void PerformPowerAction(const Text& action);

  // A firing sequence's pause begins (pause_warning.cpp): the window warns a user who is not
  // looking, with the sentence pauseWarningText makes of the sequence's boxes and action text.
  void WarnOfPause(bool execute, const Text& action, bool fileOpened);
  std::function<void(const Text& warning)> onPauseBegins;

private:
  os::System& system_;
  ui::Application& app_;
};

}  // namespace cz::scheduling
