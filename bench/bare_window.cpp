// The peer the program is measured against: the least a Win32 program with a Chinese window can be.
// One top-level window of the program's style and client size, a Chinese caption and one Chinese
// label in Tahoma -11, so that it loads the same linked CJK font; no menu, no timers, no COM.
// Built with the program's compiler and flags (static, GUI subsystem, wide entry).
#include <windows.h>

namespace {

constexpr wchar_t kClass[] = L"CzBenchBareWindow";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The program's client area at 96 DPI.
constexpr int kClientWidth = 274, kClientHeight = 398;

HFONT gFont = nullptr;

int systemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      const int dpi = systemDpi();
      gFont =
          CreateFontW(-MulDiv(11, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
      HWND label = CreateWindowExW(0, L"STATIC", L"客户机时间：等待中", WS_CHILD | WS_VISIBLE, MulDiv(8, dpi, 96),
                                   MulDiv(8, dpi, 96), MulDiv(240, dpi, 96), MulDiv(16, dpi, 96), hwnd, nullptr,
                                   reinterpret_cast<LPCREATESTRUCTW>(lp)->hInstance, nullptr);
      SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(gFont), FALSE);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kClass;
  if (!RegisterClassExW(&wc)) return 1;
  const int dpi = systemDpi();
  RECT frame{0, 0, MulDiv(kClientWidth, dpi, 96), MulDiv(kClientHeight, dpi, 96)};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  HWND hwnd = CreateWindowExW(0, kClass, L"空白窗口", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (gFont) DeleteObject(gFont);
  return 0;
}
