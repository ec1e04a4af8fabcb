/*
 * Builds the one-sentence warning shown as a firing's pause begins and passes it to the window's
 * listener.
 */
#include "scheduling/pause_warning.h"

#include "scheduling/system_actions.h"

namespace cz::scheduling {

std::optional<Text> pauseWarningText(bool execute, const Text& action, bool fileOpened) {
  // Only a ticked "执行" box with an action text that selects flags warns of a power action;
  // otherwise an opened file is mentioned, or nothing is said.
  if (execute && powerActionFlags(action)) return "8 秒后将" + action + "。单击此处打开窗口，去掉“执行”的勾选即可取消。";
  if (fileOpened) return Text("时间已到，已打开文件。单击此处打开窗口。");
  return std::nullopt;
}

void SystemActions::WarnOfPause(bool execute, const Text& action, bool fileOpened) {
  // With no listener, the text is never built.
  if (!onPauseBegins) return;
  if (const auto warning = pauseWarningText(execute, action, fileOpened)) onPauseBegins(*warning);
}

}  // namespace cz::scheduling
