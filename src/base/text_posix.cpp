// Code page conversions on the host, through iconv. Bytes that do not convert become '?', as the
// Windows build's conversions give them, so that no text is ever refused.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/text.h"

namespace cz {
namespace {

class Converter {
public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      // Only a host without the glibc converters gets here; nothing can be done about it at run time.
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `size` bytes at `in`. An input unit that is malformed or has no counterpart is skipped
  // (`skipUnit` bytes, or the rest when fewer remain) and `replacement` written in its place.
  std::string run(const char* in, std::size_t size, std::size_t skipUnit, std::string_view replacement) {
    std::string out;
    char buffer[1024];
    char* src = const_cast<char*>(in);
    std::size_t left = size;
    while (left > 0) {
      char* dst = buffer;
      std::size_t room = sizeof buffer;
      std::size_t rc = iconv(handle_, &src, &left, &dst, &room);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      if (rc != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // EILSEQ (malformed or unmappable) or EINVAL (cut off at the end of the input).
      std::size_t skip = left < skipUnit ? left : skipUnit;
      src += skip;
      left -= skip;
      out.append(replacement);
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state (none of these encodings have one, but iconv asks for it).
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    iconv(handle_, nullptr, nullptr, &dst, &room);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    return out;
  }

private:
  iconv_t handle_;
};

std::wstring narrowToWide(const char* encoding, std::string_view text) {
  if (text.empty()) return {};
  const wchar_t question = L'?';
  std::string bytes = Converter("WCHAR_T", encoding)
                          .run(text.data(), text.size(), 1,
                               std::string_view(reinterpret_cast<const char*>(&question), sizeof question));
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
  return wide;
}

std::string wideToNarrow(const char* encoding, std::wstring_view wide) {
  if (wide.empty()) return {};
  return Converter(encoding, "WCHAR_T")
      .run(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t), sizeof(wchar_t), "?");
}

}  // namespace

std::wstring toWide(std::string_view text) { return narrowToWide("CP936", text); }

Text fromWide(std::wstring_view wide) { return wideToNarrow("CP936", wide); }

// Through the wide form rather than directly, so that a malformed byte and a character that has no
// counterpart each turn into exactly one '?'.
std::string toUtf8(std::string_view text) { return wideToNarrow("UTF-8", toWide(text)); }

Text fromUtf8(std::string_view utf8) { return fromWide(narrowToWide("UTF-8", utf8)); }

}  // namespace cz
