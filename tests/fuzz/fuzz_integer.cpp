// Reading a numeric field: the input is the text. parseInt32 must agree with a plain reference
// reading of the documented form, throw nothing but its ConvertError, and read back every 32-bit
// value written in decimal or hexadecimal.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/errors.h"
#include "base/integer.h"
#include "fuzz_support.h"

namespace cz::fuzz {
namespace {

// Blanks, a sign, then decimal digits or "$", "x", "0x" and hexadecimal digits, nothing after,
// within the 32-bit range: judged on the digit string, with no arithmetic that could overflow.
std::optional<std::int32_t> reference(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.starts_with("0x") || s.starts_with("0X")) {
    base = 16;
    s.remove_prefix(2);
  } else if (!s.empty() && (s.front() == '$' || s.front() == 'x' || s.front() == 'X')) {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    const bool digit = (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return std::nullopt;
  }
  while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
  if (s.size() > (base == 16 ? 8u : 10u)) return std::nullopt;
  std::uint64_t magnitude = 0;
  std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                            : static_cast<std::int64_t>(magnitude));
}

std::optional<std::int32_t> actual(const Text& text) {
  try {
    return parseInt32(text);
  } catch (const ConvertError& e) {
    CZ_FUZZ_CHECK(e.message() == "'" + text + "' is not a valid integer value",
                  "\"" + escaped(text) + "\": " + e.message());
    return std::nullopt;
  }
}

std::string shown(std::optional<std::int32_t> v) { return v ? std::to_string(*v) : "an error"; }

void checkText(const Text& text) {
  const std::optional<std::int32_t> want = reference(text);
  const std::optional<std::int32_t> got = actual(text);
  CZ_FUZZ_CHECK(got == want, "\"" + escaped(text) + "\" reads as " + shown(got) + ", not " + shown(want));
}

std::string hex(std::uint32_t magnitude) {
  char digits[9];
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude, 16).ptr;
  return std::string(digits, end);
}

void checkWritten(std::int32_t value) {
  const auto magnitude = static_cast<std::uint32_t>(value < 0 ? -static_cast<std::int64_t>(value) : value);
  const std::string sign = value < 0 ? "-" : "";
  for (const Text& text : {Text(std::to_string(value)), sign + "$" + hex(magnitude), sign + "0X" + hex(magnitude)}) {
    const std::optional<std::int32_t> got = actual(text);
    CZ_FUZZ_CHECK(got == value, "\"" + text + "\" reads as " + shown(got));
  }
}

}  // namespace
}  // namespace cz::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cz::Text text(reinterpret_cast<const char*>(data), size);
  cz::fuzz::checkText(text);
  cz::fuzz::Input in(data, size);
  cz::fuzz::checkWritten(static_cast<std::int32_t>(in.u32()));
  return 0;
}
