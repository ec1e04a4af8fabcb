// The version information the shipped program carries, read back from the built file with the
// version API as Windows' file properties show it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "version.h"

#ifndef CZ_PROGRAM_FILE
#error "CZ_PROGRAM_FILE must name the built program"
#endif

namespace cz {
namespace {

std::string readable(std::wstring_view wide) { return toUtf8(fromWide(wide)); }

std::wstring widened(const char* ascii) { return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii)); }

// The environment's CZ_PROGRAM_FILE names another file to read (the 32-bit build's program, or the
// program where the tests run on Windows); by default the build passes the host's path, and Wine shows
// the host's root as drive Z:.
std::wstring programPath() {
  if (const wchar_t* other = _wgetenv(L"CZ_PROGRAM_FILE"); other && *other) return other;
  std::wstring path = L"Z:" CZ_PROGRAM_FILE;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

class VersionInformation : public ::testing::Test {
protected:
  void SetUp() override {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(programPath().c_str(), &ignored);
    ASSERT_GT(size, 0u) << readable(programPath()) << " has no version information, error " << GetLastError();
    block_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(programPath().c_str(), 0, size, block_.data()));
  }

  // A value of the Simplified Chinese string table; "<missing>" when there is none.
  std::wstring string(const wchar_t* name) const {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
    void* value = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(block_.data(), path.c_str(), &value, &chars) || !value) return L"<missing>";
    return std::wstring(static_cast<const wchar_t*>(value), chars > 0 ? chars - 1 : 0);
  }

  std::vector<unsigned char> block_;
};

TEST_F(VersionInformation, NamesTheProductAndTheMaker) {
  const struct {
    const wchar_t* name;
    std::wstring value;
  } rows[] = {
      {L"ProductName", L"晨钟守时"},
      {L"CompanyName", L"岚栖软件"},
      {L"OriginalFilename", L"晨钟守时.exe"},
      {L"ProductVersion", widened(CZ_PRODUCT_VERSION_TEXT)},
      {L"FileVersion", widened(CZ_FILE_VERSION_TEXT)},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(readable(string(row.name)), readable(row.value)) << readable(row.name);
  }
  EXPECT_EQ(string(L"FileDescription").rfind(L"晨钟守时", 0), 0u) << readable(string(L"FileDescription"));
  EXPECT_NE(string(L"LegalCopyright").find(L"岚栖软件"), std::wstring::npos) << readable(string(L"LegalCopyright"));
}

// The numbers that Windows compares when one version replaces another: the project's version, and
// a program file rather than a library.
TEST_F(VersionInformation, FixedPartCarriesTheProjectsVersion) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD major = MAKELONG(CZ_VERSION_MINOR, CZ_VERSION_MAJOR);
  const DWORD minor = MAKELONG(0, CZ_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, major);
  EXPECT_EQ(fixed->dwFileVersionLS, minor);
  EXPECT_EQ(fixed->dwProductVersionMS, major);
  EXPECT_EQ(fixed->dwProductVersionLS, minor);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "a debug, pre-release or patched build";
}

// One translation, Simplified Chinese in UTF-16: the string table above is the one Windows shows.
TEST_F(VersionInformation, OneTranslationInSimplifiedChinese) {
  WORD* translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block_.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0804);
  EXPECT_EQ(translation[1], 1200);
}

}  // namespace
}  // namespace cz
