// What the shipped executable carries: the main icon in every size, the manifest, and the icon on the
// running window. Its version information is read in tests/windows (version_info_win).
#include <gtest/gtest.h>

#include <cstring>

#include "driver.h"

namespace cz::e2e {
namespace {

// The program's file loaded as data: its resources without running it.
class ProgramFile : public ::testing::Test {
protected:
  // Loading as a data file with image-resource access lets the tests read resources without
  // running any of the program's code; the handle lives for one test and is released in TearDown.
  void SetUp() override {
    module_ = LoadLibraryExW(options().program.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot load " << narrow(options().program) << " as data, error "
                                << GetLastError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  // Returns an empty view when no resource of that name and type exists; otherwise a view into the
  // loaded module's memory, valid only until TearDown frees the module.
  std::string_view resource(const wchar_t* name, const wchar_t* type) {
    HRSRC found = FindResourceW(module_, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found)};
  }

  HMODULE module_ = nullptr;
};

#pragma pack(push, 2)
// Packing to 2 makes this 14 bytes, the size of an entry in an icon group directory, so entries
// can be copied straight from the resource bytes.
struct GroupIconEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(ProgramFile, MainIconComesInEverySizeWithAlpha) {
  const std::string_view group = resource(L"MAINICON", RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u) << "no icon group named MAINICON";
  WORD count = 0;
  // The group starts with a 6-byte header of three WORDs (reserved, type, count), so the count
  // sits at offset 4.
  std::memcpy(&count, group.data() + 4, sizeof count);
  // The group must hold exactly the header and its entries: five entries give 6 + 5 × 14 = 76
  // bytes.
  ASSERT_EQ(group.size(), 6u + count * sizeof(GroupIconEntry));

  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    GroupIconEntry entry{};
    std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
    // A width byte cannot hold 256, so a stored 0 stands for 256.
    const int side = entry.width == 0 ? 256 : entry.width;
    SCOPED_TRACE(side);
    sizes.push_back(side);
    EXPECT_EQ(entry.bitCount, 32);

    const std::string_view image = resource(MAKEINTRESOURCEW(entry.id), RT_ICON);
    ASSERT_EQ(image.size(), entry.bytes);
    ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header{};
    std::memcpy(&header, image.data(), sizeof header);
    // A PNG-compressed image would not begin with a 40-byte header, so this size check fails for
    // one.
    ASSERT_EQ(header.biSize, sizeof header) << "expected an uncompressed 32-bit image";
    // Only the width is compared, because an icon image's header height covers both the colour
    // mask and the transparency mask.
    EXPECT_EQ(header.biWidth, side);
    EXPECT_EQ(header.biBitCount, 32);
    const size_t pixels = static_cast<size_t>(side) * side;
    // A 32-bit image needs four bytes per pixel after the header: a 16-pixel icon needs 40 + 1024
    // bytes.
    ASSERT_GE(image.size(), sizeof header + pixels * 4);
    // A real alpha channel: clear corners, an opaque middle, soft edges between.
    const auto alpha = [&](int x, int y) {
      // The alpha value is the fourth byte of each pixel.
      return static_cast<unsigned char>(image[sizeof header + (static_cast<size_t>(y) * side + x) * 4 + 3]);
    };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(side / 2, side / 2), 255);
    bool partial = false;
    for (int y = 0; y < side && !partial; ++y)
      for (int x = 0; x < side && !partial; ++x) partial = alpha(x, y) > 0 && alpha(x, y) < 255;
    EXPECT_TRUE(partial) << "edges are not anti-aliased";

    HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(const_cast<char*>(image.data())),
                                          static_cast<DWORD>(image.size()), TRUE, 0x00030000, side, side, 0);
    EXPECT_NE(icon, nullptr) << "the system cannot make an icon of it";
    if (icon) DestroyIcon(icon);
  }
  std::sort(sizes.begin(), sizes.end());
  // Sorting makes the comparison independent of the order of entries in the group.
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128}));
}

TEST_F(ProgramFile, ManifestAsksForCommonControlsSixAsInvokerAndDpiAwareness) {
  // The manifest is looked up as resource 1.
  const std::string_view manifest = resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_FALSE(manifest.empty()) << "no manifest resource 1";
  const std::string text(manifest);
  const auto has = [&](const char* needle) { return text.find(needle) != std::string::npos; };
  EXPECT_TRUE(has("Microsoft.Windows.Common-Controls"));
  EXPECT_TRUE(has("version=\"6.0.0.0\""));
  EXPECT_TRUE(has("level=\"asInvoker\""));
  EXPECT_TRUE(has("<dpiAware"));
  EXPECT_TRUE(has("<dpiAwareness"));
  // Windows 7 and Windows 10/11.
  EXPECT_TRUE(has("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"));
  EXPECT_TRUE(has("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"));
}

TEST(RunningProgram, WindowShowsTheMainIconLargeAndSmall) {
  Program program;
  const WindowFacts facts = program.probeWindow();
  EXPECT_TRUE(facts.bigIcon) << "the main window has no icon for the task switcher";
  EXPECT_TRUE(facts.smallIcon) << "the main window has no small icon for its caption";
  // At the sizes the system draws them.
  EXPECT_EQ(facts.bigIconWidth, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(facts.smallIconWidth, GetSystemMetrics(SM_CXSMICON));
  // The program must close cleanly after the probe and exit with code 0.
  EXPECT_EQ(program.closeAndWait(), 0u);
}

}  // namespace
}  // namespace cz::e2e
