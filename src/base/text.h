// Texts as the program holds them: single-byte code page 936 (GBK) strings. Lengths, positions and
// copies count bytes; comparisons are byte for byte. Narrow literals in the sources are compiled to
// code page 936, so "关机" here is the four bytes B9 D8 BB FA.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cz {

using Text = std::string;

// A byte that starts a two-byte character in code page 936.
constexpr bool isLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// The length of the longest start of text that takes at most maxBytes bytes without cutting a
// two-byte character in half.
constexpr std::size_t fittingPrefix(std::string_view text, std::size_t maxBytes) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t width = isLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
    if (pos + width > maxBytes) break;
    pos += width;
  }
  return pos;
}

// Whether after is before with only ASCII digits changed into other digits, in the same places: a
// label that ticks keeps its width in a font whose digits share one width. Byte for byte is right in
// code page 936, where no byte of a two-byte character is a digit.
constexpr bool differsOnlyInDigits(std::string_view before, std::string_view after) {
  if (before.size() != after.size()) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i] && !(digit(before[i]) && digit(after[i]))) return false;
  return true;
}

// Code page 936 <-> UTF-16 (wchar_t is UTF-16 on Windows; on the host it holds code points).
std::wstring toWide(std::string_view text);
Text fromWide(std::wstring_view wide);

// The text of wide when code page 936 holds every character of it; a path chosen or dropped by the
// user that it cannot hold would name another file, and is refused.
inline std::optional<Text> exactFromWide(std::wstring_view wide) {
  Text text = fromWide(wide);
  if (toWide(text) != wide) return std::nullopt;
  return text;
}

// Code page 936 <-> UTF-8, for readable test output and the host's files.
std::string toUtf8(std::string_view text);
Text fromUtf8(std::string_view utf8);

}  // namespace cz
