#include "ui/win32/system_library.h"

#include <delayimp.h>

#include <string>

namespace cz::ui::win32 {

HMODULE loadSystemLibrary(const wchar_t* name) noexcept {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  try {
    std::wstring path(folder, length);
    path += L'\\';
    path += name;
    // A full path with the altered search order: the library's own dependencies are looked for in
    // its folder before the program's.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// The delay-load helper asks before it loads a library by its bare name; a module handed back is
// taken instead. A name that does not fit stays with the helper, which then fails as it would.
FARPROC WINAPI fromSystemFolder(unsigned notification, PDelayLoadInfo info) noexcept {
  if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  wchar_t name[MAX_PATH];
  const int length = MultiByteToWideChar(CP_ACP, 0, info->szDll, -1, name, MAX_PATH);
  if (length <= 0) return nullptr;
  return reinterpret_cast<FARPROC>(loadSystemLibrary(name));
}

}  // namespace

bool restrictLibrarySearchToSystemFolder() noexcept {
  __pfnDliNotifyHook2 = &fromSystemFolder;
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  return setDefaultDllDirectories && setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace cz::ui::win32
