#include "ui/win32/native_control.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "ui/win32/accessible_name.h"
#include "ui/win32/font_cache.h"

namespace cz::ui::win32 {

namespace {

// WM_COPYGLOBALDATA, with which the shell hands over a dropped file's list across processes.
constexpr UINT kWmCopyGlobalData = 0x0049;

}  // namespace

std::wstring windowText(HWND hwnd) {
  std::wstring text(static_cast<size_t>(std::max(GetWindowTextLengthW(hwnd), 0)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool NativeControl::isTabStop() const { return (style() & WS_TABSTOP) != 0; }

void NativeControl::create(HWND parent, const RECT& rect, const RECT& container, FontCache& fonts, DpiScale scale) {
  scale_ = scale;
  layoutRect_ = rect;
  container_ = container;
  font_ = fonts.get(control_.font);
  const std::wstring text = initialText();
  const RECT at = creationRect();
  DWORD windowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style();
  if (!control_.enabled()) windowStyle |= WS_DISABLED;
  // A control that takes dropped files says so to the shell (what DragAcceptFiles does, without
  // loading the shell's library at start-up).
  const DWORD extendedStyle = exStyle() | (control_.onFileDropped ? WS_EX_ACCEPTFILES : 0);
  hwnd_ = CreateWindowExW(extendedStyle, windowClass(), text.c_str(), windowStyle, at.left, at.top, at.right - at.left,
                          at.bottom - at.top, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_.id())), GetModuleHandleW(nullptr),
                          nullptr);
  if (!hwnd_) throw std::runtime_error("a control's window could not be created");
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  afterCreate();
  if (!control_.accessibleName.empty())
    for (HWND named : namedWindows()) setAccessibleName(named, toWide(control_.accessibleName));
  if (control_.onFileDropped) {
    SetWindowSubclass(hwnd_, &NativeControl::dropSubclassProc, kDropSubclassId, reinterpret_cast<DWORD_PTR>(this));
    // Run as administrator, the window would not hear a drop from the shell, which runs with less
    // privilege (user interface privilege isolation): the drop's messages are let through.
    for (const UINT message : {UINT{WM_DROPFILES}, UINT{WM_COPYDATA}, kWmCopyGlobalData})
      ChangeWindowMessageFilterEx(hwnd_, message, MSGFLT_ALLOW, nullptr);
  }
}

void NativeControl::finishNaming() {
  if (!hwnd_ || control_.accessibleName.empty()) return;
  for (HWND named : namedWindows()) annotateAccessibleName(named);
}

void NativeControl::rescale(const RECT& rect, const RECT& container, FontCache& fonts, DpiScale scale) {
  scale_ = scale;
  layoutRect_ = rect;
  container_ = container;
  font_ = fonts.get(control_.font);
  // An open drop-down list would stay where it was; it is closed, as a move of the window does.
  if (control_.kind() == ControlKind::ComboBox) SendMessageW(hwnd_, CB_SHOWDROPDOWN, FALSE, 0);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  const RECT at = creationRect();
  SetWindowPos(hwnd_, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  afterRescale();
}

LRESULT CALLBACK NativeControl::dropSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                 DWORD_PTR self) noexcept {
  if (message == WM_DROPFILES) return reinterpret_cast<NativeControl*>(self)->onDropFiles(reinterpret_cast<HDROP>(wParam));
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &NativeControl::dropSubclassProc, kDropSubclassId);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The first file is taken, as the file dialog would give it; a path that code page 936 cannot hold
// is refused, as the dialog refuses it.
// It runs inside the subclass procedure, so nothing may leave it: the handler's errors are the
// dispatcher's, and a path that runs out of memory drops the drop.
LRESULT NativeControl::onDropFiles(HDROP drop) noexcept {
  std::optional<Text> path;
  try {
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
      std::wstring first(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
      first.resize(DragQueryFileW(drop, 0, first.data(), static_cast<UINT>(first.size())));
      path = exactFromWide(first);
    }
  } catch (...) {
    path.reset();
  }
  DragFinish(drop);
  if (path && !abandoned_) app().dispatch([&] { control_.nativeFileDropped(*path); });
  return 0;
}

void NativeControl::changed(What what) {
  if (!hwnd_ || abandoned_) return;
  mirror(what);
}

void NativeControl::mirror(What what) {
  switch (what) {
    case What::Enabled:
      EnableWindow(hwnd_, control_.enabled());
      break;
    case What::Text:
      writeText(control_.caption());
      break;
    default:
      break;
  }
}

void NativeControl::writeText(const Text& text) {
  const std::wstring wide = toWide(text);
  whileWriting([&] { SetWindowTextW(hwnd_, wide.c_str()); });
}

Text NativeControl::readText() const { return fromWide(windowText(hwnd_)); }

}  // namespace cz::ui::win32
