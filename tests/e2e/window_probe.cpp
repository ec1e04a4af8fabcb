// e2e_window_probe.dll: loaded into the program under test by the driver's message hook; see window_probe.h.
#include "window_probe.h"

#include <cwchar>
#include <string>

namespace {

using namespace cz::e2e::probe;

// Writes one tab-separated line per item: depth, id in hex (0 for a submenu), state in hex, then
// caption. A submenu's items follow directly below it at depth plus one.
void appendMenu(std::wstring& out, HMENU menu, int depth) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t caption[256] = {};
    GetMenuStringW(menu, i, caption, 256, MF_BYPOSITION);
    HMENU sub = GetSubMenu(menu, i);
    const UINT id = sub ? 0 : GetMenuItemID(menu, i);
    const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
    wchar_t head[64];
    swprintf(head, 64, L"menu\t%d\t%x\t%x\t", depth, id, state);
    out += head;
    out += caption;
    out += L'\n';
    if (sub) appendMenu(out, sub, depth + 1);
  }
}

// The icon the caption and the task switcher show: the window's own, else its class's.
HICON windowIcon(HWND w, WPARAM which, int classIndex) {
  // WM_GETICON gives 0 when the window has set no icon, and then the class's icon is used.
  if (auto own = reinterpret_cast<HICON>(SendMessageW(w, WM_GETICON, which, 0))) return own;
  return reinterpret_cast<HICON>(GetClassLongPtrW(w, classIndex));
}

// The colour bitmap gives the width; a monochrome icon has only the mask. GetIconInfo creates both
// bitmaps, so they are deleted here.
int iconWidth(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return 0;
  BITMAP bm{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return bm.bmWidth;
}

std::wstring describe(HWND target) {
  // A request aimed at a child window still describes its top-level window.
  HWND root = GetAncestor(target, GA_ROOT);
  if (!root) return L"error\tno window\n";
  std::wstring text;
  HICON big = windowIcon(root, ICON_BIG, GCLP_HICON);
  HICON small = windowIcon(root, ICON_SMALL, GCLP_HICONSM);
  wchar_t line[128];
  swprintf(line, 128, L"icon\t%d\t%d\t%d\t%d\n", big != nullptr, small != nullptr, iconWidth(big), iconWidth(small));
  text += line;
  if (HMENU bar = GetMenu(root)) appendMenu(text, bar, 0);
  return text;
}

void answer(HWND target) {
  const DWORD pid = GetCurrentProcessId();
  // Both objects are named after this process's id, so the driver must create them before it posts
  // the request. If either is missing, nothing is written or signalled.
  HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, bufferName(pid).c_str());
  HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, doneEventName(pid).c_str());
  if (mapping && done) {
    std::wstring text = describe(target);
    if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kBufferBytes)) {
      // One character is kept back so the terminator always fits; longer text is cut short.
      const size_t maxChars = kBufferBytes / sizeof(wchar_t) - 1;
      if (text.size() > maxChars) text.resize(maxChars);
      std::wmemcpy(static_cast<wchar_t*>(view), text.c_str(), text.size() + 1);
      UnmapViewOfFile(view);
    }
    SetEvent(done);
  }
  if (mapping) CloseHandle(mapping);
  if (done) CloseHandle(done);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK czWindowProbeHook(int code, WPARAM wp, LPARAM lp) {
  // Acting only on PM_REMOVE answers each request once, even when the program peeks at it first.
  if (code == HC_ACTION && wp == PM_REMOVE) {
    static const UINT request = RegisterWindowMessageW(kRequestMessage);
    MSG* msg = reinterpret_cast<MSG*>(lp);
    if (msg->message == request) {
      answer(msg->hwnd);
      msg->message = WM_NULL;  // the program never sees the request
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}
