#include "ui/win32/win32_application.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace cz::ui::win32 {

Win32Application::Win32Application() {
  INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_DATE_CLASSES};
  InitCommonControlsEx(&classes);
}

Win32Application::~Win32Application() {
  if (window_) window_->abandon();
  for (HICON icon : trayIcons_)
    if (icon) DestroyIcon(icon);
}

void Win32Application::realize(Form& form) {
  if (window_) throw std::logic_error("the main window exists already");
  auto window = std::make_unique<MainWindow>(*this, form);
  window->create();
  window_ = std::move(window);
  // Timers enabled before the window existed start ticking now, on their own schedule.
  const auto now = static_cast<std::int64_t>(GetTickCount64());
  for (auto& [id, running] : timers_) armTimer(id, running.schedule.due() - now);
}

void Win32Application::show(int showCommand) {
  if (!window_) return;
  ShowWindow(window_->hwnd(), showCommand);
  UpdateWindow(window_->hwnd());
  // A wait of no time for messages, which takes none. Under Wine a thread's drawing goes to the X
  // server when the thread waits for messages (or as it draws, once it has not waited for 50 ms):
  // so the window is on screen, drawn, while the rest is made. On Windows it changes nothing.
  MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
  finishWindow();
}

void Win32Application::finishWindow() {
  if (!window_ || window_->creationFinished()) return;
  if (onShown) dispatch(onShown);
  // The window may have gone while the handler ran (a report's box handles messages).
  if (window_) window_->finishCreation();
}

void Win32Application::run(Form& form) {
  if (!window_ || &window_->form() != &form) throw std::logic_error("the main loop runs a form without its window");
  finishWindow();
  while (!terminated()) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      terminate();
      break;
    }
    handleMessage(msg);
  }
  destroyWindow();
}

void Win32Application::formDestroyed(Form& form) {
  if (!window_ || &window_->form() != &form) return;
  window_->abandon();
  window_.reset();
}

void Win32Application::destroyWindow() {
  if (!window_) return;
  window_->destroy();
  window_.reset();
}

HWND Win32Application::controlHandle(const Control& control) const {
  if (!window_) return nullptr;
  NativeControl* native = window_->controlFor(control);
  return native ? native->hwnd() : nullptr;
}

MainWindow* Win32Application::windowOf(const Form& form) const {
  return window_ && &window_->form() == &form && window_->hwnd() ? window_.get() : nullptr;
}

bool Win32Application::formVisible(const Form& form) const {
  const MainWindow* window = windowOf(form);
  return window && IsWindowVisible(window->hwnd());
}

void Win32Application::setFormVisible(Form& form, bool visible) {
  MainWindow* window = windowOf(form);
  if (!window) return;
  ShowWindow(window->hwnd(), visible ? SW_SHOW : SW_HIDE);
  if (visible) SetForegroundWindow(window->hwnd());
}

std::uintptr_t Win32Application::formHandle(const Form& form) const {
  const MainWindow* window = windowOf(form);
  return window ? reinterpret_cast<std::uintptr_t>(window->hwnd()) : 0;
}

void Win32Application::formHandlesMessage(Form& form, unsigned message) {
  if (MainWindow* window = windowOf(form)) window->allowMessage(message);
}

// The notification area lies on the primary monitor's taskbar and draws its icons at the size of a
// small icon there, which is what LoadIconMetric gives (common controls 6, Windows Vista on; it is
// looked up in the common controls the program runs with). Without it, the small icon at the
// system's size. An icon of LoadIconMetric's is the caller's to destroy: the shell keeps a copy of
// each icon it is given, so the one before the last is destroyed when another is loaded.
std::uintptr_t Win32Application::smallIconHandle() {
  using LoadIconMetricFunction = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, HICON*);
  static const auto loadIconMetric = [] {
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    return comctl ? reinterpret_cast<LoadIconMetricFunction>(
                        reinterpret_cast<void*>(GetProcAddress(comctl, "LoadIconMetric")))
                  : nullptr;
  }();
  HICON icon = nullptr;
  if (loadIconMetric) {
    if (FAILED(loadIconMetric(GetModuleHandleW(nullptr), L"MAINICON", LIM_SMALL, &icon))) icon = nullptr;
    if (!icon && FAILED(loadIconMetric(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */, LIM_SMALL, &icon)))
      icon = nullptr;
  }
  if (icon) {
    if (trayIcons_[0]) DestroyIcon(trayIcons_[0]);
    trayIcons_[0] = trayIcons_[1];
    trayIcons_[1] = icon;
    return reinterpret_cast<std::uintptr_t>(icon);
  }
  // Shared: the system keeps the icon for the process's life, and it is never destroyed here.
  const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  HANDLE shared = LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, cx, cy, LR_SHARED);
  if (!shared) shared = LoadImageW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */, IMAGE_ICON, cx, cy, LR_SHARED);
  return reinterpret_cast<std::uintptr_t>(shared);
}

void Win32Application::handleMessage(MSG& msg) {
  if (window_ && window_->hwnd()) {
    // The browser control's own keys (its accelerators, Tab inside a page) come before the window's.
    if (window_->translateBrowserKey(msg)) return;
    // Tab and Shift+Tab in the layout's tab order.
    if (window_->handleNavigationKey(msg)) return;
    // The rest of a dialog's keyboard interface (Enter, Escape, a control's wishes for keys); it
    // dispatches the messages of the window and its controls itself.
    if (IsDialogMessageW(window_->hwnd(), &msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void Win32Application::processPendingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A quit request met here only marks the program to end; the main loop ends it.
    if (msg.message == WM_QUIT) {
      terminate();
      continue;
    }
    handleMessage(msg);
  }
}

bool Win32Application::waitForInputOrTimeout(int ms) {
  // MWMO_INPUTAVAILABLE: input already in the queue ends the wait, also when an earlier look at the
  // queue (ShellExecute's own message handling right before a pause, say) has marked it as seen;
  // without it such input would wait out the whole timeout.
  const auto wait = [&] {
    return MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::max(ms, 0)), wakeMask_, MWMO_INPUTAVAILABLE);
  };
  DWORD result = wait();
  if (result == WAIT_FAILED && wakeMask_ != kWakeMaskBeforeTouch && GetLastError() == ERROR_INVALID_PARAMETER) {
    wakeMask_ = kWakeMaskBeforeTouch;
    result = wait();
  }
  return result != WAIT_TIMEOUT;
}

int Win32Application::showMessageBox(const Text& text, const Text& caption, unsigned flags) {
  const std::wstring wideText = toWide(text);
  const std::wstring wideCaption = toWide(caption);
  // The box's own loop keeps dispatching: WM_TIMER still reaches the main window's procedure.
  return MessageBoxW(mainWindowHandle(), wideText.c_str(), wideCaption.c_str(), flags);
}

namespace {

using GetOpenFileNameFunction = BOOL(WINAPI*)(LPOPENFILENAMEW);

// The file dialog's library is loaded when a file is first chosen, not at start-up: it brings the
// printing system with it (winspool, and under Wine the CUPS client with its TLS and Kerberos
// libraries), which costs start-up time and memory in a program that never prints.
GetOpenFileNameFunction openFileDialog() {
  static const GetOpenFileNameFunction function = []() -> GetOpenFileNameFunction {
    HMODULE library = LoadLibraryW(L"comdlg32.dll");
    if (!library) return nullptr;
    return reinterpret_cast<GetOpenFileNameFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetOpenFileNameW")));
  }();
  return function;
}

}  // namespace

bool Win32Application::executeOpenDialog(OpenDialog& dialog) {
  const GetOpenFileNameFunction getOpenFileName = openFileDialog();
  if (!getOpenFileName) throw std::runtime_error("the system's file dialog is not available");
  // Room for the longest path the system takes.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring start = toWide(dialog.fileName);
  std::copy_n(start.begin(), std::min(start.size(), file.size() - 1), file.begin());
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = mainWindowHandle();
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  // No filter, the system's title; the chosen file need not exist.
  ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  if (!getOpenFileName(&ofn)) return false;
  // A path code page 936 cannot hold would name another file: taken as no choice.
  const std::optional<Text> chosen = exactFromWide(file.data());
  if (!chosen) return false;
  dialog.fileName = *chosen;
  return true;
}

void Win32Application::timerStarted(Timer& timer) {
  const auto id = static_cast<UINT_PTR>(timer.id());
  if (id == 0) throw std::logic_error("a timer needs an ID above zero");
  if (auto other = timers_.find(id); other != timers_.end() && other->second.timer != &timer)
    throw std::logic_error("two running timers share one ID");
  const auto now = static_cast<std::int64_t>(GetTickCount64());
  TimerSchedule schedule(now, timer.interval());
  if (const auto wait = timer.msToNextSecond()) schedule.setDue(now + *wait);
  timers_[id] = RunningTimer{&timer, schedule};
  armTimer(id, schedule.due() - now);
}

void Win32Application::timerStopped(Timer& timer) {
  const auto id = static_cast<UINT_PTR>(timer.id());
  auto running = timers_.find(id);
  if (running == timers_.end() || running->second.timer != &timer) return;
  timers_.erase(running);
  if (HWND hwnd = mainWindowHandle()) KillTimer(hwnd, id);
}

// The system posts WM_TIMER only when the queue holds nothing else, so a due tick waits behind
// input and posted messages: whatever runs meanwhile runs before it.
bool Win32Application::tickPending(const Timer& timer) const {
  const auto running = timers_.find(static_cast<UINT_PTR>(timer.id()));
  return running != timers_.end() && running->second.timer == &timer &&
         running->second.schedule.isDue(static_cast<std::int64_t>(GetTickCount64()));
}

void Win32Application::armTimer(UINT_PTR id, std::int64_t delayMs) {
  HWND hwnd = mainWindowHandle();
  if (!hwnd) return;
  // The system raises anything shorter to its own minimum.
  const auto delay = static_cast<UINT>(std::clamp<std::int64_t>(delayMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
  SetTimer(hwnd, id, delay, nullptr);
}

// The system's timer only wakes the thread; whether a tick is due is decided here, against the
// schedule that began when the timer was enabled. A WM_TIMER left over from before a restart, or
// one that came early, just re-arms the timer for the due moment.
bool Win32Application::timerMessage(UINT_PTR id) {
  // A stopped timer was killed when it stopped; any other ID is not this backend's to stop.
  auto running = timers_.find(id);
  if (running == timers_.end()) return false;
  const auto now = static_cast<std::int64_t>(GetTickCount64());
  TimerSchedule& schedule = running->second.schedule;
  if (!schedule.isDue(now)) {
    armTimer(id, schedule.due() - now);
    return true;
  }
  Timer* timer = running->second.timer;
  // A tick on a clock's seconds that came before its second waits for it.
  if (timer->earlyForItsSecond()) {
    schedule.setDue(now + *timer->msToNextSecond());
    armTimer(id, schedule.due() - now);
    return true;
  }
  // The next tick is fixed before this one runs: the handler may stop or restart the timer, and a
  // pause inside it must see the following ticks fall due.
  const int late = static_cast<int>(schedule.lateness(now));
  schedule.advancePast(now);
  if (const auto wait = timer->msToNextSecond()) schedule.setDue(now + *wait);
  armTimer(id, schedule.due() - now);
  dispatch([timer, late] { timer->tick(late); });
  return true;
}

}  // namespace cz::ui::win32
