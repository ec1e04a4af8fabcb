// The warning a firing sequence gives as its pause begins, for a user who is not looking at the
// window: one sentence saying what follows the pause and how to stop it.
#pragma once

#include <optional>

#include "base/text.h"

namespace cz::scheduling {

// execute and action: the sequence's "执行" box and its action text; fileOpened: its "运行文件" box,
// whose file has just been opened. A power action the text selects comes first ("8 秒后将关机。…");
// else the opened file is named; with neither, there is nothing to warn of.
std::optional<Text> pauseWarningText(bool execute, const Text& action, bool fileOpened);

}  // namespace cz::scheduling
