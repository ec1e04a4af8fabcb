#include <gtest/gtest.h>

#include <vector>

#include "base/app_title.h"
#include "base_test_support.h"

namespace cz {
namespace {

using test::readable;

TEST(BaseAppTitle, FromModulePath) {
  struct Case {
    Text path;
    Text title;
  };
  const std::vector<Case> cases = {
      {"C:\\Program Files\\ChenZhong.Shutdown.exe", "Chenzhong"},
      {"C:\\Tools\\SHUTDOWN.EXE", "Shutdown"},
      {"shutdown.exe", "shutdown"},
      {"C:/mixed\\slashes/Clock.exe", "Clock"},
      {"D:\\晨钟\\晨钟守时.exe", "晨钟守时"},
      {"晨钟守时.exe", "晨钟守时"},
      {"D:\\Apps\\晨钟Clock.exe", "晨钟clock"},
      {"C:\\NoExtension", "Noextension"},
      {"C:\\dir.with.dots\\Name.exe", "Name"},
      {"C:\\Tools\\.hidden", ""},
      {"", ""},
      {"C:\\Tools\\", ""},
      {"\\\\server\\share\\A1-B2_C3.exe", "A1-b2_c3"},
      // 乗 is 81 5C: its trail byte is a backslash, which must not end a folder name.
      {"C:\\x\\Ab乗Cd.exe", "Ab乗cd"},
      {"乗Run.exe", "乗run"},
      // 丏 is 81 44: its trail byte is a "D", which must not be lower-cased.
      {"C:\\x\\X丏Y.exe", "X丏y"},
      {"C:\\x\\丏Y.exe", "丏y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(readable(c.path));
    EXPECT_EQ(readable(applicationTitleFromPath(c.path)), readable(c.title));
  }
}

}  // namespace
}  // namespace cz
