// The second peer the program is measured against: its main window written by hand, in plain Win32
// with no widget layer. The same controls at the same places with the same IDs, styles, fonts and
// colours, the same menu bar and icon, the same common-controls manifest; the same three timers
// updating the same labels (the countdown's remaining time each second, the client time each second,
// the time page read every ten seconds); OLE started once the window is shown, its banner's area left
// empty, or, with CZ_TWIN_BROWSER=1 in the environment, holding the system's web browser control on
// the news page as the program's does (hosted by the system's ATL window class, the plain Win32 way).
// Enough behaviour for bench_driver to arm it as it arms the program (the boxes chk1, CheckBox2 and
// chk3); nothing fires, and the clock is never set. Built with the program's compiler and flags;
// never shipped.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <string>

namespace {

constexpr wchar_t kClass[] = L"CzBenchHandmadeWindow";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kClientWidth = 274, kClientHeight = 398;  // at 96 DPI
constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);
constexpr UINT_PTR kTimer1 = 1, kTimer2 = 2, kTimer3 = 3;

enum Id {
  grp1 = 101, edt1, edt2, lbl1, lbl2, grp2, DateTimePicker1, edt3, Edit1, btn1, chk1, chk2, lbl6, Edit2,
  CheckBox1, Button1, CheckBox2, grp3, lbl3, lbl7, chk3, WebBrowser1, cbb1, cbb2, lbl4
};

// One control: its class, text and style, its place in the window's client area at 96 DPI, and its
// length limit. In the program's z-order, top first (a new child goes below its siblings).
struct Row {
  int id;
  const wchar_t* cls;
  const wchar_t* text;
  DWORD style, exStyle;
  int x, y, w, h;
  bool big;  // the countdown's bold font
  int limit;
};
constexpr DWORD kEdit = ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kCheck = BS_CHECKBOX | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kCombo = CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kLabel = SS_LEFTNOWORDWRAP;
const Row kRows[] = {
    {WebBrowser1, L"STATIC", L"", WS_CLIPCHILDREN, 0, 8, 313, 258, 77, false, 0},
    {chk3, L"BUTTON", L"自动校时", kCheck, 0, 188, 260, 66, 17, false, 0},
    {lbl7, L"STATIC", L"客户机时间：等待获取......", kLabel, 0, 13, 270, 253, 13, false, 0},
    {lbl3, L"STATIC", L"服务器时间：等待获取......", kLabel, 0, 13, 251, 253, 13, false, 0},
    {grp3, L"BUTTON", L"校时及其它", BS_GROUPBOX, 0, 8, 227, 258, 80, false, 0},
    {cbb2, L"COMBOBOX", L"关机", kCombo, 0, 184, 190, 52, 21, false, 0},
    {CheckBox2, L"BUTTON", L"执行", kCheck, 0, 141, 192, 42, 17, false, 0},
    {Button1, L"BUTTON", L"选择文件", kButton, 0, 183, 165, 72, 21, false, 0},
    {CheckBox1, L"BUTTON", L"运行文件", kCheck, 0, 44, 192, 71, 17, false, 0},
    {Edit2, L"EDIT", L"", kEdit, WS_EX_CLIENTEDGE, 21, 165, 156, 21, false, 0},
    {edt3, L"EDIT", L"", kEdit, WS_EX_CLIENTEDGE, 152, 138, 103, 21, false, 8},
    {DateTimePicker1, DATETIMEPICK_CLASSW, L"", DTS_SHORTDATEFORMAT | WS_TABSTOP, 0, 18, 138, 109, 21, false, 0},
    {grp2, L"BUTTON", L"定时关机", BS_GROUPBOX, 0, 8, 115, 258, 104, false, 0},
    {cbb1, L"COMBOBOX", L"关机", kCombo, 0, 184, 74, 52, 21, false, 0},
    {chk2, L"BUTTON", L"运行文件", kCheck, 0, 47, 77, 71, 17, false, 0},
    {chk1, L"BUTTON", L"执行", kCheck, 0, 139, 77, 56, 17, false, 0},
    {btn1, L"BUTTON", L"选择文件", kButton, 0, 181, 44, 74, 21, false, 0},
    {Edit1, L"EDIT", L"", kEdit, WS_EX_CLIENTEDGE, 18, 44, 156, 21, false, 0},
    {edt2, L"EDIT", L"00", kEdit, WS_EX_CLIENTEDGE, 69, 17, 24, 21, false, 3},
    {edt1, L"EDIT", L"00", kEdit, WS_EX_CLIENTEDGE, 18, 17, 20, 21, false, 2},
    {lbl4, L"STATIC", L"倒计时：", kLabel, 0, 136, 20, 48, 13, false, 0},
    {lbl6, L"STATIC", L"00:00:00", kLabel, 0, 183, 17, 72, 19, true, 0},
    {lbl2, L"STATIC", L"分 ", kLabel, 0, 100, 20, 15, 13, false, 0},
    {lbl1, L"STATIC", L"时", kLabel, 0, 47, 20, 12, 13, false, 0},
    {grp1, L"BUTTON", L"计算关机", BS_GROUPBOX, 0, 8, 0, 258, 102, false, 0},
};

HWND gWindow = nullptr;
HFONT gFont = nullptr, gBigFont = nullptr;
int gDpi = 96;
int gRemaining = 0;  // the countdown's seconds

int scaled(int value96) { return MulDiv(value96, gDpi, 96); }
HWND item(int id) { return GetDlgItem(gWindow, id); }

std::wstring textOf(int id) {
  wchar_t text[256] = {};
  GetWindowTextW(item(id), text, 256);
  return text;
}

// The date in the locale's short format, then the time in its long one.
std::wstring clientTimeText() {
  wchar_t date[64] = {}, time[64] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 64);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, 64);
  return std::wstring(date) + L" " + time;
}

void setCheck(int id, bool on) { SendMessageW(item(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
bool checked(int id) { return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The time page's answer, or empty: one GET on a new connection, waits bounded by five seconds.
std::string fetchTimePage() {
  static bool started = false;
  if (!started) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
    started = true;
  }
  ADDRINFOW hints{}, *found = nullptr;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (GetAddrInfoW(L"www.hko.gov.hk", L"80", &hints, &found) != 0 || !found) return {};
  SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  std::string answer;
  if (s != INVALID_SOCKET) {
    if (connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0) {
      const char request[] =
          "GET /cgi-bin/hko/ntimec.pl HTTP/1.1\r\nHost: www.hko.gov.hk\r\nAccept: text/html, */*\r\n"
          "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\nConnection: close\r\n\r\n";
      if (send(s, request, sizeof request - 1, 0) == static_cast<int>(sizeof request - 1)) {
        char buffer[4096];
        for (;;) {
          fd_set readable;
          FD_ZERO(&readable);
          FD_SET(s, &readable);
          timeval wait{5, 0};
          if (select(0, &readable, nullptr, nullptr, &wait) != 1) break;
          const int got = recv(s, buffer, sizeof buffer, 0);
          if (got <= 0) break;
          answer.append(buffer, static_cast<size_t>(got));
        }
      }
    }
    closesocket(s);
  }
  FreeAddrInfoW(found);
  return answer;
}

// The time page's 20 bytes after its marker, written year-month-day.
void readServerTime() {
  const std::string page = fetchTimePage();
  const std::string marker = "\xCA\xB1\xBC\xE4: ";  // "时间: " in code page 936
  const size_t at = page.find(marker);
  if (at == std::string::npos) return;
  const std::string slice = page.substr(at + marker.size(), 20);
  const size_t blank = slice.find(' '), first = slice.find('/'), second = slice.find('/', first + 1);
  if (blank == std::string::npos || first == std::string::npos || second == std::string::npos) return;
  const std::string server = slice.substr(second + 1, blank - second - 1) + "-" +
                             slice.substr(first + 1, second - first - 1) + "-" + slice.substr(0, first) + " " +
                             slice.substr(blank + 1);
  wchar_t wide[64] = {};
  MultiByteToWideChar(936, 0, server.c_str(), -1, wide, 64);
  SetWindowTextW(item(lbl3), (std::wstring(L"服务器时间: ") + wide).c_str());
  SetWindowTextW(item(lbl7), (L"客户机时间: " + clientTimeText()).c_str());
}

// With CZ_TWIN_ON_SECONDS=1 in the environment the client time's timer ticks as the local clock's
// seconds begin, as the program's does: armed for the next second at each tick, and a tick that came
// just before its second waits for it.
bool gOnSeconds = false;

UINT msToNextSecond() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return 1000 - now.wMilliseconds;
}

void armClientTime() { SetTimer(gWindow, kTimer2, gOnSeconds ? msToNextSecond() : 1000, nullptr); }

void onTimer(UINT_PTR id) {
  if (id == kTimer2 && gOnSeconds) {
    const UINT wait = msToNextSecond();
    armClientTime();
    if (wait < 20) return;
  }
  if (id == kTimer1) {
    --gRemaining;
    const int q = gRemaining / 60;
    SetWindowTextW(item(lbl6), (std::to_wstring(q / 60) + L":" + std::to_wstring(q % 60) + L":" +
                                std::to_wstring(gRemaining % 60)).c_str());
  } else if (id == kTimer2) {
    SetWindowTextW(item(lbl7), (L"客户机时间: " + clientTimeText()).c_str());
  } else if (id == kTimer3) {
    readServerTime();
  }
}

void onCheckBox(int id) {
  const bool on = !checked(id);
  setCheck(id, on);
  if (id == chk1) {
    if (on) {
      gRemaining = _wtoi(textOf(edt1).c_str()) * 3600 + _wtoi(textOf(edt2).c_str()) * 60;
      SetTimer(gWindow, kTimer1, 1000, nullptr);
    } else {
      KillTimer(gWindow, kTimer1);
    }
    for (int field : {edt1, edt2, Edit1}) EnableWindow(item(field), !on);
  } else if (id == CheckBox2) {
    if (on)
      armClientTime();
    else
      KillTimer(gWindow, kTimer2);
    for (int field : {edt3, Edit2, Button1}) EnableWindow(item(field), !on);
  } else if (id == chk3) {
    if (on) SetWindowTextW(item(lbl7), (L"客户机时间: " + clientTimeText()).c_str());
    SetWindowTextW(item(chk3), on ? L"校时中..." : L"自动校时");
    if (on)
      SetTimer(gWindow, kTimer3, 10000, nullptr);
    else
      KillTimer(gWindow, kTimer3);
  }
}

// The three numeric fields take digits, ".", and the editing keys.
LRESULT CALLBACK digitsOnly(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (msg == WM_CHAR && wp != 8 && wp != 13 && wp != 27 && wp != '.' && (wp < '0' || wp > '9')) {
    MessageBoxW(gWindow, L"请输入数字", L"输入错误", MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

HMENU menuBar() {
  HMENU bar = CreateMenu();
  const struct {
    const wchar_t* menu;
    const wchar_t* command;
    UINT id;
  } menus[] = {{L"更新", L"查看版本", 2002}, {L"帮助", L"在线帮助", 2004}, {L"关于", L"关于我们", 2006}};
  for (const auto& m : menus) {
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, m.id, m.command);
    AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), m.menu);
  }
  return bar;
}

void createControls(HINSTANCE instance) {
  for (const Row& r : kRows) {
    HWND c = CreateWindowExW(r.exStyle, r.cls, r.text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | r.style, scaled(r.x),
                             scaled(r.y), scaled(r.w), scaled(r.h), gWindow,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(r.id)), instance, nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(r.big ? gBigFont : gFont), FALSE);
    if (r.limit > 0) SendMessageW(c, EM_LIMITTEXT, static_cast<WPARAM>(r.limit), 0);
    if (r.cls == std::wstring(L"EDIT")) SendMessageW(c, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(scaled(1), scaled(1)));
    if (r.id == edt1 || r.id == edt2 || r.id == edt3) SetWindowSubclass(c, digitsOnly, 1, 0);
    if (r.id == cbb1 || r.id == cbb2) {
      RECT field;
      GetWindowRect(c, &field);
      const int itemHeight = static_cast<int>(SendMessageW(c, CB_GETITEMHEIGHT, 0, 0));
      SetWindowPos(c, nullptr, 0, 0, field.right - field.left,
                   field.bottom - field.top + 3 * itemHeight + 2 * GetSystemMetrics(SM_CYEDGE) + 2,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      for (const wchar_t* action : {L"关机", L"重起", L"注销"})
        SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(action));
      SetWindowTextW(c, L"关机");
    }
  }
  // The picker shows today.
  SYSTEMTIME today;
  GetLocalTime(&today);
  SendMessageW(item(DateTimePicker1), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&today));
  // What the program's creation handler writes.
  SetWindowTextW(item(lbl7), (L"客户机时间：" + clientTimeText()).c_str());
  wchar_t time[64] = {};
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, 64);
  SetWindowTextW(item(edt3), time);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED && (LOWORD(wp) == chk1 || LOWORD(wp) == chk2 || LOWORD(wp) == CheckBox1 ||
                                       LOWORD(wp) == CheckBox2 || LOWORD(wp) == chk3))
        onCheckBox(LOWORD(wp));
      return 0;
    case WM_TIMER:
      onTimer(wp);
      return 0;
    case WM_CTLCOLORSTATIC: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
      if (id != lbl6 && id != lbl3 && id != lbl7) break;
      const auto dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, id == lbl3 ? kBlue : kRed);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETFOCUS:
      // The first field takes the focus, as in the program.
      SetFocus(item(edt1));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The browser control in the banner's area, on the program's news page: the system's ATL registers a
// window class that hosts the control named by its window text, a URL making a web browser that
// navigates there. Without the class, or with the control refused, the area stays empty, as in the
// program.
void makeBrowserIfAsked() {
  wchar_t asked[8] = L"";
  if (GetEnvironmentVariableW(L"CZ_TWIN_BROWSER", asked, 8) != 1 || asked[0] != L'1') return;
  HMODULE atl = LoadLibraryW(L"atl.dll");
  if (!atl) return;
  using Init = BOOL(WINAPI*)();
  const auto init = reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
  if (!init || !init()) return;
  HWND area = item(WebBrowser1);
  RECT r;
  GetClientRect(area, &r);
  CreateWindowExW(0, L"AtlAxWin", L"http://" CZ_MAKER_HOST_W L"/banben/gjnews.asp", WS_CHILD | WS_VISIBLE, 0, 0,
                  r.right, r.bottom, area, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_DATE_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HDC screen = GetDC(nullptr);
  gDpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                           GetSystemMetrics(SM_CYICON), LR_SHARED));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kClass;
  if (!RegisterClassExW(&wc)) return 1;
  gFont = CreateFontW(scaled(-11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  gBigFont = CreateFontW(scaled(-16), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  HMENU menu = menuBar();
  RECT frame{0, 0, scaled(kClientWidth), scaled(kClientHeight)};
  AdjustWindowRectEx(&frame, kStyle, TRUE, 0);
  gWindow = CreateWindowExW(0, kClass, L"晨钟守时 v1.0", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                            frame.bottom - frame.top, nullptr, menu, instance, nullptr);
  if (!gWindow) return 1;
  createControls(instance);
  ShowWindow(gWindow, show);
  UpdateWindow(gWindow);
  // As the program does for its banner: OLE on this thread once the window is on screen.
  const HRESULT ole = OleInitialize(nullptr);
  if (SUCCEEDED(ole)) makeBrowserIfAsked();
  wchar_t onSeconds[8] = L"";
  gOnSeconds = GetEnvironmentVariableW(L"CZ_TWIN_ON_SECONDS", onSeconds, 8) == 1 && onSeconds[0] == L'1';
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(gWindow, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (SUCCEEDED(ole)) OleUninitialize();
  DeleteObject(gFont);
  DeleteObject(gBigFont);
  return 0;
}
