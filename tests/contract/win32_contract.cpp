// The contract cases against real windows under Wine, and the Win32 backend's own cases: keyboard
// navigation, the layout on screen, change notifications, the main loop's end, modal loops.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "app/main_form.h"
#include "base/datetime.h"
#include "base/errors.h"
#include "net/memory_stream.h"
#include "os/recording_system.h"
#include "ui/win32/win32_application.h"
#include "loop_watchdog.h"
#include "widget_contract.h"

namespace cz::contract {
namespace {

using ui::win32::Win32Application;

std::wstring windowText(HWND hwnd) {
  wchar_t buffer[1024] = {};
  // Read without sending a message, so another thread can read a window whose thread is busy.
  InternalGetWindowText(hwnd, buffer, 1024);
  return buffer;
}

// A window of the dialog class that the GUI thread showed: a message box or the file dialog.
struct SeenWindow {
  std::wstring caption;
  std::wstring text;  // the message box's text (its static control 0xFFFF), empty for other dialogs
};

// Answers every dialog the GUI thread opens with OK, from a second thread, as a user would: it
// finds the visible #32770 windows of that thread, reads their texts and presses OK.
class BoxAnswerer {
public:
  explicit BoxAnswerer(DWORD guiThread) : guiThread_(guiThread), worker_([this] { loop(); }) {}
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;
  ~BoxAnswerer() {
    stop_ = true;
    worker_.join();
  }

  // How long each dialog stays open before OK is pressed.
  void setAnswerAfter(int ms) { answerAfterMs_ = ms; }
  std::vector<SeenWindow> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

private:
  static BOOL CALLBACK collect(HWND hwnd, LPARAM list) {
    wchar_t name[32] = {};
    GetClassNameW(hwnd, name, 32);
    if (std::wstring(name) == L"#32770" && IsWindowVisible(hwnd)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    return TRUE;
  }

  void loop() {
    std::map<HWND, ULONGLONG> firstSeen;
    std::set<HWND> answered;
    while (!stop_) {
      std::vector<HWND> open;
      EnumThreadWindows(guiThread_, &BoxAnswerer::collect, reinterpret_cast<LPARAM>(&open));
      for (auto it = answered.begin(); it != answered.end();) it = IsWindow(*it) ? std::next(it) : answered.erase(it);
      for (auto it = firstSeen.begin(); it != firstSeen.end();) it = IsWindow(it->first) ? std::next(it) : firstSeen.erase(it);
      const ULONGLONG now = GetTickCount64();
      for (HWND box : open) {
        if (answered.count(box)) continue;
        const ULONGLONG since = firstSeen.emplace(box, now).first->second;
        if (now - since < static_cast<ULONGLONG>(answerAfterMs_.load())) continue;
        SeenWindow record{windowText(box), {}};
        if (HWND text = GetDlgItem(box, 0xFFFF)) record.text = windowText(text);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          seen_.push_back(record);
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        answered.insert(box);
      }
      Sleep(2);
    }
  }

  DWORD guiThread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answerAfterMs_{0};
  std::mutex mutex_;
  std::vector<SeenWindow> seen_;
  std::thread worker_;
};

// The backend with the flags of each box noted as the program asked for it; what the box showed is
// read from the screen by the answerer.
class RecordingApplication : public Win32Application {
public:
  std::vector<SeenBox> asked;

protected:
  int showMessageBox(const Text& text, const Text& caption, unsigned flags) override {
    asked.push_back({text, caption, flags});
    return Win32Application::showMessageBox(text, caption, flags);
  }
};

// Runs the real loop for about ms: pending messages, then sleeping until input or the deadline.
void pumpFor(ui::Application& app, int ms) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(ms, 0));
  for (;;) {
    app.processPendingMessages();
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    app.waitForInputOrTimeout(static_cast<int>(deadline - now));
  }
}

// A key as the keyboard sends it to the focused window; it goes through the loop's keyboard
// interface and TranslateMessage like a real key press.
void pressKey(ui::Application& app, UINT virtualKey) {
  HWND target = GetFocus();
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(target, WM_KEYDOWN, virtualKey, 1 | scan);
  PostMessageW(target, WM_KEYUP, virtualKey, 1 | scan | (LPARAM{1} << 30) | (LPARAM{1} << 31));
  app.processPendingMessages();
}

// Holds Shift down for the thread's key state while it lives.
class ShiftHeld {
public:
  ShiftHeld() {
    GetKeyboardState(saved_);
    BYTE state[256];
    std::copy(std::begin(saved_), std::end(saved_), state);
    state[VK_SHIFT] = 0x80;
    state[VK_LSHIFT] = 0x80;
    SetKeyboardState(state);
  }
  ~ShiftHeld() { SetKeyboardState(saved_); }

private:
  BYTE saved_[256];
};

class Win32Backend : public ContractBackend {
public:
  ui::Application& app() override { return app_; }
  void realize(ContractForm& form) override {
    app_.realize(form);
    app_.show(SW_SHOWNORMAL);
    // The display's own events for a newly shown window arrive over some milliseconds.
    pumpFor(app_, 150);
  }
  void typeChar(ui::Edit& edit, char key) override {
    const std::wstring wide = toWide(Text(1, key));
    SendMessageW(handle(edit), WM_CHAR, wide.empty() ? 0 : wide[0], 1);
    app_.processPendingMessages();
  }
  void paste(ui::Edit& edit, const Text& text) override {
    HWND hwnd = handle(edit);
    putOnClipboard(hwnd, text);
    SendMessageW(hwnd, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    SendMessageW(hwnd, WM_PASTE, 0, 0);
    app_.processPendingMessages();
  }
  // Each path sends what the system or another program sends; for a combo box, the editing
  // messages go to its edit part, as the keyboard's and the input method's do.
  void changeText(ui::Control& control, TextPath path, const Text& text) override {
    HWND hwnd = handle(control);
    HWND edit = hwnd;
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (control.kind() == ui::ControlKind::ComboBox && GetComboBoxInfo(hwnd, &info)) edit = info.hwndItem;
    const std::wstring wide = toWide(text);
    const auto wideText = reinterpret_cast<LPARAM>(wide.c_str());
    switch (path) {
      case TextPath::SetText:
        SendMessageW(hwnd, WM_SETTEXT, 0, wideText);
        break;
      case TextPath::SetTextOfEditPart:
        SendMessageW(edit, WM_SETTEXT, 0, wideText);
        break;
      case TextPath::ReplaceSelection:
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SendMessageW(edit, EM_REPLACESEL, TRUE, wideText);
        break;
      case TextPath::Paste:
        putOnClipboard(edit, text);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SendMessageW(edit, WM_PASTE, 0, 0);
        break;
      case TextPath::InputMethod:
        SendMessageW(edit, EM_SETSEL, 0, -1);
        for (wchar_t c : wide) SendMessageW(edit, WM_IME_CHAR, c, 1);
        break;
      case TextPath::SelectItem:
        SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(SendMessageW(hwnd, CB_FINDSTRINGEXACT, WPARAM(-1), wideText)), 0);
        break;
      case TextPath::SelectString:
        SendMessageW(hwnd, CB_SELECTSTRING, WPARAM(-1), wideText);
        break;
    }
    app_.processPendingMessages();
  }
  void click(ui::CheckBox& box) override { clickHandle(handle(box)); }
  void click(ui::Button& button) override { clickHandle(handle(button)); }
  void clickWhileHeld(ui::CheckBox& box, int holdMs) override {
    Sleep(static_cast<DWORD>(holdMs / 2));
    PostMessageW(handle(box), BM_CLICK, 0, 0);
    Sleep(static_cast<DWORD>(holdMs - holdMs / 2));
  }
  Text shownText(ui::Control& control) override {
    HWND hwnd = handle(control);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return fromWide(text);
  }
  bool shownChecked(ui::CheckBox& box) override { return SendMessageW(handle(box), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool shownEnabled(ui::Control& control) override { return IsWindowEnabled(handle(control)) != FALSE; }
  void pump(int ms) override { pumpFor(app_, ms); }
  std::vector<SeenBox> boxes() override {
    const std::vector<SeenWindow> seen = answerer_.seen();
    EXPECT_EQ(seen.size(), app_.asked.size()) << "every box asked for must have been on screen";
    std::vector<SeenBox> shown;
    for (size_t i = 0; i < app_.asked.size(); ++i) {
      if (i < seen.size())
        shown.push_back({fromWide(seen[i].text), fromWide(seen[i].caption), app_.asked[i].flags});
      else
        shown.push_back(app_.asked[i]);
    }
    return shown;
  }
  int timerSlackMs() const override { return 40; }
  void sendMessage(ui::Form&, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
    SendMessageW(app_.mainWindowHandle(), message, wParam, lParam);
    app_.processPendingMessages();
  }
  // As the shell broadcasts it, to every top-level window.
  void announceTaskbarCreated(ui::Form& form) override {
    sendMessage(form, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  }
  bool shownVisible(ui::Form&) override { return IsWindowVisible(app_.mainWindowHandle()) != FALSE; }
  bool shownMinimized(ui::Form&) override { return IsIconic(app_.mainWindowHandle()) != FALSE; }

  RecordingApplication& win32() { return app_; }
  BoxAnswerer& answerer() { return answerer_; }
  HWND handle(const ui::Control& control) {
    HWND hwnd = app_.controlHandle(control);
    EXPECT_NE(hwnd, nullptr) << "no native control for " << control.name();
    return hwnd;
  }

private:
  static void putOnClipboard(HWND owner, const Text& text) {
    const std::wstring wide = toWide(text);
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    std::copy_n(wide.c_str(), wide.size() + 1, static_cast<wchar_t*>(GlobalLock(data)));
    GlobalUnlock(data);
    SetClipboardData(CF_UNICODETEXT, data);
    CloseClipboard();
  }

  // SendMessage returns once the click's handler has run, a box it opened included.
  void clickHandle(HWND hwnd) {
    SendMessageW(hwnd, BM_CLICK, 0, 0);
    app_.processPendingMessages();
  }

  RecordingApplication app_;
  BoxAnswerer answerer_{GetCurrentThreadId()};
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Win32, WidgetContract,
                         ::testing::Values(BackendFactory([] { return std::make_unique<Win32Backend>(); })));

// ---------------------------------------------------------------------------------------------
// The Win32 backend's own cases.

namespace {

class Win32Window : public ::testing::Test {
protected:
  void SetUp() override {
    app().setTitle("Contract");
    app().setMainForm(&form);
  }
  void realize() { backend.realize(form); }
  RecordingApplication& app() { return backend.win32(); }
  HWND handle(const ui::Control& control) { return backend.handle(control); }

  Win32Backend backend;
  ContractForm form{backend.app()};
};

// The program declares itself DPI-aware in its manifest; this test program has none, so it says so
// itself before its first window, or a system that stretches unaware windows would show it 96 DPI.
const bool kDpiAware = SetProcessDPIAware() != FALSE;

int screenDpi(int axis = LOGPIXELSY) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, axis);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The DPI the Wine wrapper set up this run's prefix for (CZ_WINE_DPI), 0 when none was asked for.
int askedDpi() {
  wchar_t value[16] = {};
  const DWORD length = GetEnvironmentVariableW(L"CZ_WINE_DPI", value, 16);
  return length > 0 && length < 16 ? _wtoi(value) : 0;
}

LOGFONTW logicalFont(HWND hwnd) {
  LOGFONTW logical{};
  auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  EXPECT_NE(font, nullptr);
  if (font) {
    EXPECT_TRUE(GetObjectW(font, sizeof(logical), &logical));
  }
  return logical;
}

// The metrics of the font a control draws with, as the font mapper made it.
TEXTMETRICW textMetrics(HWND hwnd) {
  TEXTMETRICW metrics{};
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return metrics;
}

// The main window of the program itself, built from its layout.
class Win32MainForm : public ::testing::Test {
protected:
  void SetUp() override {
    app().setTitle("Contract");
    app().setMainForm(&form);
    app().realize(form);
    app().show(SW_SHOWNORMAL);
    pumpFor(app(), 150);
  }
  RecordingApplication& app() { return backend.win32(); }
  HWND handle(const ui::Control& control) { return backend.handle(control); }
  // The control that has the focus, or whose part has it.
  const ui::Control* focused() {
    HWND focus = GetFocus();
    for (ui::Control* c : form.controls()) {
      HWND hwnd = app().controlHandle(*c);
      if (hwnd && (hwnd == focus || IsChild(hwnd, focus))) return c;
    }
    return nullptr;
  }
  RECT placeInClient(const ui::Control& control) {
    RECT rect;
    GetWindowRect(handle(control), &rect);
    MapWindowPoints(nullptr, app().mainWindowHandle(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }
  int scaled(int value96) { return MulDiv(value96, screenDpi(), 96); }

  Win32Backend backend;
  os::RecordingSystem system{encodeDateTime({2009, 10, 22, 13, 45, 11}), [] { return std::int64_t{0}; }};
  net::MemoryConnector connector;
  app::TForm1 form{backend.app(), system, connector};
};

// The program's main window made and shown, for a case that must set something up before it exists
// (a patched import, a registered service).
struct ShownMainForm {
  ShownMainForm() {
    backend.win32().setTitle("Contract");
    backend.win32().setMainForm(&form);
    backend.win32().realize(form);
    backend.win32().show(SW_SHOWNORMAL);
  }
  Win32Backend backend;
  os::RecordingSystem system{encodeDateTime({2009, 10, 22, 13, 45, 11}), [] { return std::int64_t{0}; }};
  net::MemoryConnector connector;
  app::TForm1 form{backend.app(), system, connector};
};

TEST_F(Win32MainForm, TabAndShiftTabFollowTheLayoutsTabOrder) {
  const std::vector<const ui::Control*> order{
      &form.edt1,      &form.edt2,  &form.Edit1,           &form.btn1, &form.chk1,  &form.chk2,
      &form.cbb1,      &form.DateTimePicker1, &form.edt3,  &form.Edit2, &form.CheckBox1, &form.Button1,
      &form.CheckBox2, &form.cbb2,  &form.chk3,            &form.WebBrowser1};
  SetFocus(handle(form.edt1));
  ASSERT_EQ(focused(), &form.edt1);
  for (size_t i = 1; i <= order.size(); ++i) {
    pressKey(app(), VK_TAB);
    ASSERT_EQ(focused(), order[i % order.size()]) << "after " << i << " Tab presses";
  }
  ShiftHeld shift;
  for (size_t i = order.size(); i > 0; --i) {
    pressKey(app(), VK_TAB);
    ASSERT_EQ(focused(), order[(i - 1) % order.size()]) << "going back, at " << i;
  }
}

TEST_F(Win32MainForm, ArrowKeysOnAButtonMoveLikeTabButStayInsideAnEdit) {
  SetFocus(handle(form.btn1));
  pressKey(app(), VK_RIGHT);
  EXPECT_EQ(focused(), &form.chk1);
  pressKey(app(), VK_UP);
  EXPECT_EQ(focused(), &form.btn1);
  SetFocus(handle(form.Edit1));
  pressKey(app(), VK_LEFT);
  EXPECT_EQ(focused(), &form.Edit1) << "an edit takes its arrow keys itself";
}

TEST_F(Win32MainForm, TheWindowAndItsControlsSitWhereTheLayoutPutsThem) {
  RECT client;
  GetClientRect(app().mainWindowHandle(), &client);
  EXPECT_EQ(client.right, scaled(274));
  EXPECT_EQ(client.bottom, scaled(398)) << "the client area lies below the menu bar";
  const LONG style = GetWindowLongW(app().mainWindowHandle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME) << "the border is fixed";
  EXPECT_EQ(windowText(app().mainWindowHandle()), L"晨钟守时 v1.0");

  // Children of a group box are placed from the group box's corner.
  struct Expected {
    const ui::Control* control;
    int left, top, width, height;
  };
  const std::vector<Expected> expected{
      {&form.grp1, 8, 0, 258, 102},          {&form.edt1, 8 + 10, 17, 20, 21},
      {&form.Edit1, 8 + 10, 44, 156, 21},    {&form.btn1, 8 + 173, 44, 74, 21},
      {&form.chk1, 8 + 131, 77, 56, 17},     {&form.grp2, 8, 115, 258, 104},
      {&form.DateTimePicker1, 8 + 10, 115 + 23, 109, 21}, {&form.edt3, 8 + 144, 115 + 23, 103, 21},
      {&form.CheckBox2, 8 + 133, 115 + 77, 42, 17}, {&form.chk3, 8 + 180, 227 + 33, 66, 17},
      {&form.WebBrowser1, 8, 313, 258, 77},
  };
  for (const Expected& e : expected) {
    const RECT r = placeInClient(*e.control);
    EXPECT_EQ(r.left, scaled(e.left)) << e.control->name();
    EXPECT_EQ(r.top, scaled(e.top)) << e.control->name();
    EXPECT_EQ(r.right - r.left, scaled(e.width)) << e.control->name();
    EXPECT_EQ(r.bottom - r.top, scaled(e.height)) << e.control->name();
  }
  // A combo box's own height includes its dropped list; its place and width are the layout's.
  const RECT combo = placeInClient(form.cbb2);
  EXPECT_EQ(combo.left, scaled(8 + 176));
  EXPECT_EQ(combo.top, scaled(115 + 75));
  EXPECT_EQ(combo.right - combo.left, scaled(52));
  // Labels keep their corner and size themselves to their text.
  const RECT label = placeInClient(form.lbl4);
  EXPECT_EQ(label.left, scaled(8 + 128));
  EXPECT_EQ(label.top, scaled(20));
}

// ctest runs these cases at 96 and at 120 DPI, each in a prefix set up for it; without this check a
// prefix left at the default would pass every case below at 96.
TEST_F(Win32MainForm, TheScreenHasTheDpiTheRunWasSetUpFor) {
  EXPECT_TRUE(kDpiAware);
  const int asked = askedDpi();
  if (asked == 0) GTEST_SKIP() << "CZ_WINE_DPI is not set: this run asked for no DPI";
  EXPECT_EQ(screenDpi(LOGPIXELSY), asked);
  EXPECT_EQ(screenDpi(LOGPIXELSX), asked);
}

// Worked out by hand for the DPIs ctest runs at, so that they do not rest on the arithmetic the other
// cases share with the backend: each length is the 96-DPI one times dpi/96, halves rounded away from
// zero (274 × 1.25 = 342.5 → 343, -11 × 1.25 = -13.75 → -14).
TEST_F(Win32MainForm, AtAKnownDpiTheWindowAndFontsHaveTheirWorkedOutSizes) {
  struct Known {
    int dpi, clientWidth, clientHeight, textFont, countdownFont;
    RECT edt1;  // in the client area; 10+8, 17 at 96 DPI, 20 by 21
  };
  const Known known[] = {
      {96, 274, 398, -11, -16, {18, 17, 38, 38}},
      {120, 343, 498, -14, -20, {23, 21, 48, 47}},
  };
  const int dpi = screenDpi();
  const Known* k = nullptr;
  for (const Known& row : known)
    if (row.dpi == dpi) k = &row;
  if (!k) GTEST_SKIP() << "no worked-out sizes for " << dpi << " DPI";

  RECT client;
  GetClientRect(app().mainWindowHandle(), &client);
  EXPECT_EQ(client.right, k->clientWidth);
  EXPECT_EQ(client.bottom, k->clientHeight);
  EXPECT_EQ(logicalFont(handle(form.edt1)).lfHeight, k->textFont);
  EXPECT_EQ(logicalFont(handle(form.lbl6)).lfHeight, k->countdownFont);
  const RECT edt1 = placeInClient(form.edt1);
  EXPECT_EQ(edt1.left, k->edt1.left);
  EXPECT_EQ(edt1.top, k->edt1.top);
  EXPECT_EQ(edt1.right, k->edt1.right);
  EXPECT_EQ(edt1.bottom, k->edt1.bottom);
}

// Every control, not only the sample above: its place, size and font follow the layout at the
// screen's DPI, and what it shows still fits in it.
TEST_F(Win32MainForm, EveryControlAndItsFontAreScaledFromTheLayout) {
  HWND main = app().mainWindowHandle();
  // The menu bar lies above the client area (Wine's bar rectangle takes in the one row under it, at
  // any DPI), and the menu's text fits the bar.
  MENUBARINFO bar{};
  bar.cbSize = sizeof(bar);
  ASSERT_TRUE(GetMenuBarInfo(main, OBJID_MENU, 0, &bar));
  POINT clientOrigin{0, 0};
  ClientToScreen(main, &clientOrigin);
  RECT frame;
  GetWindowRect(main, &frame);
  EXPECT_GT(bar.rcBar.top, frame.top);
  EXPECT_LE(bar.rcBar.bottom, clientOrigin.y + 1);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
  EXPECT_GE(bar.rcBar.bottom - bar.rcBar.top, std::abs(metrics.lfMenuFont.lfHeight));

  for (const ui::Control* control : form.controls()) {
    SCOPED_TRACE(control->name());
    HWND hwnd = handle(*control);
    int left = control->bounds.left, top = control->bounds.top;
    for (const ui::Control* p = control->parent(); p; p = p->parent()) {
      left += p->bounds.left;
      top += p->bounds.top;
    }
    const RECT r = placeInClient(*control);
    EXPECT_EQ(r.left, scaled(left));
    EXPECT_EQ(r.top, scaled(top));

    // The browser's area shows no text and keeps no font; the browser control inside draws its own.
    if (control->kind() == ui::ControlKind::WebBrowser) continue;
    const LOGFONTW logical = logicalFont(hwnd);
    EXPECT_EQ(logical.lfHeight, scaled(control->font.height));
    const TEXTMETRICW text = textMetrics(hwnd);
    // The mapper made the font at the asked size: its character height is |lfHeight|.
    EXPECT_NEAR(text.tmHeight - text.tmInternalLeading, -logical.lfHeight, 1);

    switch (control->kind()) {
      case ui::ControlKind::Label:
        // A label's height is one line of its font (as it sizes itself to its text).
        EXPECT_EQ(r.bottom - r.top, text.tmHeight);
        break;
      case ui::ControlKind::ComboBox: {
        EXPECT_EQ(r.right - r.left, scaled(control->bounds.width));
        // The system sizes the field from the font: it holds a whole line. Dropped, the list shows
        // every action at the font's line height, as wide as the field.
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetComboBoxInfo(hwnd, &info));
        EXPECT_GE(info.rcItem.bottom - info.rcItem.top, text.tmHeight);
        const LRESULT itemHeight = SendMessageW(hwnd, CB_GETITEMHEIGHT, 0, 0);
        EXPECT_GE(itemHeight, text.tmHeight);
        SendMessageW(hwnd, CB_SHOWDROPDOWN, TRUE, 0);
        RECT list{}, listFrame{};
        GetClientRect(info.hwndList, &list);
        GetWindowRect(info.hwndList, &listFrame);
        SendMessageW(hwnd, CB_SHOWDROPDOWN, FALSE, 0);
        EXPECT_GE(list.bottom, SendMessageW(hwnd, CB_GETCOUNT, 0, 0) * itemHeight);
        EXPECT_EQ(listFrame.right - listFrame.left, r.right - r.left);
        break;
      }
      case ui::ControlKind::Edit: {
        EXPECT_EQ(r.right - r.left, scaled(control->bounds.width));
        EXPECT_EQ(r.bottom - r.top, scaled(control->bounds.height));
        RECT inside;
        GetClientRect(hwnd, &inside);
        EXPECT_GE(inside.bottom - inside.top, text.tmHeight) << "a line of text fits inside the edge";
        break;
      }
      default:
        EXPECT_EQ(r.right - r.left, scaled(control->bounds.width));
        EXPECT_EQ(r.bottom - r.top, scaled(control->bounds.height));
        break;
    }
  }
}

// Where controls overlap, the one in front is that of a designed form: a control lies above its
// group box and above the labels of its parent, and a later control above an earlier one.
TEST_F(Win32MainForm, OverlappingControlsShowTheOneInFront) {
  HWND main = app().mainWindowHandle();
  auto topmostAt = [&](int x96, int y96) {
    return ChildWindowFromPointEx(main, POINT{scaled(x96), scaled(y96)}, CWP_SKIPINVISIBLE);
  };
  EXPECT_EQ(topmostAt(8 + 10 + 5, 17 + 5), handle(form.edt1)) << "a control in front of its group box";
  // chk1 (131..187) reaches into cbb1 (176..228): the list's text stays whole.
  EXPECT_EQ(topmostAt(8 + 182, 77 + 8), handle(form.cbb1));
  // A label that grows under a check box stays behind it, and inside its group box.
  form.lbl7.setCaption("客户机时间：2009/10/22 13:45:11 和一段很长很长很长很长的说明");
  EXPECT_EQ(topmostAt(8 + 182, 227 + 45), handle(form.chk3));
  RECT label, group;
  GetWindowRect(handle(form.lbl7), &label);
  GetWindowRect(handle(form.grp3), &group);
  EXPECT_LE(label.right, group.right);
  EXPECT_GT(label.right - label.left, scaled(144)) << "it did grow";
}

TEST_F(Win32MainForm, TheMenuBarHoldsTheThreeMenusWithTheirCommands) {
  HMENU bar = GetMenu(app().mainWindowHandle());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 3);
  const std::vector<std::pair<std::wstring, std::pair<std::wstring, int>>> expected{
      {L"更新", {L"查看版本", app::id(app::MenuId::N2)}},
      {L"帮助", {L"在线帮助", app::id(app::MenuId::N4)}},
      {L"关于", {L"关于我们", app::id(app::MenuId::N6)}},
  };
  for (int i = 0; i < 3; ++i) {
    wchar_t text[64] = {};
    GetMenuStringW(bar, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), expected[i].first);
    HMENU popup = GetSubMenu(bar, i);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(GetMenuItemCount(popup), 1);
    GetMenuStringW(popup, 0, text, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), expected[i].second.first);
    EXPECT_EQ(static_cast<int>(GetMenuItemID(popup, 0)), expected[i].second.second);
  }
}

// What a screen reader asks an accessibility client for: each field, list and the date picker is
// named for what it holds, though its label lies below it in the z-order. Check boxes and buttons
// keep the name the system gives them (their caption; Wine's standard object for a button has none).
// The rest of each object (its role, an edit's value) is the system's own.
TEST_F(Win32MainForm, EveryFieldListAndBoxHasTheNameAScreenReaderSays) {
  // The program has OLE running once its window is shown; the object is handed over through it.
  const HRESULT ole = OleInitialize(nullptr);
  ASSERT_TRUE(SUCCEEDED(ole));
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  struct Facts {
    std::wstring name;
    long role = 0;
    std::wstring value;
  };
  // What the object one of the two ways gave tells of itself.
  const auto factsOf = [&](HRESULT got, IAccessible* object) {
    EXPECT_EQ(got, S_OK);
    Facts facts;
    if (!object) return facts;
    BSTR text = nullptr;
    if (object->get_accName(self, &text) == S_OK && text) facts.name = text;
    SysFreeString(text);
    VARIANT role{};
    if (object->get_accRole(self, &role) == S_OK && role.vt == VT_I4) facts.role = role.lVal;
    text = nullptr;
    if (object->get_accValue(self, &text) == S_OK && text) facts.value = text;
    SysFreeString(text);
    object->Release();
    return facts;
  };
  // As a screen reader asks the control for it.
  const auto asked = [&](HWND hwnd) {
    IAccessible* object = nullptr;
    const HRESULT got =
        AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    return factsOf(got, object);
  };
  // The system's own for the control's class.
  const auto standard = [&](HWND hwnd) {
    IAccessible* object = nullptr;
    const HRESULT got =
        CreateStdAccessibleObject(hwnd, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    return factsOf(got, object);
  };

  const std::vector<std::pair<const ui::Control*, std::wstring>> named{
      {&form.edt1, L"倒计时小时"},         {&form.edt2, L"倒计时分钟"},
      {&form.Edit1, L"倒计时运行文件路径"}, {&form.cbb1, L"倒计时动作"},
      {&form.DateTimePicker1, L"定时关机日期"}, {&form.edt3, L"定时关机时间"},
      {&form.Edit2, L"定时运行文件路径"},   {&form.cbb2, L"定时关机动作"},
  };
  for (const auto& [control, name] : named) {
    SCOPED_TRACE(control->name());
    const Facts facts = asked(handle(*control));
    EXPECT_EQ(facts.name, name);
    const Facts own = standard(handle(*control));
    EXPECT_EQ(facts.role, own.role);
    EXPECT_EQ(facts.value, own.value);
  }
  EXPECT_EQ(asked(handle(form.edt1)).value, L"00") << "an edit's value is its text";

  const std::vector<const ui::Control*> captioned{&form.btn1, &form.Button1,   &form.chk1, &form.chk2,
                                                  &form.CheckBox1, &form.CheckBox2, &form.chk3};
  for (const ui::Control* control : captioned) {
    SCOPED_TRACE(control->name());
    const Facts facts = asked(handle(*control));
    const Facts own = standard(handle(*control));
    EXPECT_EQ(facts.name, own.name);
    EXPECT_EQ(facts.role, own.role);
    if (!own.name.empty()) {
      EXPECT_EQ(facts.name, windowText(handle(*control))) << "named by its caption";
    }
  }
  OleUninitialize();
}

TEST_F(Win32MainForm, AMenuCommandRunsItsItemThroughTheDispatcher) {
  int clicks = 0;
  form.N4.onClick = [&] {
    ++clicks;
    throw Error("boom");
  };
  PostMessageW(app().mainWindowHandle(), WM_COMMAND, MAKEWPARAM(app::id(app::MenuId::N4), 0), 0);
  app().processPendingMessages();
  EXPECT_EQ(clicks, 1);
  ASSERT_EQ(app().asked.size(), 1u) << "the error becomes the default report";
  EXPECT_EQ(app().asked[0].text, "boom.");
}

// The real window goes to the tray and back through posted messages: hidden (not minimised), the
// icon asked for with the window's own handle and the program's small icon; the left button's
// release over the icon shows the window again.
TEST_F(Win32MainForm, MinimiseHidesTheWindowIntoTheTrayAndTheIconBringsItBack) {
  HWND main = app().mainWindowHandle();
  PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  app().processPendingMessages();
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_FALSE(IsIconic(main));
  ASSERT_EQ(system.calls.size(), 2u) << "the icon and its version";
  EXPECT_EQ(form.TrayIconData.window, reinterpret_cast<std::uintptr_t>(main));
  EXPECT_NE(form.TrayIconData.icon, 0u);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(form.TrayIconData.icon), &info)) << "not an icon";
  BITMAP colour{};
  GetObjectW(info.hbmColor, sizeof colour, &colour);
  EXPECT_EQ(colour.bmWidth, GetSystemMetrics(SM_CXSMICON)) << "the tray takes the small size";
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);

  PostMessageW(main, app::kTrayCallbackMessage, app::kTrayIconId, WM_LBUTTONUP);
  app().processPendingMessages();
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_FALSE(IsIconic(main));
  EXPECT_EQ(system.calls.size(), 3u);
  EXPECT_TRUE(app().asked.empty());
}

TEST_F(Win32MainForm, ARefusedCharacterShowsTheChineseBoxAndLeavesTheField) {
  SetFocus(handle(form.edt1));
  SendMessageW(handle(form.edt1), EM_SETSEL, 2, 2);
  pressKey(app(), 'A');
  EXPECT_EQ(form.edt1.text(), "00");
  EXPECT_EQ(backend.shownText(form.edt1), "00");
  const auto seen = backend.answerer().seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, L"请输入数字");
  EXPECT_EQ(seen[0].caption, L"输入错误");
  ASSERT_EQ(app().asked.size(), 1u);
  EXPECT_EQ(app().asked[0].flags, ui::kMbOk | ui::kMbIconInformation);
  // A digit passes, up to the field's own limit of two characters. (Where the focus went when the
  // box closed depends on the display's window management; this case is about the field.)
  SetFocus(handle(form.edt1));
  SendMessageW(handle(form.edt1), EM_SETSEL, 0, -1);
  pressKey(app(), '1');
  pressKey(app(), '2');
  pressKey(app(), '3');
  EXPECT_EQ(form.edt1.text(), "12");
}

TEST_F(Win32MainForm, AComboBoxStartsWithoutSelectionAndTakesTheChosenOrTypedText) {
  HWND combo = handle(form.cbb1);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(backend.shownText(form.cbb1), "关机");
  std::vector<Text> changes;
  form.cbb1.onChange = [&] { changes.push_back(form.cbb1.text()); };

  // Choosing with the arrow keys: the widget gets the chosen item's text, not the old edit text.
  SetFocus(combo);
  pressKey(app(), VK_DOWN);
  pressKey(app(), VK_DOWN);
  const LRESULT chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  ASSERT_NE(chosen, CB_ERR);
  EXPECT_EQ(form.cbb1.text(), form.cbb1.items()[static_cast<size_t>(chosen)]);
  EXPECT_EQ(backend.shownText(form.cbb1), form.cbb1.text());
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), form.cbb1.text());

  // Typing replaces the selected edit text.
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  SendMessageW(info.hwndItem, EM_SETSEL, 0, -1);
  SendMessageW(info.hwndItem, WM_CHAR, L'x', 1);
  EXPECT_EQ(form.cbb1.text(), "x");
  EXPECT_EQ(changes.back(), "x");
}

// Another program, the clipboard, the input method or the list may fill the action list and the
// fields: what the handlers read is what the window shows, and edt3's change rebuilds the target.
TEST_F(Win32MainForm, TheActionListAndTheFieldsHoldWhatTheyShowHoweverItWasSet) {
  const struct {
    ui::Control& control;
    TextPath path;
    Text text;
  } cases[] = {
      // As automation tools set a combo box's text: the window showed 注销 while the list held 关机.
      {form.cbb1, TextPath::SetTextOfEditPart, "注销"},
      {form.cbb1, TextPath::SetText, "重起"},
      {form.cbb1, TextPath::SelectItem, "关机"},
      {form.cbb1, TextPath::SelectString, "注销"},
      {form.cbb1, TextPath::ReplaceSelection, "重起"},
      {form.cbb1, TextPath::Paste, "关机"},
      {form.cbb1, TextPath::InputMethod, "注"},
      {form.edt3, TextPath::SetText, "18:30:00"},
      {form.edt3, TextPath::ReplaceSelection, "8:05"},
      {form.edt3, TextPath::Paste, "23:59:59"},
      {form.edt3, TextPath::InputMethod, "7"},
      {form.Edit1, TextPath::SetText, "C:\\运行 文件\\备份.bat"},
      {form.Edit1, TextPath::ReplaceSelection, "D:\\a.bat"},
      {form.Edit1, TextPath::Paste, "C:\\文件.txt"},
      {form.Edit1, TextPath::InputMethod, "文"},
  };
  auto widgetText = [](ui::Control& control) {
    if (auto* combo = dynamic_cast<ui::ComboBox*>(&control)) return combo->text();
    return static_cast<ui::Edit&>(control).text();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control.name() + " path " + std::to_string(static_cast<int>(c.path)));
    backend.changeText(c.control, c.path, c.text);
    EXPECT_EQ(backend.shownText(c.control), c.text);
    EXPECT_EQ(widgetText(c.control), c.text);
    if (&c.control == &form.edt3) {
      const Text& target = form.timedShutdown.TargetText;
      EXPECT_EQ(target.substr(target.size() - std::min(target.size(), c.text.size() + 1)), " " + c.text);
    }
  }
  EXPECT_TRUE(app().asked.empty()) << "no key filter refused anything";
}

// What the shell hands a window when files are dropped on it: a DROPFILES block with the wide paths,
// each ended by a zero, and one more zero after the last. The window frees it (DragFinish).
HDROP droppedFiles(const std::vector<std::wstring>& paths) {
  std::wstring list;
  for (const std::wstring& path : paths) list += path + L'\0';
  list += L'\0';
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
  auto* header = static_cast<DROPFILES*>(GlobalLock(block));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::copy(list.begin(), list.end(), reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES)));
  GlobalUnlock(block);
  return static_cast<HDROP>(block);
}

// The path fields and their buttons take files dropped from the shell, and only they: the first file
// fills the field; a path code page 936 cannot hold, and a drop on a locked control, are refused.
TEST_F(Win32MainForm, FilesDroppedOnAPathFieldOrItsButtonFillTheField) {
  const std::set<const ui::Control*> takers{&form.Edit1, &form.btn1, &form.Edit2, &form.Button1};
  for (ui::Control* c : form.controls()) {
    HWND hwnd = app().controlHandle(*c);
    if (!hwnd) continue;
    const bool accepts = (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
    EXPECT_EQ(accepts, takers.count(c) == 1) << c->name();
  }
  EXPECT_EQ(GetWindowLongPtrW(app().mainWindowHandle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0) << "a drop elsewhere is refused";

  auto drop = [&](const ui::Control& on, const std::vector<std::wstring>& paths) {
    SendMessageW(handle(on), WM_DROPFILES, reinterpret_cast<WPARAM>(droppedFiles(paths)), 0);
    app().processPendingMessages();
  };
  drop(form.Edit1, {L"C:\\运行 文件\\备份.bat", L"C:\\second.txt"});
  EXPECT_EQ(form.Edit1.text(), "C:\\运行 文件\\备份.bat");
  EXPECT_EQ(backend.shownText(form.Edit1), "C:\\运行 文件\\备份.bat");
  drop(form.btn1, {L"C:\\a.bat"});
  EXPECT_EQ(form.Edit1.text(), "C:\\a.bat");
  drop(form.Edit2, {L"D:\\b.txt"});
  EXPECT_EQ(form.Edit2.text(), "D:\\b.txt");
  drop(form.Button1, {L"D:\\c.txt"});
  EXPECT_EQ(form.Edit2.text(), "D:\\c.txt");
  // Korean has no place in code page 936.
  drop(form.Edit2, {L"D:\\\uD55C\uAE00.txt"});
  EXPECT_EQ(form.Edit2.text(), "D:\\c.txt");

  form.chk2.setChecked(true);
  ASSERT_FALSE(IsWindowEnabled(handle(form.Edit1)));
  drop(form.Edit1, {L"C:\\x.bat"});
  drop(form.btn1, {L"C:\\x.bat"});
  EXPECT_EQ(form.Edit1.text(), "C:\\a.bat");
  EXPECT_TRUE(app().asked.empty());
}

TEST_F(Win32MainForm, ThePickerShowsTheWidgetsDateAndReportsTheUsersChange) {
  HWND picker = handle(form.DateTimePicker1);
  SYSTEMTIME shown{};
  ASSERT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)), GDT_VALID);
  EXPECT_EQ(shown.wYear, 2009);
  EXPECT_EQ(shown.wMonth, 10);
  EXPECT_EQ(shown.wDay, 22);

  int changes = 0;
  form.DateTimePicker1.onChange = [&] { ++changes; };
  // From code: shown, no event.
  form.DateTimePicker1.setDate(encodeDate(2012, 2, 29));
  SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown.wYear, 2012);
  EXPECT_EQ(shown.wMonth, 2);
  EXPECT_EQ(shown.wDay, 29);
  EXPECT_EQ(changes, 0);

  // The user steps a field of the date with the keyboard.
  SetFocus(picker);
  pressKey(app(), VK_UP);
  if (changes == 0) {
    pressKey(app(), VK_RIGHT);
    pressKey(app(), VK_UP);
  }
  EXPECT_EQ(changes, 1);
  SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(form.DateTimePicker1.date(), encodeDate(shown.wYear, shown.wMonth, shown.wDay));
  EXPECT_NE(form.DateTimePicker1.date(), encodeDate(2012, 2, 29));
}

TEST_F(Win32MainForm, LabelsShowTheirFontsColour) {
  HWND label = handle(form.lbl3);
  HDC dc = GetDC(label);
  const LRESULT brush =
      SendMessageW(app().mainWindowHandle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label));
  EXPECT_NE(brush, 0);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
  SendMessageW(app().mainWindowHandle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(handle(form.lbl7)));
  EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
  ReleaseDC(label, dc);
  // The countdown's label uses its own bold font.
  auto font = reinterpret_cast<HFONT>(SendMessageW(handle(form.lbl6), WM_GETFONT, 0, 0));
  LOGFONTW logical{};
  ASSERT_TRUE(GetObjectW(font, sizeof(logical), &logical));
  EXPECT_EQ(logical.lfWeight, FW_BOLD);
  EXPECT_EQ(logical.lfHeight, scaled(-16));
  EXPECT_EQ(std::wstring(logical.lfFaceName), L"Tahoma");
}

// A label opens at the size of its text in its font (the layout's width is that of a designed
// form's first text, here wider than the text), not only once its text changes.
TEST_F(Win32Window, ALabelOpensAtTheSizeOfItsText) {
  form.label.bounds = {120, 8, 140, 30};
  realize();
  HWND label = handle(form.label);
  RECT extent{0, 0, 0, 0};
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  const std::wstring text = L"倒计时：";
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  ASSERT_GT(extent.right, 0);
  RECT r;
  GetWindowRect(label, &r);
  EXPECT_EQ(r.right - r.left, extent.right - extent.left);
  EXPECT_EQ(r.bottom - r.top, extent.bottom - extent.top);
  EXPECT_LT(r.right - r.left, 140) << "the layout's width, not the text's";
}

TEST_F(Win32Window, ALabelFitsItsTextWhenTheTextChanges) {
  realize();
  auto width = [&] {
    RECT r;
    GetWindowRect(handle(form.label), &r);
    return std::pair<LONG, LONG>(r.right - r.left, r.bottom - r.top);
  };
  const auto before = width();
  form.label.setCaption("客户机时间：2009/10/22 13:45:11");
  const auto longer = width();
  EXPECT_GT(longer.first, before.first);
  EXPECT_EQ(longer.second, before.second) << "one line stays one line";
  form.label.setCaption("0");
  EXPECT_LT(width().first, before.first);
  EXPECT_EQ(backend.shownText(form.label), "0");
}

// A label that ticks is measured again only when its width may change: after each new text it has
// exactly the size of that text in its font, whether digits, other characters or the length changed.
TEST_F(Win32Window, ALabelKeepsTheSizeOfEachNewText) {
  realize();
  HWND label = handle(form.label);
  auto textExtent = [&](const std::wstring& text) {
    RECT extent{0, 0, 0, 0};
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    return std::pair<LONG, LONG>(extent.right - extent.left, extent.bottom - extent.top);
  };
  const char* texts[] = {"0:1:0", "0:0:59", "0:0:11", "0:0:10", "0:0:1", "1:1:1", "1:1:111", "1:1:W1", "1:1:11"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    form.label.setCaption(text);
    RECT r;
    GetWindowRect(label, &r);
    const std::pair<LONG, LONG> shown(r.right - r.left, r.bottom - r.top);
    EXPECT_EQ(shown, textExtent(toWide(text)));
  }
}

// A designed form paints its labels on their parent, beneath every other control, whatever their
// order: a label declared after an edit it overlaps stays behind the edit.
TEST_F(Win32Window, ALabelLiesBehindTheControlsItOverlaps) {
  form.label.bounds = {60, 8, 100, 13};
  realize();
  const POINT inBoth{80, 12};
  EXPECT_EQ(ChildWindowFromPointEx(app().mainWindowHandle(), inBoth, CWP_SKIPINVISIBLE), handle(form.edit));
}

std::atomic<int> changesReported{0};
HWND changeWatched = nullptr;

// A hook procedure is CALLBACK (__stdcall); a lambda converts to a pointer of the default convention
// only, which on x86 is another one.
LRESULT CALLBACK countChangeReports(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->message == WM_COMMAND && HIWORD(sent->wParam) == EN_CHANGE &&
      reinterpret_cast<HWND>(sent->lParam) == changeWatched)
    ++changesReported;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The native control reports the text written from code too; that report must not run the change a
// second time.
TEST_F(Win32Window, ATextFromCodeRunsOneChangeThoughTheControlReportsIt) {
  realize();
  changesReported = 0;
  changeWatched = handle(form.edit);
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &countChangeReports, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  int changes = 0;
  form.edit.onChange = [&] { ++changes; };
  form.edit.setText("123");
  pumpFor(app(), 50);
  UnhookWindowsHookEx(hook);
  EXPECT_GE(changesReported.load(), 1) << "the control did report the write";
  EXPECT_EQ(changes, 1);
}

// A text whose bytes the control cannot show as they are (a lead byte without its second byte)
// reads back differently; the widget keeps the text as written and runs its change once.
TEST_F(Win32Window, ATextThatDoesNotSurviveTheRoundTripStaysAsWritten) {
  realize();
  int changes = 0;
  form.edit.onChange = [&] { ++changes; };
  const Text written = "1\x81";
  ASSERT_NE(fromWide(toWide(written)), written) << "the case needs a text that does not read back";
  form.edit.setText(written);
  app().processPendingMessages();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(form.edit.text(), written);
}

// This is how another program (the end-to-end driver) fills a field.
TEST_F(Win32Window, ATextSetFromOutsideReachesTheWidgetOnce) {
  realize();
  std::vector<Text> changes;
  form.edit.onChange = [&] { changes.push_back(form.edit.text()); };
  SendMessageW(handle(form.edit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"关机"));
  app().processPendingMessages();
  EXPECT_EQ(changes, std::vector<Text>{"关机"});
  EXPECT_EQ(form.edit.text(), "关机");
}

TEST_F(Win32Window, KeysTypedThroughTheLoopReachTheEditAsCharacters) {
  realize();
  std::vector<char> filtered;
  form.edit.onKeyPress = [&](char& key) { filtered.push_back(key); };
  SetFocus(handle(form.edit));
  pressKey(app(), '5');
  pressKey(app(), '7');
  EXPECT_EQ(filtered, (std::vector<char>{'5', '7'}));
  EXPECT_EQ(form.edit.text(), "57");
}

TEST_F(Win32Window, AKeyFilterMayReplaceTheCharacter) {
  realize();
  form.edit.onKeyPress = [](char& key) {
    if (key == 'a') key = 'b';
  };
  backend.typeChar(form.edit, 'a');
  EXPECT_EQ(form.edit.text(), "b");
  EXPECT_EQ(backend.shownText(form.edit), "b");
}

TEST_F(Win32Window, EnterOnAFocusedButtonClicksIt) {
  realize();
  int clicks = 0;
  form.button.onClick = [&] { ++clicks; };
  SetFocus(handle(form.button));
  pressKey(app(), VK_RETURN);
  EXPECT_EQ(clicks, 1);
  SetFocus(handle(form.edit));
  pressKey(app(), VK_RETURN);
  EXPECT_EQ(clicks, 1) << "Enter in an edit clicks nothing";
}

TEST_F(Win32Window, ASettingsChangeRunsTheFormsHandlerThroughTheDispatcher) {
  realize();
  int runs = 0;
  form.onSettingChange = [&] {
    ++runs;
    throw Error("settings");
  };
  SendMessageW(app().mainWindowHandle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(app().asked.size(), 1u);
  EXPECT_EQ(app().asked[0].text, "settings.");
}

// A timer of the main window that is none of the widgets' (another part of the program, a library)
// is left alone: its messages keep coming.
TEST_F(Win32Window, AnotherTimerOfTheMainWindowKeepsTicking) {
  constexpr UINT_PTR kOtherTimer = 77;
  int otherTicks = 0, widgetTicks = 0;
  form.setMessageHandler(WM_TIMER, [&](std::uintptr_t id, std::intptr_t) {
    if (id == kOtherTimer) ++otherTicks;
    return false;
  });
  form.timer.onTimer = [&] { ++widgetTicks; };
  realize();
  ASSERT_NE(SetTimer(app().mainWindowHandle(), kOtherTimer, 20, nullptr), 0u);
  form.timer.setEnabled(true);
  pumpFor(app(), 400);
  form.timer.setEnabled(false);
  KillTimer(app().mainWindowHandle(), kOtherTimer);
  EXPECT_GE(otherTicks, 3) << "the other timer was stopped";
  EXPECT_GE(widgetTicks, 2);
}

// Replaces one function that this program imports from a system DLL while it lives, by patching the
// program's import table, so a case can see the calls the backend makes.
class ImportPatch {
public:
  ImportPatch(const char* dll, const char* function, void* replacement) {
    HMODULE module = GetModuleHandleW(nullptr);
    const FARPROC original = GetProcAddress(GetModuleHandleA(dll), function);
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
      if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
      for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk); slot->u1.Function; ++slot) {
        if (reinterpret_cast<FARPROC>(slot->u1.Function) != original) continue;
        slot_ = &slot->u1.Function;
        saved_ = *slot_;
        write(reinterpret_cast<ULONG_PTR>(replacement));
      }
    }
  }
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;
  ~ImportPatch() {
    if (slot_) write(saved_);
  }
  bool patched() const { return slot_ != nullptr; }

private:
  // A slot is pointer-sized: 8 bytes in a 64-bit image, 4 in a 32-bit one.
  void write(ULONG_PTR value) {
    DWORD old = 0;
    VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old);
    *slot_ = value;
    VirtualProtect(slot_, sizeof *slot_, old, &old);
  }
  ULONG_PTR* slot_ = nullptr;
  ULONG_PTR saved_ = 0;
};

std::vector<std::pair<HWND, UINT>> allowedMessages;
BOOL WINAPI recordFilterChange(HWND hwnd, UINT message, DWORD action, PCHANGEFILTERSTRUCT) {
  if (action == MSGFLT_ALLOW) allowedMessages.emplace_back(hwnd, message);
  return TRUE;
}

// Run elevated, the program would not hear the shell's messages unless it lets them through: the
// taskbar's rebirth, and the private messages its handlers wait for (set before or after the window
// exists). Messages of the system's own range need no such permission.
TEST_F(Win32Window, TheShellsMessagesAreLetThroughToAnElevatedWindow) {
  allowedMessages.clear();
  ImportPatch patch("user32.dll", "ChangeWindowMessageFilterEx", reinterpret_cast<void*>(&recordFilterChange));
  ASSERT_TRUE(patch.patched()) << "the program does not import ChangeWindowMessageFilterEx";
  const auto take = [](std::uintptr_t, std::intptr_t) { return true; };
  form.setMessageHandler(0x07E8, take);
  form.setMessageHandler(WM_SYSCOMMAND, take);
  realize();
  form.setMessageHandler(WM_APP + 3, take);
  HWND main = app().mainWindowHandle();
  const std::vector<std::pair<HWND, UINT>> expected{
      {main, RegisterWindowMessageW(L"TaskbarCreated")}, {main, 0x07E8}, {main, WM_APP + 3}};
  EXPECT_EQ(allowedMessages, expected);
}

// The screen as a window made on a monitor of another DPI sees it: GetDeviceCaps answers that DPI.
int monitorDpi = 96;
int WINAPI deviceCapsAtMonitorDpi(HDC dc, int index) {
  static const auto real = reinterpret_cast<int(WINAPI*)(HDC, int)>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("gdi32.dll"), "GetDeviceCaps")));
  if (index == LOGPIXELSX || index == LOGPIXELSY) return monitorDpi;
  return real(dc, index);
}

// Where each control of a main window sits (in its client area) and the height of its font.
struct WindowGeometry {
  RECT client{}, frame{};
  std::vector<RECT> places;
  std::vector<LONG> fontHeights;
};

WindowGeometry geometryOf(RecordingApplication& app, const ui::Form& form) {
  WindowGeometry geometry;
  HWND main = app.mainWindowHandle();
  GetClientRect(main, &geometry.client);
  GetWindowRect(main, &geometry.frame);
  for (const ui::Control* control : form.controls()) {
    HWND hwnd = app.controlHandle(*control);
    RECT place;
    GetWindowRect(hwnd, &place);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&place), 2);
    geometry.places.push_back(place);
    LOGFONTW logical{};
    if (auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)))
      GetObjectW(font, sizeof logical, &logical);
    geometry.fontHeights.push_back(logical.lfHeight);
  }
  return geometry;
}

void expectSameGeometry(const WindowGeometry& actual, const WindowGeometry& expected, const ui::Form& form) {
  EXPECT_EQ(actual.client.right, expected.client.right);
  EXPECT_EQ(actual.client.bottom, expected.client.bottom);
  ASSERT_EQ(actual.places.size(), expected.places.size());
  for (size_t i = 0; i < actual.places.size(); ++i) {
    SCOPED_TRACE(form.controls()[i]->name());
    EXPECT_EQ(actual.places[i].left, expected.places[i].left);
    EXPECT_EQ(actual.places[i].top, expected.places[i].top);
    EXPECT_EQ(actual.places[i].right, expected.places[i].right);
    EXPECT_EQ(actual.places[i].bottom, expected.places[i].bottom);
    EXPECT_EQ(actual.fontHeights[i], expected.fontHeights[i]);
  }
}

std::set<HFONT> fontsOf(RecordingApplication& app, const ui::Form& form) {
  std::set<HFONT> fonts;
  for (const ui::Control* control : form.controls())
    if (control->kind() != ui::ControlKind::WebBrowser)
      fonts.insert(reinterpret_cast<HFONT>(SendMessageW(app.controlHandle(*control), WM_GETFONT, 0, 0)));
  return fonts;
}

int iconWidth(std::uintptr_t handle) {
  ICONINFO info{};
  if (!GetIconInfo(reinterpret_cast<HICON>(handle), &info)) return 0;
  BITMAP colour{};
  GetObjectW(info.hbmColor, sizeof colour, &colour);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return colour.bmWidth;
}

// The small icon's size at a DPI, as the system gives it.
int smallIconSizeAt(int dpi) {
  using ForDpi = int(WINAPI*)(int, UINT);
  const auto forDpi = reinterpret_cast<ForDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  return forDpi ? forDpi(SM_CXSMICON, static_cast<UINT>(dpi)) : GetSystemMetrics(SM_CXSMICON);
}

// Sent before WM_DPICHANGED from Windows 10, 1703 on (not declared for the Windows 7 target).
constexpr UINT kWmGetDpiScaledSize = 0x02E4;

// The window moves to a monitor of 144 DPI and back. Each time it is laid out as a window made at
// that DPI from the start is, from the layout table, with fonts made for the DPI and the old ones
// released; what the user had in it stays.
TEST_F(Win32MainForm, ADpiChangeLaysTheWindowOutAsIfMadeAtTheNewDpi) {
  const int startDpi = scaled(96);
  const WindowGeometry atStart = geometryOf(app(), form);
  // The window the round trip must match, made at 144 DPI from the start.
  WindowGeometry madeAt144;
  {
    monitorDpi = 144;
    ImportPatch patch("gdi32.dll", "GetDeviceCaps", reinterpret_cast<void*>(&deviceCapsAtMonitorDpi));
    ASSERT_TRUE(patch.patched());
    // Wine takes every DPI-aware thread for one aware of each monitor's DPI, and its one monitor has
    // the screen's DPI: the window would be laid out for that. Made by a thread that is aware of
    // the system's DPI only, it takes the DPI the screen answers.
    using SetContext = HANDLE(WINAPI*)(HANDLE);
    const auto setContext = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
    ASSERT_NE(setContext, nullptr);
    const HANDLE previousContext = setContext(reinterpret_cast<HANDLE>(-2) /* DPI_AWARENESS_CONTEXT_SYSTEM_AWARE */);
    Win32Backend other;
    app::TForm1 reference{other.app(), system, connector};
    other.win32().setMainForm(&reference);
    other.win32().realize(reference);
    madeAt144 = geometryOf(other.win32(), reference);
    other.win32().destroyWindow();
    setContext(previousContext);
  }
  ASSERT_EQ(logicalFont(handle(form.edt1)).lfHeight, scaled(-11));
  ASSERT_EQ(madeAt144.client.right, 411) << "274 at 144 DPI";

  // What the user has in the window: texts, a tick, a field disabled, the focus and the caret in a
  // field, an open drop-down list, a running timer.
  form.chk2.onClick = [] {};
  int ticks = 0;
  form.Timer1.onTimer = [&] { ++ticks; };
  form.edt2.setText("45");
  form.Edit1.setText("C:\\运行\\a.bat");
  form.chk2.setChecked(true);
  form.Edit2.setEnabled(false);
  SetFocus(handle(form.Edit1));
  SendMessageW(handle(form.Edit1), EM_SETSEL, 3, 3);
  SendMessageW(handle(form.cbb2), CB_SHOWDROPDOWN, TRUE, 0);
  form.Timer1.setEnabled(true);
  const std::set<HFONT> fontsAtStart = fontsOf(app(), form);
  const int smallIconAtStart = iconWidth(app().smallIconHandle());
  ASSERT_GE(smallIconAtStart, smallIconSizeAt(startDpi));
  ASSERT_EQ(fontsAtStart.size(), 2u) << "the window's font and the countdown's";

  HWND main = app().mainWindowHandle();
  // Asked before the change (Windows 10, 1703 on), the window gives its size at the new DPI: at its
  // own DPI that is the size it has, and at a higher one its client area grows by the layout's.
  SIZE atOwnDpi{1, 1}, at144{1, 1};
  ASSERT_EQ(SendMessageW(main, kWmGetDpiScaledSize, static_cast<WPARAM>(startDpi), reinterpret_cast<LPARAM>(&atOwnDpi)),
            TRUE);
  EXPECT_EQ(atOwnDpi.cx, atStart.frame.right - atStart.frame.left);
  EXPECT_EQ(atOwnDpi.cy, atStart.frame.bottom - atStart.frame.top);
  ASSERT_EQ(SendMessageW(main, kWmGetDpiScaledSize, 144, reinterpret_cast<LPARAM>(&at144)), TRUE);
  EXPECT_GE(at144.cx - atOwnDpi.cx, 411 - scaled(274));
  EXPECT_GE(at144.cy - atOwnDpi.cy, 597 - scaled(398));
  const auto changeDpi = [&](int dpi, const WindowGeometry& like) {
    RECT frame;
    GetWindowRect(main, &frame);
    RECT suggested{frame.left, frame.top, frame.left + (like.frame.right - like.frame.left),
                   frame.top + (like.frame.bottom - like.frame.top)};
    SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    app().processPendingMessages();
  };
  const auto expectNothingLost = [&] {
    EXPECT_EQ(backend.shownText(form.edt2), "45");
    EXPECT_EQ(backend.shownText(form.Edit1), "C:\\运行\\a.bat");
    EXPECT_EQ(SendMessageW(handle(form.chk2), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(handle(form.Edit2)));
    EXPECT_EQ(GetFocus(), handle(form.Edit1));
    DWORD from = 0, to = 0;
    SendMessageW(handle(form.Edit1), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 3u);
    EXPECT_EQ(to, 3u);
    EXPECT_EQ(backend.shownText(form.cbb2), "关机");
    EXPECT_TRUE(form.Timer1.enabled());
  };

  changeDpi(144, madeAt144);
  {
    SCOPED_TRACE("at 144 DPI");
    expectSameGeometry(geometryOf(app(), form), madeAt144, form);
    expectNothingLost();
    const std::set<HFONT> fonts = fontsOf(app(), form);
    EXPECT_EQ(fonts.size(), 2u) << "one font for each distinct font";
    for (HFONT old : fontsAtStart) {
      EXPECT_EQ(fonts.count(old), 0u);
      EXPECT_EQ(GetObjectType(old), 0u) << "the font made for " << startDpi << " DPI was released";
    }
    // The images follow the DPI. (Windows stretches the nearest image to the size asked for; Wine
    // gives the nearest larger image of the icon, 32 pixels for 24.)
    EXPECT_GE(iconWidth(SendMessageW(main, WM_GETICON, ICON_SMALL, 0)), smallIconSizeAt(144));
    EXPECT_GT(iconWidth(SendMessageW(main, WM_GETICON, ICON_SMALL, 0)), smallIconAtStart);
    // The tray icon is drawn on the primary monitor's taskbar, whatever monitor the window is on.
    EXPECT_EQ(iconWidth(app().smallIconHandle()), smallIconAtStart) << "the tray icon's image";
    // The date picker's drop-down calendar has the picker's new font.
    HWND picker = handle(form.DateTimePicker1);
    EXPECT_EQ(SendMessageW(picker, DTM_GETMCFONT, 0, 0), SendMessageW(picker, WM_GETFONT, 0, 0));
  }

  changeDpi(startDpi, atStart);
  {
    SCOPED_TRACE("back at the start's DPI");
    expectSameGeometry(geometryOf(app(), form), atStart, form);
    expectNothingLost();
    EXPECT_EQ(fontsOf(app(), form).size(), 2u);
    EXPECT_EQ(iconWidth(app().smallIconHandle()), smallIconAtStart);
    HWND picker = handle(form.DateTimePicker1);
    EXPECT_EQ(SendMessageW(picker, DTM_GETMCFONT, 0, 0), SendMessageW(picker, WM_GETFONT, 0, 0));
  }
  pumpFor(app(), 1200);
  EXPECT_GE(ticks, 1) << "the timer kept running";
  form.Timer1.setEnabled(false);
}

// As when an error leaves the program's entry before the main loop: the form goes while its window
// stands. The window goes with it, so nothing dispatched later (the entry's error box) reaches a
// widget that is gone.
TEST(Win32FormLifetime, AFormThatGoesWhileItsWindowStandsTakesTheWindowWithIt) {
  Win32Backend backend;
  auto form = std::make_unique<ContractForm>(backend.app());
  backend.app().setMainForm(form.get());
  backend.realize(*form);
  HWND main = backend.win32().mainWindowHandle();
  HWND edit = backend.handle(form->edit);
  ASSERT_TRUE(IsWindow(main));
  form.reset();
  backend.app().setMainForm(nullptr);
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(backend.win32().mainWindowHandle(), nullptr);
  pumpFor(backend.app(), 100);
}

TEST_F(Win32Window, AQuitMessageMetInAPauseOnlyMarksTheEnd) {
  realize();
  PostQuitMessage(0);
  app().processPendingMessages();
  EXPECT_TRUE(app().terminated());
  EXPECT_TRUE(IsWindow(app().mainWindowHandle()));
  // The controls still work for the rest of the pause.
  form.edit.setText("9");
  EXPECT_EQ(backend.shownText(form.edit), "9");
}

TEST_F(Win32Window, ClosingDuringAPauseEndsTheMainLoopOnceThePauseIsOver) {
  realize();
  HWND main = app().mainWindowHandle();
  HWND edit = handle(form.edit);
  bool terminatedInPause = false, aliveAfterPause = false, destroyedWithWindow = false;
  Text shownAfterPause;
  form.timer.onTimer = [&] {
    form.timer.setEnabled(false);
    // The user closes the window while this handler pauses.
    PostMessageW(main, WM_CLOSE, 0, 0);
    pumpFor(app(), 200);
    terminatedInPause = app().terminated();
    aliveAfterPause = IsWindow(edit) != FALSE;
    form.edit.setText("after the pause");
    shownAfterPause = backend.shownText(form.edit);
  };
  form.onDestroy = [&] { destroyedWithWindow = IsWindow(main) != FALSE; };
  form.timer.setEnabled(true);
  LoopWatchdog watchdog(10000);
  app().run(form);
  EXPECT_FALSE(watchdog.fired) << "the main loop did not end";
  EXPECT_TRUE(terminatedInPause);
  EXPECT_TRUE(aliveAfterPause);
  EXPECT_EQ(shownAfterPause, "after the pause");
  EXPECT_TRUE(destroyedWithWindow) << "the destroy handler runs while the window exists";
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(app().mainWindowHandle(), nullptr);
}

// Another program closes the window with a sent message while the loop sleeps in GetMessage.
TEST_F(Win32Window, ACloseSentFromAnotherThreadEndsAnIdleMainLoop) {
  realize();
  HWND main = app().mainWindowHandle();
  // A button has no blinking caret whose timer would wake the loop anyway.
  SetFocus(handle(form.button));
  std::thread closer([main] {
    Sleep(100);
    SendMessageW(main, WM_CLOSE, 0, 0);
  });
  LoopWatchdog watchdog(5000);
  app().run(form);
  closer.join();
  EXPECT_FALSE(watchdog.fired) << "the main loop slept on after the close";
  EXPECT_FALSE(IsWindow(main));
}

TEST_F(Win32Window, TimersKeepTickingUnderAnOpenMessageBox) {
  realize();
  int ticks = 0, ticksWhileOpen = -1;
  form.timer.onTimer = [&] { ++ticks; };
  form.button.onClick = [&] {
    const int before = ticks;
    app().messageBox("等待", "Contract", ui::kMbOk);
    ticksWhileOpen = ticks - before;
  };
  backend.answerer().setAnswerAfter(450);
  form.timer.setEnabled(true);
  backend.click(form.button);
  form.timer.setEnabled(false);
  EXPECT_GE(ticksWhileOpen, 2);
  const auto seen = backend.answerer().seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, L"等待");
}

// The system's timer may fire a little before the tick is due as the tick count reads it (its
// granularity is coarse on Windows); such a message only re-arms the timer.
TEST_F(Win32Window, ATimerMessageBeforeTheTickIsDueRunsNothing) {
  realize();
  int ticks = 0;
  form.timer.onTimer = [&] { ++ticks; };
  form.timer.setEnabled(true);
  SendMessageW(app().mainWindowHandle(), WM_TIMER, static_cast<WPARAM>(form.timer.id()), 0);
  EXPECT_EQ(ticks, 0);
  pumpFor(app(), 100 + backend.timerSlackMs());
  EXPECT_EQ(ticks, 1) << "the early message must not have disturbed the tick that was due";
  form.timer.setEnabled(false);
}

TEST_F(Win32Window, ATickThatFellDueWhileBusyRunsOnceAndTheRhythmHolds) {
  realize();
  std::vector<ULONGLONG> at;
  form.timer.onTimer = [&] { at.push_back(GetTickCount64()); };
  const ULONGLONG start = GetTickCount64();
  form.timer.setEnabled(true);
  // Busy for three and a half intervals without looking at the queue.
  Sleep(350);
  app().processPendingMessages();
  EXPECT_EQ(at.size(), 1u) << "the ticks missed while busy run once";
  pumpFor(app(), 180);
  form.timer.setEnabled(false);
  ASSERT_GE(at.size(), 2u);
  // The next tick keeps to start + k * interval (400 ms), not "100 ms after the late one".
  EXPECT_GE(at[1] - start, 400u - 20u);
  EXPECT_LE(at[1] - start, 400u + 60u);
}

// Whether the module's import table names the library (case aside).
bool imports(HMODULE module, const char* library) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return false;
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; ++d)
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), library) == 0) return true;
  return false;
}

// The file dialog's library (and the printing system it brings) is no part of start-up: this program
// links the Win32 backend as the real one does, and its import table must not name it.
TEST(Win32Imports, TheFileDialogsLibraryIsLoadedOnlyWhenAFileIsChosen) {
  ASSERT_TRUE(imports(GetModuleHandleW(nullptr), "user32.dll"));
  EXPECT_FALSE(imports(GetModuleHandleW(nullptr), "comdlg32.dll"));
}

// Run as administrator, the window would refuse a drop from the shell (user interface privilege
// isolation): each window that takes dropped files lets the drop's messages through (WM_DROPFILES,
// WM_COPYDATA and WM_COPYGLOBALDATA), and a drop still fills the field.
TEST(Win32Drops, EachWindowThatTakesDropsLetsTheDropsMessagesThroughAndADropStillWorks) {
  allowedMessages.clear();
  ImportPatch patch("user32.dll", "ChangeWindowMessageFilterEx", reinterpret_cast<void*>(&recordFilterChange));
  ASSERT_TRUE(patch.patched()) << "the program does not import ChangeWindowMessageFilterEx";
  ShownMainForm shown;
  Win32Backend& backend = shown.backend;
  app::TForm1& form = shown.form;
  const std::vector<const ui::Control*> takers{&form.Edit1, &form.btn1, &form.Edit2, &form.Button1};
  for (const ui::Control* control : form.controls()) {
    SCOPED_TRACE(control->name());
    HWND hwnd = backend.win32().controlHandle(*control);
    std::set<UINT> allowed;
    for (const auto& [window, message] : allowedMessages)
      if (window == hwnd) allowed.insert(message);
    const bool taker = std::find(takers.begin(), takers.end(), control) != takers.end();
    const std::set<UINT> dropMessages{WM_DROPFILES, WM_COPYDATA, 0x0049};
    EXPECT_EQ(allowed, taker ? dropMessages : std::set<UINT>{});
  }
  SendMessageW(backend.handle(form.Button1), WM_DROPFILES, reinterpret_cast<WPARAM>(droppedFiles({L"D:\\定时.bat"})), 0);
  backend.win32().processPendingMessages();
  EXPECT_EQ(form.Edit2.text(), "D:\\定时.bat");
  EXPECT_TRUE(backend.win32().asked.empty());
  backend.win32().destroyWindow();
}

// The annotation service's class and the name property (oleacc.h's CLSID_AccPropServices,
// PROPID_ACC_NAME and IID_IAccPropServices).
constexpr CLSID kAccPropServices = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr MSAAPROPID kAccNameProperty = {0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};
constexpr IID kIAccPropServices = {0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};

// The system's dynamic annotation service, as a test controls it: it records the names it is given
// and the ones cleared, and takes them or refuses them with `answer`.
struct Annotated {
  HWND hwnd;
  DWORD object;
  DWORD child;
  bool isName;
  std::wstring text;
  bool operator<(const Annotated& o) const { return std::tie(hwnd, object, child, isName, text) < std::tie(o.hwnd, o.object, o.child, o.isName, o.text); }
  bool operator==(const Annotated& o) const { return !(*this < o) && !(o < *this); }
};

class AnnotationService final : public IAccPropServices, public IClassFactory {
public:
  explicit AnnotationService(HRESULT answer) : answer_(answer) {}
  std::set<Annotated> given, cleared;
  int attempts = 0;
  long references() const { return refs_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == __uuidof(IUnknown) || iid == kIAccPropServices)
      *out = static_cast<IAccPropServices*>(this);
    else if (iid == __uuidof(IClassFactory))
      *out = static_cast<IClassFactory*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs_); }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  HRESULT STDMETHODCALLTYPE SetHwndPropStr(HWND hwnd, DWORD object, DWORD child, MSAAPROPID prop, LPCWSTR text) override {
    ++attempts;
    if (answer_ == S_OK) given.insert({hwnd, object, child, prop == kAccNameProperty, text ? text : L""});
    return answer_;
  }
  HRESULT STDMETHODCALLTYPE ClearHwndProps(HWND hwnd, DWORD object, DWORD child, const MSAAPROPID* props, int count) override {
    for (int i = 0; i < count; ++i) cleared.insert({hwnd, object, child, props[i] == kAccNameProperty, L""});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPropValue(const BYTE*, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPropServer(const BYTE*, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ClearProps(const BYTE*, DWORD, const MSAAPROPID*, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHwndProp(HWND, DWORD, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHwndPropServer(HWND, DWORD, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ComposeHwndIdentityString(HWND, DWORD, DWORD, BYTE**, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DecomposeHwndIdentityString(const BYTE*, DWORD, HWND*, DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ClearHmenuProps(HMENU, DWORD, const MSAAPROPID*, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ComposeHmenuIdentityString(HMENU, DWORD, BYTE**, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DecomposeHmenuIdentityString(const BYTE*, DWORD, HMENU*, DWORD*) override { return E_NOTIMPL; }

private:
  HRESULT answer_;
  long refs_ = 0;
};

// The name an accessibility client reads for a window's client object, as a screen reader asks.
std::wstring nameReadFor(HWND hwnd) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&object))) ||
      !object)
    return L"(no object)";
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  std::wstring name;
  if (object->get_accName(self, &text) == S_OK && text) name = text;
  SysFreeString(text);
  object->Release();
  return name;
}

HWND editPartOf(HWND combo) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(combo, &info) ? info.hwndItem : nullptr;
}

// The names a screen reader says go through the system's annotation service once the window is on
// screen and OLE runs (as the program starts it): each named control and the edit part of each list,
// where the focus goes, is named for its client object, and cleared as its window goes. Where the
// service refuses (Wine's answers E_NOTIMPL) or is not there, the control answers for itself with
// the name. Either way the client reads the name.
TEST(Win32AccessibleNames, TheAnnotationServiceNamesEachControlAndItsEditPartOrTheControlAnswersItself) {
  const struct {
    const char* what;
    HRESULT answer;  // S_FALSE: the system's own service
  } rows[] = {{"a service that takes the names", S_OK}, {"a service that refuses", E_NOTIMPL}, {"the system's service", S_FALSE}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    AnnotationService service(row.answer);
    DWORD cookie = 0;
    if (row.answer != S_FALSE) {
      ASSERT_EQ(CoRegisterClassObject(kAccPropServices, static_cast<IClassFactory*>(&service), CLSCTX_INPROC_SERVER,
                                      REGCLS_MULTIPLEUSE, &cookie),
                S_OK);
    }
    std::set<Annotated> expected;
    std::vector<std::pair<HWND, std::wstring>> named;
    {
      ShownMainForm shown;
      Win32Backend& backend = shown.backend;
      app::TForm1& form = shown.form;
      for (ui::Control* control : form.controls()) {
        if (control->accessibleName.empty()) continue;
        HWND hwnd = backend.handle(*control);
        const std::wstring name = toWide(control->accessibleName);
        named.emplace_back(hwnd, name);
        if (control->kind() == ui::ControlKind::ComboBox) named.emplace_back(editPartOf(hwnd), name);
      }
      ASSERT_EQ(named.size(), 10u) << "eight controls and the two lists' edit parts";
      for (const auto& [hwnd, name] : named)
        expected.insert({hwnd, static_cast<DWORD>(OBJID_CLIENT), static_cast<DWORD>(CHILDID_SELF), true, name});

      if (row.answer == S_OK) {
        EXPECT_EQ(service.given, expected);
        for (const auto& [hwnd, name] : named) EXPECT_NE(nameReadFor(hwnd), name) << "the control still answered for itself";
      } else {
        if (row.answer == E_NOTIMPL) {
          EXPECT_EQ(service.attempts, 10);
        }
        for (const auto& [hwnd, name] : named) EXPECT_EQ(nameReadFor(hwnd), name);
      }
      EXPECT_TRUE(service.cleared.empty());
      backend.win32().destroyWindow();
    }
    if (row.answer == S_OK) {
      std::set<Annotated> clearedExpected;
      for (const auto& [hwnd, name] : named)
        clearedExpected.insert({hwnd, static_cast<DWORD>(OBJID_CLIENT), static_cast<DWORD>(CHILDID_SELF), true, L""});
      EXPECT_EQ(service.cleared, clearedExpected) << "the names were not cleared as the windows went";
    } else {
      EXPECT_TRUE(service.cleared.empty());
    }
    if (row.answer != S_FALSE) CoRevokeClassObject(cookie);
    EXPECT_EQ(service.references(), 0) << "a reference to the service was kept";
    OleUninitialize();
  }
}

// The object a control answers with for itself is one COM object: whichever of its interfaces a
// client holds (its window, its children's enumeration, its automation), asking that one for
// IAccessible gives the named object back, not the system's unnamed one; so does a copy of its
// enumeration.
TEST_F(Win32MainForm, TheNamedObjectKeepsItsIdentityThroughEveryInterfaceItHandsOut) {
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  const auto nameOf = [&](IUnknown* object) {
    std::wstring name;
    IAccessible* accessible = nullptr;
    if (FAILED(object->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&accessible))) || !accessible)
      return std::wstring(L"(no IAccessible)");
    BSTR text = nullptr;
    if (accessible->get_accName(self, &text) == S_OK && text) name = text;
    SysFreeString(text);
    accessible->Release();
    return name;
  };
  const auto identity = [](IUnknown* object) {
    IUnknown* unknown = nullptr;
    object->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&unknown));
    if (unknown) unknown->Release();
    return unknown;
  };
  for (const auto& [hwnd, name] : {std::pair{handle(form.edt1), std::wstring(L"倒计时小时")},
                                   std::pair{editPartOf(handle(form.cbb2)), std::wstring(L"定时关机动作")}}) {
    SCOPED_TRACE(std::string(fromWide(name)));
    IAccessible* object = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&object)), S_OK);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(nameOf(object), name);
    IUnknown* self_ = identity(object);
    int handedOut = 0;
    for (const IID& iid : {__uuidof(IUnknown), __uuidof(IDispatch), __uuidof(IAccessible), __uuidof(IEnumVARIANT), __uuidof(IOleWindow)}) {
      IUnknown* other = nullptr;
      if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&other))) || !other) continue;
      ++handedOut;
      EXPECT_EQ(identity(other), self_);
      EXPECT_EQ(nameOf(other), name);
      other->Release();
    }
    EXPECT_EQ(handedOut, 5) << "the standard object's window and enumeration are handed out too";
    IEnumVARIANT* children = nullptr;
    if (SUCCEEDED(object->QueryInterface(__uuidof(IEnumVARIANT), reinterpret_cast<void**>(&children))) && children) {
      IEnumVARIANT* copy = nullptr;
      if (SUCCEEDED(children->Clone(&copy)) && copy) {
        EXPECT_EQ(nameOf(copy), name) << "a copy of the enumeration";
        copy->Release();
      }
      children->Release();
    }
    IOleWindow* window = nullptr;
    if (SUCCEEDED(object->QueryInterface(__uuidof(IOleWindow), reinterpret_cast<void**>(&window))) && window) {
      HWND got = nullptr;
      EXPECT_EQ(window->GetWindow(&got), S_OK);
      EXPECT_EQ(got, hwnd);
      window->Release();
    }
    object->Release();
  }
  OleUninitialize();
}

TEST_F(Win32Window, TheFileDialogStartsFromTheNameAndTakesAFileThatDoesNotExist) {
  realize();
  ui::OpenDialog dialog(form);
  dialog.fileName = "C:\\windows\\not-there-yet.txt";
  ASSERT_TRUE(dialog.execute());
  std::wstring chosen = toWide(dialog.fileName);
  CharUpperBuffW(chosen.data(), static_cast<DWORD>(chosen.size()));
  EXPECT_EQ(chosen, L"C:\\WINDOWS\\NOT-THERE-YET.TXT");
  EXPECT_EQ(backend.answerer().seen().size(), 1u);
}

}  // namespace
}  // namespace cz::contract
