// The widget layer over real windows: the message loop, the dispatcher's native side, message
// boxes, the file dialog and the timers of the main window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "ui/application.h"
#include "ui/form.h"
#include "ui/timer_schedule.h"
#include "ui/win32/main_window.h"

namespace cz::ui::win32 {

class Win32Application : public Application, private TimerService {
public:
  Win32Application();
  Win32Application(const Win32Application&) = delete;
  Win32Application& operator=(const Win32Application&) = delete;
  // A window still standing here belongs to a form that is already gone: it is destroyed without
  // reaching the form's widgets.
  ~Win32Application() override;

  // Makes the main window of form, hidden, with its menu bar and native controls. The form's
  // creation handler is the caller's to run after this and before show().
  void realize(Form& form);
  // Shows the main window as the start-up show command asks and draws it; then runs onShown and
  // makes what the controls left for the shown window (the browser control, see
  // MainWindow::finishCreation), before any input is handled.
  void show(int showCommand);
  // Runs through the dispatcher once show() has shown and drawn the main window (for a window the
  // main loop gets without show(), before its first message), right before the controls are
  // finished: what only they need is set up here (the program starts OLE for the browser control).
  std::function<void()> onShown;
  // The main loop: messages until the program is asked to end; then the main window is destroyed
  // (the form's destroy handler runs first, while the window still exists). A window that was not
  // shown through show() is finished before the first message.
  void run(Form& form);
  // Runs the destroy handler and destroys the main window; nothing if there is none.
  void destroyWindow();

  HWND mainWindowHandle() const { return window_ ? window_->hwnd() : nullptr; }
  HWND controlHandle(const Control& control) const;

  void processPendingMessages() override;
  bool waitForInputOrTimeout(int ms) override;
  // The kinds of input that end that wait: every kind but raw input (keys, mouse, posted and sent
  // messages, timers, paint, hot keys), and touch (QS_TOUCH) and pen (QS_POINTER) where the system
  // knows them (Windows 8 on). A system that refuses those two bits as unknown (Windows 7) has them
  // left out from its first refusal on.
  static constexpr DWORD kWakeMaskBeforeTouch = 255;
  static constexpr DWORD kWakeMaskWithTouch = kWakeMaskBeforeTouch | 0x0800 | 0x1000;
  DWORD wakeMask() const { return wakeMask_; }
  std::uint32_t tickCount() override { return GetTickCount(); }
  TimerService& timerService() override { return *this; }
  void formDestroyed(Form& form) override;
  bool executeOpenDialog(OpenDialog& dialog) override;
  bool formVisible(const Form& form) const override;
  // Showing brings the window to the front, as a user who asked for it expects.
  void setFormVisible(Form& form, bool visible) override;
  std::uintptr_t formHandle(const Form& form) const override;
  void formHandlesMessage(Form& form, unsigned message) override;
  // The size the notification area draws its icons at (LoadIconMetric, LIM_SMALL). Each call
  // loads it anew.
  std::uintptr_t smallIconHandle() override;

protected:
  int showMessageBox(const Text& text, const Text& caption, unsigned flags) override;

private:
  friend class MainWindow;

  void timerStarted(Timer& timer) override;
  void timerStopped(Timer& timer) override;
  bool tickPending(const Timer& timer) const override;
  // WM_TIMER from whichever loop retrieved it: false when the ID is none of the widgets' timers.
  bool timerMessage(UINT_PTR id);
  // The main window of this form, if it has one.
  MainWindow* windowOf(const Form& form) const;
  void armTimer(UINT_PTR id, std::int64_t delayMs);
  // One retrieved message through the keyboard interface (Tab, Shift+Tab) and on to its window.
  void handleMessage(MSG& msg);
  // onShown, then the controls' last part; once per window.
  void finishWindow();

  struct RunningTimer {
    Timer* timer;
    TimerSchedule schedule;
  };

  std::unique_ptr<MainWindow> window_;
  // By SetTimer ID, which is the widget timer's own ID.
  std::map<UINT_PTR, RunningTimer> timers_;
  DWORD wakeMask_ = kWakeMaskWithTouch;
  // The last two icons smallIconHandle loaded for the notification area, the later one last.
  HICON trayIcons_[2] = {nullptr, nullptr};
};

}  // namespace cz::ui::win32
