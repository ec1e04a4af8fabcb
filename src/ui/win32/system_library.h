// System libraries come from the system folder, never from the program's own folder or the current
// directory: a library of a system name put beside a downloaded program would otherwise be loaded
// and run with the user's rights.
#pragma once

#include <windows.h>

namespace cz::ui::win32 {

// Restricts the search of every library loaded later by name (LoadLibrary, the delay-load helper, a
// system library's own dependencies) to the system folder: SetDefaultDllDirectories with
// LOAD_LIBRARY_SEARCH_SYSTEM32, looked up at run time, as Windows 7 has it only with update
// KB2533623 (8 and later always). Says whether the system took it. It also installs this program's
// delay-load hook, which loads each delay-loaded library from the system folder by its full path
// whatever the answer: called once at start, before any window exists.
bool restrictLibrarySearchToSystemFolder() noexcept;

// The system library `name` ("comdlg32.dll") from the system folder by its full path, its own
// dependencies looked for there first; nullptr where it cannot be loaded.
HMODULE loadSystemLibrary(const wchar_t* name) noexcept;

}  // namespace cz::ui::win32
