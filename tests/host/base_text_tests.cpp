#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "base_test_support.h"

namespace cz {
namespace {

using test::readable;

std::string bytesOf(const std::string& text) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : text) {
    if (!hex.empty()) hex += ' ';
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

TEST(BaseText, NarrowLiteralsAreCodePage936) {
  EXPECT_EQ(bytesOf("关机"), "B9 D8 BB FA");
  EXPECT_EQ(bytesOf("晨钟守时"), "B3 BF D6 D3 CA D8 CA B1");
}

TEST(BaseText, LeadBytes) {
  struct Case {
    unsigned char byte;
    bool lead;
  };
  const std::vector<Case> cases = {
      {0x00, false}, {0x41, false}, {0x5C, false}, {0x7F, false}, {0x80, false},
      {0x81, true},  {0xB9, true},  {0xFE, true},  {0xFF, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLeadByte(c.byte), c.lead) << "byte " << int(c.byte);
  }
}

// A ticking label's new text keeps its width only when digits alone changed, in the same places.
TEST(BaseText, DiffersOnlyInDigits) {
  struct Case {
    const char* before;
    const char* after;
    bool onlyDigits;
  };
  const std::vector<Case> cases = {
      {"0:1:0", "0:1:0", true},
      {"0:0:59", "0:0:58", true},
      {"客户机时间：2009/10/22 13:45:11", "客户机时间：2009/10/22 13:45:12", true},
      {"0:1:0", "0:0:59", false},        // one more character
      {"0:0:9", "0:0:a", false},         // a digit became a letter
      {"倒计时：1", "倒计时：2", true},  // the two-byte characters before the digit are kept
      {"关机", "注销", false},           // two-byte characters changed, none of them digits
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(differsOnlyInDigits(c.before, c.after), c.onlyDigits) << toUtf8(c.before) << " -> " << toUtf8(c.after);
}

// The same text in its three forms: code page 936 (as compiled), UTF-16 / code points, UTF-8 bytes.
struct Encodings {
  std::string gbk;
  std::wstring wide;
  std::string utf8;
};

const std::vector<Encodings>& encodings() {
  static const std::vector<Encodings> cases = {
      {"", L"", ""},
      {"Shutdown 1.0", L"Shutdown 1.0", "Shutdown 1.0"},
      {"关机", L"\u5173\u673A", "\xE5\x85\xB3\xE6\x9C\xBA"},
      {"定时关机: 22:30", L"\u5B9A\u65F6\u5173\u673A: 22:30", "\xE5\xAE\x9A\xE6\x97\xB6\xE5\x85\xB3\xE6\x9C\xBA: 22:30"},
      // A trail byte of 0x5C (the backslash) and one that is an ASCII letter.
      {"\x81\x5C\x81\x44", L"\u4E57\u4E0F", "\xE4\xB9\x97\xE4\xB8\x8F"},
      {"上午\r\n下午", L"\u4E0A\u5348\r\n\u4E0B\u5348", "\xE4\xB8\x8A\xE5\x8D\x88\r\n\xE4\xB8\x8B\xE5\x8D\x88"},
  };
  return cases;
}

TEST(BaseText, ConvertsBetweenCodePage936AndWide) {
  for (const auto& c : encodings()) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(toWide(c.gbk), c.wide);
    EXPECT_EQ(bytesOf(fromWide(c.wide)), bytesOf(c.gbk));
  }
}

TEST(BaseText, ConvertsBetweenCodePage936AndUtf8) {
  for (const auto& c : encodings()) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(bytesOf(toUtf8(c.gbk)), bytesOf(c.utf8));
    EXPECT_EQ(bytesOf(fromUtf8(c.utf8)), bytesOf(c.gbk));
  }
}

TEST(BaseText, WhatDoesNotConvertBecomesAQuestionMark) {
  // Thai and Hangul have no place in code page 936.
  EXPECT_EQ(fromWide(L"a\u0E01b"), "a?b");
  EXPECT_EQ(fromWide(L"\uAC00\u5173"), "?\xB9\xD8");
  EXPECT_EQ(fromUtf8("x\xE0\xB8\x81y"), "x?y");
  // Malformed UTF-8: a byte that can start nothing.
  EXPECT_EQ(fromUtf8("x\xFFy"), "x?y");
  // A lead byte with nothing after it.
  EXPECT_EQ(toWide("ab\x81"), L"ab?");
  EXPECT_EQ(toUtf8("ab\x81"), "ab?");
}

}  // namespace
}  // namespace cz
