#include "ui/win32/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "ui/application.h"
#include "ui/win32/win32_application.h"

namespace cz::ui::win32 {

namespace {

constexpr DWORD kMainWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Sent before WM_DPICHANGED from Windows 10, 1703 on, to a window aware of each monitor's DPI.
constexpr UINT kWmGetDpiScaledSize = 0x02E4;

std::vector<Control*> childrenOf(const Form& form, const Control* parent) {
  std::vector<Control*> children;
  for (Control* c : form.controls())
    if (c->parent() == parent) children.push_back(c);
  return children;
}

// Every control in the keyboard's tab order: each parent's children by their place in its tab
// order, a container's children right after the container. Controls that are no tab stop keep
// their creation order behind the others; they are skipped when moving.
std::vector<Control*> tabSequence(const Form& form) {
  std::vector<Control*> order;
  std::function<void(const Control*)> add = [&](const Control* parent) {
    std::vector<Control*> children = childrenOf(form, parent);
    std::stable_sort(children.begin(), children.end(), [](const Control* a, const Control* b) {
      return (a->tabOrder < 0 ? INT_MAX : a->tabOrder) < (b->tabOrder < 0 ? INT_MAX : b->tabOrder);
    });
    for (Control* child : children) {
      order.push_back(child);
      add(child);
    }
  };
  add(nullptr);
  return order;
}

// Every native control is a child of the main window, so that all notifications reach one window
// procedure. Their z-order, top first, is that of a designed form: a later control lies above an
// earlier one of the same parent (the layout lets chk1 overlap cbb1, and the drop-down must stay
// whole); labels, which such a form paints on their parent, lie below the parent's other
// controls; and a container's children lie above the container (a group box does not paint over
// what it frames). The tab order is kept apart from this (see moveFocus).
std::vector<Control*> zOrderTopFirst(const Form& form) {
  std::vector<Control*> order;
  std::function<void(const Control*)> add = [&](const Control* parent) {
    const std::vector<Control*> children = childrenOf(form, parent);
    for (bool labels : {false, true}) {
      for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (((*child)->kind() == ControlKind::Label) != labels) continue;
        add(*child);
        order.push_back(*child);
      }
    }
  };
  add(nullptr);
  return order;
}

// The layout's bounds, made relative to the window's client area, in device pixels.
RECT clientRect(const Control& control, DpiScale scale) {
  int left = control.bounds.left, top = control.bounds.top;
  for (const Control* p = control.parent(); p; p = p->parent()) {
    left += p->bounds.left;
    top += p->bounds.top;
  }
  RECT rect;
  rect.left = scale(left);
  rect.top = scale(top);
  rect.right = rect.left + scale(control.bounds.width);
  rect.bottom = rect.top + scale(control.bounds.height);
  return rect;
}

HICON loadMainIcon(HINSTANCE instance, int sizeMetricX, int sizeMetricY, DpiScale scale = DpiScale::system()) {
  const int cx = scale.metric(sizeMetricX), cy = scale.metric(sizeMetricY);
  if (auto icon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, cx, cy, LR_SHARED))) return icon;
  return static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */, IMAGE_ICON, cx, cy, LR_SHARED));
}

// The program's icon at a size of the window's DPI, the caller's to destroy: a shared icon
// (LR_SHARED) is cached once, and a later request for another size gets that first one back.
// Without the program's icon, a copy of the system's application icon (which loads only shared),
// read again from its resource at that size.
HICON loadOwnMainIcon(HINSTANCE instance, int sizeMetricX, int sizeMetricY, DpiScale scale) {
  const int cx = scale.metric(sizeMetricX), cy = scale.metric(sizeMetricY);
  if (auto icon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, cx, cy, 0))) return icon;
  HANDLE shared = LoadImageW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */, IMAGE_ICON, cx, cy, LR_SHARED);
  return shared ? static_cast<HICON>(CopyImage(shared, IMAGE_ICON, cx, cy, LR_COPYFROMRESOURCE)) : nullptr;
}

}  // namespace

MainWindow::MainWindow(Win32Application& app, Form& form)
    : app_(app), form_(form), scale_(DpiScale::system()), fonts_(std::make_unique<FontCache>(scale_)) {}

MainWindow::~MainWindow() {
  if (hwnd_) abandon();
  for (HICON icon : captionIcons_)
    if (icon) DestroyIcon(icon);
}

void MainWindow::registerClass(HINSTANCE instance) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (GetClassInfoExW(instance, kMainWindowClass, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &MainWindow::windowProc;
  wc.hInstance = instance;
  wc.hIcon = loadMainIcon(instance, SM_CXICON, SM_CYICON);
  wc.hIconSm = loadMainIcon(instance, SM_CXSMICON, SM_CYSMICON);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kMainWindowClass;
  if (!RegisterClassExW(&wc)) throw std::runtime_error("the main window's class could not be registered");
}

HMENU MainWindow::buildMenuBar() const {
  const auto& items = form_.menuItems();
  if (items.empty()) return nullptr;
  std::function<void(HMENU, const MenuItem*)> fill = [&](HMENU menu, const MenuItem* parent) {
    for (const MenuItem* item : items) {
      if (item->parent() != parent) continue;
      const std::wstring caption = toWide(item->caption());
      const bool hasCommands =
          std::any_of(items.begin(), items.end(), [&](const MenuItem* m) { return m->parent() == item; });
      if (hasCommands) {
        HMENU popup = CreatePopupMenu();
        fill(popup, item);
        AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), caption.c_str());
      } else {
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item->id()), caption.c_str());
      }
    }
  };
  HMENU bar = CreateMenu();
  fill(bar, nullptr);
  return bar;
}

void MainWindow::create() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  registerClass(instance);
  HMENU menu = buildMenuBar();
  RECT frame{0, 0, scale_(form_.clientWidth), scale_(form_.clientHeight)};
  AdjustWindowRectEx(&frame, kMainWindowStyle, menu != nullptr, 0);
  const std::wstring caption = toWide(form_.caption);
  // hwnd_ is set at WM_NCCREATE, so messages sent during creation already find this object.
  HWND made = CreateWindowExW(0, kMainWindowClass, caption.c_str(), kMainWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, menu, instance, this);
  if (!made) {
    if (menu) DestroyMenu(menu);
    throw std::runtime_error("the main window could not be created");
  }
  hwnd_ = made;
  // A window that is aware of each monitor's DPI may open on a monitor whose DPI is not the
  // system's; it is laid out for its own.
  if (const int dpi = DpiScale::ofMonitor(made); dpi > 0 && dpi != scale_.dpi) {
    scale_ = DpiScale{dpi};
    fonts_ = std::make_unique<FontCache>(scale_);
    setIcons();
  }
  fitClientArea();
  createControls();
  // Sent to every top-level window when the shell's taskbar is made anew.
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  if (taskbarCreated_) allowMessage(taskbarCreated_);
  for (unsigned message : form_.handledMessages()) allowMessage(message);
}

// The caption's icons at the sizes for the window's DPI, where that is not the system's (the
// class has the system's, shared; the tray icon takes its size from scale() too). Each is loaded
// for this window alone and the one it replaces destroyed; without one, the caption keeps its own.
void MainWindow::setIcons() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const struct {
    WPARAM which;
    int sizeMetricX, sizeMetricY;
  } kinds[] = {{ICON_SMALL, SM_CXSMICON, SM_CYSMICON}, {ICON_BIG, SM_CXICON, SM_CYICON}};
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    const HICON icon = loadOwnMainIcon(instance, kinds[i].sizeMetricX, kinds[i].sizeMetricY, scale_);
    if (!icon) continue;
    SendMessageW(hwnd_, WM_SETICON, kinds[i].which, reinterpret_cast<LPARAM>(icon));
    if (captionIcons_[i]) DestroyIcon(captionIcons_[i]);
    captionIcons_[i] = icon;
  }
}

void MainWindow::allowMessage(UINT message) {
  // Only messages above the system's own range are held back from a less privileged sender.
  if (!hwnd_ || message < WM_USER) return;
  ChangeWindowMessageFilterEx(hwnd_, message, MSGFLT_ALLOW, nullptr);
}

// A menu bar that wraps onto a second line is not in AdjustWindowRectEx's sums; the client area
// is measured and the frame corrected.
void MainWindow::fitClientArea() {
  RECT client, frame;
  GetClientRect(hwnd_, &client);
  const int dw = scale_(form_.clientWidth) - (client.right - client.left);
  const int dh = scale_(form_.clientHeight) - (client.bottom - client.top);
  if (dw == 0 && dh == 0) return;
  GetWindowRect(hwnd_, &frame);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left + dw, frame.bottom - frame.top + dh,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::createControls() {
  HWND previous = HWND_TOP;
  for (Control* control : zOrderTopFirst(form_)) {
    auto native = makeNativeControl(*control);
    native->create(hwnd_, clientRect(*control, scale_), containerOf(*control), *fonts_, scale_);
    // The sibling order is set explicitly rather than left to how the system links new children. A
    // control the system has put in its place already (it links a new child below its siblings) is
    // not moved: under Wine the move would cost two more round trips to the server and two messages.
    if (GetWindow(native->hwnd(), GW_HWNDPREV) != (previous == HWND_TOP ? nullptr : previous))
      SetWindowPos(native->hwnd(), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = native->hwnd();
    byHandle_[native->hwnd()] = native.get();
    if (!native->finishesAfterShow()) control->attachPeer(native.get());
    controls_.push_back(std::move(native));
  }
  for (Control* control : tabSequence(form_))
    if (NativeControl* native = controlFor(*control); native && native->isTabStop()) tabStops_.push_back(native);
}

RECT MainWindow::containerOf(const Control& control) const {
  RECT container;
  if (control.parent())
    container = clientRect(*control.parent(), scale_);
  else
    GetClientRect(hwnd_, &container);
  return container;
}

void MainWindow::layOutControls(FontCache& fonts) {
  for (auto& native : controls_)
    native->rescale(clientRect(native->control(), scale_), containerOf(native->control()), fonts, scale_);
}

void MainWindow::finishCreation() {
  if (!hwnd_ || creationFinished_) return;
  creationFinished_ = true;
  for (auto& native : controls_) native->finishNaming();
  for (auto& native : controls_) {
    if (!native->finishesAfterShow()) continue;
    native->finishCreation();
    // A widget that asked for something before it had a peer (a browser asked to navigate) gets
    // it done now.
    native->control().attachPeer(native.get());
  }
}

void MainWindow::destroy() {
  if (!hwnd_) return;
  if (form_.onDestroy) app_.dispatch(form_.onDestroy);
  for (auto& native : controls_) {
    native->control().attachPeer(nullptr);
    native->abandon();
    // The browser control is closed while its windows still stand.
    native->release();
  }
  destroying_ = true;
  DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  byHandle_.clear();
  tabStops_.clear();
  controls_.clear();
  fonts_.reset();
}

void MainWindow::abandon() {
  abandoned_ = true;
  for (auto& native : controls_) {
    native->control().attachPeer(nullptr);
    native->abandon();
    native->release();
  }
  if (hwnd_) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  byHandle_.clear();
  tabStops_.clear();
  controls_.clear();
  fonts_.reset();
}

NativeControl* MainWindow::controlFor(const Control& control) const {
  for (const auto& native : controls_)
    if (&native->control() == &control) return native.get();
  return nullptr;
}

NativeControl* MainWindow::controlFor(HWND hwnd) const {
  auto found = byHandle_.find(hwnd);
  return found == byHandle_.end() ? nullptr : found->second;
}

std::vector<HWND> MainWindow::tabStops() const {
  std::vector<HWND> stops;
  for (const NativeControl* native : tabStops_) stops.push_back(native->hwnd());
  return stops;
}

bool MainWindow::moveFocus(bool backward) {
  std::vector<HWND> stops;
  for (HWND stop : tabStops())
    if (IsWindowEnabled(stop) && IsWindowVisible(stop)) stops.push_back(stop);
  if (stops.empty()) return false;
  const HWND focus = GetFocus();
  // The focus may sit in a part of a control, such as the edit part of a combo box.
  const auto current =
      std::find_if(stops.begin(), stops.end(), [&](HWND stop) { return stop == focus || IsChild(stop, focus); });
  const size_t count = stops.size();
  size_t next;
  if (current == stops.end())
    next = backward ? count - 1 : 0;
  else
    next = (static_cast<size_t>(current - stops.begin()) + (backward ? count - 1 : 1)) % count;
  const HWND target = stops[next];
  SetFocus(target);
  // An edit reached by the keyboard has its whole text selected, as in a dialog.
  if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
  return true;
}

bool MainWindow::handleNavigationKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || !hwnd_ || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
  const WPARAM key = msg.wParam;
  if (key != VK_TAB && key != VK_LEFT && key != VK_RIGHT && key != VK_UP && key != VK_DOWN) return false;
  if (GetKeyState(VK_MENU) < 0 || GetKeyState(VK_CONTROL) < 0) return false;
  const LRESULT wants =
      SendMessageW(msg.hwnd, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(const_cast<MSG*>(&msg)));
  if (wants & DLGC_WANTMESSAGE) return false;
  if (key == VK_TAB) return !(wants & DLGC_WANTTAB) && moveFocus(GetKeyState(VK_SHIFT) < 0);
  // Controls that take no arrow keys pass them on as a move, left and up backwards.
  if (wants & DLGC_WANTARROWS) return false;
  return moveFocus(key == VK_LEFT || key == VK_UP);
}

bool MainWindow::translateBrowserKey(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || !hwnd_ || !IsChild(hwnd_, msg.hwnd)) return false;
  for (auto& native : controls_)
    if (native->translateKey(msg)) return true;
  return false;
}

LRESULT CALLBACK MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  MainWindow* self;
  if (message == WM_NCCREATE) {
    self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
  } else {
    self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  // While the window goes, nothing of the program runs any more.
  if (!self || self->abandoned_ || self->destroying_) return DefWindowProcW(hwnd, message, wParam, lParam);
  try {
    return self->route(message, wParam, lParam);
  } catch (...) {
    // The dispatcher has caught every handler's error already; this is the last line, so that
    // nothing crosses into the system's code.
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT MainWindow::route(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == taskbarCreated_ && taskbarCreated_ != 0) return OnTaskbarCreated();
  if (form_.handleMessage(message, wParam, lParam)) return 0;
  switch (message) {
    case WM_COMMAND:
      return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CTLCOLORSTATIC:
      return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_TIMER:
      return OnTimer(wParam);
    case WM_CLOSE:
      return OnClose();
    case WM_SETTINGCHANGE:
      return OnSettingChange(wParam, lParam);
    case kWmGetDpiScaledSize:
      return OnGetDpiScaledSize(static_cast<int>(wParam), *reinterpret_cast<SIZE*>(lParam));
    case WM_DPICHANGED:
      return OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
    case WM_ACTIVATE:
      return OnActivate(wParam, lParam);
    case WM_SETFOCUS:
      return OnSetFocus();
    case WM_DESTROY:
      return OnDestroy();
    case kWakeMessage:
      return 0;
    default:
      return defaultProc(message, wParam, lParam);
  }
}

LRESULT MainWindow::OnCommand(WORD id, WORD code, HWND control) {
  if (control) {
    if (NativeControl* native = controlFor(control)) native->onCommand(code);
    return 0;
  }
  // From the menu (code 0) or an accelerator (code 1).
  if (MenuItem* item = form_.findMenuItem(id)) {
    app_.dispatch([item] { item->click(); });
    return 0;
  }
  // Enter, as the keyboard interface reports it to a window that is no dialog: a focused push
  // button is clicked, as users expect of one.
  if (id == IDOK) {
    NativeControl* focused = controlFor(GetFocus());
    if (focused && focused->control().kind() == ControlKind::Button) focused->onCommand(BN_CLICKED);
  }
  return 0;
}

LRESULT MainWindow::OnNotify(const NMHDR& header) {
  if (NativeControl* native = controlFor(header.hwndFrom)) return native->onNotify(header);
  return 0;
}

LRESULT MainWindow::OnCtlColorStatic(HDC dc, HWND control) {
  if (NativeControl* native = controlFor(control))
    if (HBRUSH brush = native->onCtlColorStatic(dc)) return reinterpret_cast<LRESULT>(brush);
  return defaultProc(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
}

LRESULT MainWindow::OnTimer(UINT_PTR id) {
  if (app_.timerMessage(id)) return 0;
  // Some other timer of this window, or one stopped after its message was queued.
  return defaultProc(WM_TIMER, id, 0);
}

// A broadcast: every top-level window hears it, and nothing is answered.
LRESULT MainWindow::OnTaskbarCreated() {
  if (form_.onTaskbarCreated) app_.dispatch(form_.onTaskbarCreated);
  return 0;
}

// Closing only asks the main loop to end: a handler running in a nested pause finishes with its
// controls alive, and the window goes once control is back in the main loop.
LRESULT MainWindow::OnClose() {
  app_.terminate();
  PostMessageW(hwnd_, kWakeMessage, 0, 0);
  return 0;
}

LRESULT MainWindow::OnSettingChange(WPARAM wParam, LPARAM lParam) {
  if (form_.onSettingChange) app_.dispatch(form_.onSettingChange);
  return defaultProc(WM_SETTINGCHANGE, wParam, lParam);
}

// Before a change of DPI the system asks for the window's size at the new DPI; without an answer
// it would scale the whole window, frame and menu bar included, in proportion, and the client area
// would come out a few pixels off the layout's, to be corrected by a second resize. The answer is
// the layout's client area at the new DPI with the frame and menu bar measured for it, so the
// rectangle WM_DPICHANGED suggests already fits. (A menu bar that wraps onto a second line at the
// new DPI is not in that sum; OnDpiChanged corrects it.)
LRESULT MainWindow::OnGetDpiScaledSize(int dpi, SIZE& size) {
  if (dpi <= 0) return FALSE;
  const DpiScale scale{dpi};
  RECT frame{0, 0, scale(form_.clientWidth), scale(form_.clientHeight)};
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  if (!scale.adjustWindowRect(frame, kMainWindowStyle, GetMenu(hwnd_) != nullptr, exStyle)) return FALSE;
  size.cx = frame.right - frame.left;
  size.cy = frame.bottom - frame.top;
  return TRUE;
}

// The window moved to a monitor of another DPI, or the monitor's DPI changed. The window takes the
// rectangle the system suggests, and every control its place and font at the new DPI (the system
// scales the caption and the menu bar of a window that is aware of each monitor's DPI); the controls'
// windows stay, so their texts, states, the focus and the caret stay too, and the timers run on.
// The fonts for the new DPI are made before the old ones are released, so no control ever holds a
// deleted font.
LRESULT MainWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  if (dpi <= 0) return 0;
  scale_ = DpiScale{dpi};
  auto fonts = std::make_unique<FontCache>(scale_);
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  fitClientArea();
  layOutControls(*fonts);
  fonts_ = std::move(fonts);
  setIcons();
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return 0;
}

// The focused control is remembered when the window is deactivated and given back when it returns.
LRESULT MainWindow::OnActivate(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
  }
  return defaultProc(WM_ACTIVATE, wParam, lParam);
}

LRESULT MainWindow::OnSetFocus() {
  HWND target = nullptr;
  if (lastFocus_ && IsWindow(lastFocus_) && IsChild(hwnd_, lastFocus_) && IsWindowEnabled(lastFocus_)) {
    target = lastFocus_;
  } else {
    for (HWND stop : tabStops())
      if (IsWindowEnabled(stop) && IsWindowVisible(stop)) {
        target = stop;
        break;
      }
  }
  if (target) SetFocus(target);
  return 0;
}

// Only an unexpected destruction gets here (destroy() and abandon() bypass the router): the
// program cannot go on without its window.
LRESULT MainWindow::OnDestroy() {
  app_.terminate();
  PostQuitMessage(0);
  return 0;
}

}  // namespace cz::ui::win32
