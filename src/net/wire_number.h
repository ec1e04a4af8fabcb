// Numbers read from the wire: body lengths, chunk sizes, cookie attributes. Each is read in 64 bits
// and checked against its bound before it is narrowed to one of the program's sizes, which are
// 32 bits wide in the 32-bit Windows build: read straight into a std::size_t there,
// "Content-Length: 4294967296" would wrap around to 0. Everything here is constexpr and takes the
// size type as a parameter, so the host checks the 32-bit reading as well as its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace cz::net {

struct WireNumber {
  bool valid = false;       // one digit or more, and nothing else
  bool over = false;        // larger than the cap it was read against
  std::uint64_t value = 0;  // when valid and not over
};

// The digits of `base` (10 or 16, either case) in `digits`, read in 64 bits. Once the value passes
// `cap` it stops counting (the rest is still checked for digits), so a long run never overflows.
constexpr WireNumber readWireNumber(std::string_view digits, unsigned base,
                                    std::uint64_t cap = std::numeric_limits<std::uint64_t>::max()) {
  WireNumber n;
  n.valid = !digits.empty();
  for (const char c : digits) {
    unsigned digit = base;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    if (digit >= base) {
      n.valid = false;
      continue;
    }
    if (n.over) continue;
    if (n.value > (cap - digit) / base) {
      n.over = true;
      continue;
    }
    n.value = n.value * base + digit;
  }
  if (!n.valid || n.over) n.value = 0;
  return n;
}

// `value` as a `Size`, when it is at most `bound`; none when it is larger. Compared in 64 bits.
template <class Size>
constexpr std::optional<Size> narrowedWithin(std::uint64_t value, Size bound) {
  static_assert(std::numeric_limits<Size>::digits <= 64 && !std::numeric_limits<Size>::is_signed);
  if (value > std::uint64_t{bound}) return std::nullopt;
  return static_cast<Size>(value);
}

// What the Content-Length values of one answer announce, for a reader whose sizes are `Size`.
template <class Size>
struct AnnouncedLength {
  enum class Kind { Length, Invalid, TooLong };
  Kind kind = Kind::Invalid;
  Size length = 0;         // Kind::Length
  std::size_t invalid = 0;  // Kind::Invalid: the value at fault
};

// Each value must be decimal digits within 64 bits, and all of them the same (two lengths that
// differ leave the answer's end unknown); the length is then checked against `bound` and narrowed.
template <class Size>
constexpr AnnouncedLength<Size> announcedLength(std::span<const std::string_view> values, Size bound) {
  using Result = AnnouncedLength<Size>;
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const WireNumber n = readWireNumber(values[i], 10);
    if (!n.valid || n.over || (i > 0 && n.value != length)) return Result{Result::Kind::Invalid, 0, i};
    length = n.value;
  }
  if (values.empty()) return Result{Result::Kind::Invalid, 0, 0};
  const std::optional<Size> narrowed = narrowedWithin<Size>(length, bound);
  if (!narrowed) return Result{Result::Kind::TooLong, 0, 0};
  return Result{Result::Kind::Length, *narrowed, 0};
}

}  // namespace cz::net
