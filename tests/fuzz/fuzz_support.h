// Shared by the fuzz targets: taking an input apart, and failing loudly when an invariant breaks, so
// that libFuzzer keeps the input that broke it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace cz::fuzz {

// The input read front to back; past its end every byte reads as 0.
class Input {
public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Low byte first; the calls are sequenced, since the operands of | are not.
  std::uint16_t u16() {
    const unsigned low = byte();
    return static_cast<std::uint16_t>(low | byte() << 8);
  }
  std::uint32_t u32() {
    const std::uint32_t low = u16();
    return low | static_cast<std::uint32_t>(u16()) << 16;
  }
  // At most `count` bytes, fewer at the end.
  std::string take(std::size_t count) {
    const std::size_t n = count < size_ - pos_ ? count : size_ - pos_;
    std::string bytes(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return bytes;
  }
  std::string rest() { return take(size_ - pos_); }
  bool empty() const { return pos_ >= size_; }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Bytes as C escapes, so that any text prints on one line.
inline std::string escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= ' ' && c < 0x7f && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

[[noreturn]] inline void broken(const char* invariant, const std::string& detail) {
  std::fprintf(stderr, "\n*** invariant broken: %s\n%s\n", invariant, detail.c_str());
  std::abort();
}

}  // namespace cz::fuzz

// Checks an invariant in every build; `detail` is only built when it fails.
#define CZ_FUZZ_CHECK(condition, detail)                                   \
  do {                                                                     \
    if (!(condition)) ::cz::fuzz::broken(#condition, std::string(detail)); \
  } while (false)
