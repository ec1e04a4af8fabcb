/*
 * Checks parseInt32 on decimal and hexadecimal text ($, x, X, 0x or 0X prefixes) with an optional
 * sign after leading spaces. It also checks the 32-bit limits and that every rejected text raises
 * ConvertError with a fixed message quoting the input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/errors.h"
#include "base/integer.h"
#include "base_test_support.h"

namespace cz {
namespace {

using test::quoted;
using test::readable;

struct Valid {
  Text text;
  std::int32_t value;
};

void expectValid(const std::vector<Valid>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(quoted(c.text));
    EXPECT_EQ(parseInt32(c.text), c.value);
  }
}

// Any successful parse is a failure. A rejection must carry exactly the quoted input followed by
// the fixed wording, compared in UTF-8.
void expectInvalid(const std::vector<Text>& texts) {
  for (const auto& text : texts) {
    SCOPED_TRACE(quoted(text));
    try {
      std::int32_t value = parseInt32(text);
      ADD_FAILURE() << "read as " << value;
    } catch (const ConvertError& e) {
      EXPECT_EQ(readable(e.message()), quoted(text) + " is not a valid integer value");
    }
  }
}

TEST(BaseInteger, Decimal) {
  expectValid({
      {"0", 0},
      {"7", 7},
      {"123", 123},
      {"007", 7},
      {"000000000000000000000000042", 42},
      {"60", 60},
      {"86400", 86400},
  });
}

// Only spaces may lead, and the sign comes before any hex prefix, as in "  +$A" = 10.
TEST(BaseInteger, SignsAndLeadingBlanks) {
  expectValid({
      {"+5", 5},
      {"-5", -5},
      {"-0", 0},
      {"+0", 0},
      {" 1", 1},
      {"     -12", -12},
      {"  +$A", 10},
  });
}

TEST(BaseInteger, Hexadecimal) {
  expectValid({
      {"$0", 0},
      {"$ff", 255},
      {"$FF", 255},
      {"$00000000000001", 1},
      {"x1A", 26},
      {"X1a", 26},
      {"0x10", 16},
      {"0X10", 16},
      {"0xdeadBEE", 0xdeadbee},
      {"-$10", -16},
      {"+x10", 16},
      {"-0x1", -1},
  });
}

TEST(BaseInteger, Limits) {
  expectValid({
      {"2147483647", 2147483647},
      {"+2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", 2147483647},
      {"-$80000000", INT32_MIN},
      {"-0x80000000", INT32_MIN},
  });
  // Hex digits are bounded like decimal ones: $80000000 is rejected, not wrapped to a negative,
  // while -$80000000 reaches INT32_MIN.
  expectInvalid({
      "2147483648",
      "-2147483649",
      "4294967296",
      "99999999999999999999",
      "$80000000",
      "$FFFFFFFF",
      "0x100000000",
      "-$80000001",
  });
}

TEST(BaseInteger, NothingToRead) {
  // A sign or prefix with no digits after it is rejected.
  expectInvalid({"", " ", "   ", "+", "-", "$", "x", "X", "0x", "-$", " +0x"});
}

TEST(BaseInteger, WhatMayNotSurroundTheNumber) {
  expectInvalid({
      "1 ",   // trailing blank
      " 1 ",  //
      "\t1",  // only spaces are blanks
      "1\r\n",
      "1a",
      "12abc",
      "关机",
      "1关机",
  });
}

TEST(BaseInteger, MalformedNumbers) {
  expectInvalid({
      "1.",
      ".",
      "1.5",
      ".5",
      "1,000",
      "1e3",
      "--1",
      "+-1",
      "- 1",
      "$ 1",
      "$G",
      "0x-1",
      "$+1",
      "00x1",
      "0$1",
      "$0x1",
      "ten",
  });
}

TEST(BaseInteger, ErrorQuotesTheTextAsGiven) {
  try {
    parseInt32(" 12 分钟");
    FAIL() << "no error";
  } catch (const ConvertError& e) {
    // message() keeps the input's code page 936 bytes, shown here converted to UTF-8. what() holds
    // the same bytes as the narrow literal.
    EXPECT_EQ(readable(e.message()), "' 12 \xE5\x88\x86\xE9\x92\x9F' is not a valid integer value");
    EXPECT_STREQ(e.what(), "' 12 分钟' is not a valid integer value");
  }
}

}  // namespace
}  // namespace cz
