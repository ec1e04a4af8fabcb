// Libraries loaded by name after start-up come from the system folder, not from the program's own
// folder: this test program has a planted oleacc.dll beside it (planted_library.cpp), and Wine is
// told to prefer a library found on the search path to its own (WINEDLLOVERRIDES=oleacc=n,b), as
// Windows takes a non-system library from the program's folder first.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleacc.h>

#include <string>

#include "ui/win32/system_library.h"

namespace {

std::wstring folderOf(HMODULE module) {
  wchar_t path[MAX_PATH * 4] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH * 4);
  std::wstring folder(path, length);
  folder.resize(folder.find_last_of(L'\\') == std::wstring::npos ? 0 : folder.find_last_of(L'\\'));
  CharLowerW(folder.data());
  return folder;
}

std::wstring systemFolder() {
  wchar_t path[MAX_PATH] = {};
  std::wstring folder(path, GetSystemDirectoryW(path, MAX_PATH));
  CharLowerW(folder.data());
  return folder;
}

// The cases run in this order, in one process: the first load of oleacc is the delay-load helper's.
TEST(SystemLibrary, APlantedLibraryLiesBesideTheProgram) {
  const std::wstring plant = folderOf(nullptr) + L"\\oleacc.dll";
  EXPECT_NE(GetFileAttributesW(plant.c_str()), INVALID_FILE_ATTRIBUTES) << "no planted oleacc.dll beside the program";
  EXPECT_EQ(GetModuleHandleW(L"oleacc.dll"), nullptr) << "oleacc was loaded before the cases ran";
}

TEST(SystemLibrary, ADelayLoadedLibraryComesFromTheSystemFolder) {
  // Wine, and Windows 8 and later, have SetDefaultDllDirectories.
  EXPECT_TRUE(cz::ui::win32::restrictLibrarySearchToSystemFolder());
  IAccessible* object = nullptr;
  // The first call into oleacc, a delay-loaded library, loads it.
  const HRESULT result = CreateStdAccessibleObject(GetDesktopWindow(), OBJID_CLIENT, IID_IAccessible,
                                                   reinterpret_cast<void**>(&object));
  if (SUCCEEDED(result) && object) object->Release();
  const HMODULE loaded = GetModuleHandleW(L"oleacc.dll");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(folderOf(loaded), systemFolder()) << "oleacc.dll was loaded from beside the program";
}

TEST(SystemLibrary, ALibraryLoadedAtRunTimeComesFromTheSystemFolder) {
  const HMODULE loaded = cz::ui::win32::loadSystemLibrary(L"oleacc.dll");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(folderOf(loaded), systemFolder());
  EXPECT_EQ(cz::ui::win32::loadSystemLibrary(L"no-such-library.dll"), nullptr);
}

}  // namespace
