// Code page conversions on Windows. Code page 936 is named explicitly rather than CP_ACP: the
// program's texts are GBK whatever the machine's ANSI code page is.
#include <windows.h>

#include <climits>

#include "base/text.h"

namespace cz {
namespace {

constexpr UINT kGbk = 936;

int checkedLength(std::size_t size) {
  // Texts here are captions, settings and answers of a few kilobytes; anything larger is a bug.
  return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

std::wstring narrowToWide(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  int size = checkedLength(text.size());
  int needed = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), needed);
  return wide;
}

std::string wideToNarrow(UINT codePage, std::wstring_view wide) {
  if (wide.empty()) return {};
  int size = checkedLength(wide.size());
  int needed = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string text(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), needed, nullptr, nullptr);
  return text;
}

}  // namespace

std::wstring toWide(std::string_view text) { return narrowToWide(kGbk, text); }

Text fromWide(std::wstring_view wide) { return wideToNarrow(kGbk, wide); }

std::string toUtf8(std::string_view text) { return wideToNarrow(CP_UTF8, toWide(text)); }

Text fromUtf8(std::string_view utf8) { return fromWide(narrowToWide(CP_UTF8, utf8)); }

}  // namespace cz
