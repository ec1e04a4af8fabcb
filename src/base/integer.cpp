#include "base/integer.h"

#include "base/errors.h"

namespace cz {
namespace {

constexpr std::int64_t kMaxMagnitude = 2147483648;  // of -2147483648; the positive side is one less

[[noreturn]] void fail(const Text& text) { throw ConvertError("'" + text + "' is not a valid integer value"); }

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t parseInt32(const Text& text) {
  std::size_t pos = 0;
  const std::size_t end = text.size();
  while (pos < end && text[pos] == ' ') ++pos;

  bool negative = false;
  if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }

  int base = 10;
  if (pos < end && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
    base = 16;
    pos += 1;
  } else if (pos + 1 < end && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }

  if (pos == end) fail(text);  // nothing after the blanks, the sign or the hexadecimal prefix
  std::int64_t magnitude = 0;
  for (; pos < end; ++pos) {
    int digit = base == 16 ? hexDigitValue(text[pos]) : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);
    if (digit < 0) fail(text);
    magnitude = magnitude * base + digit;
    // Checked on every digit so that a long run of digits cannot overflow the accumulator.
    if (magnitude > kMaxMagnitude) fail(text);
  }
  if (!negative && magnitude == kMaxMagnitude) fail(text);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace cz
