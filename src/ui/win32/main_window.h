// The form's top-level window. Its procedure is a router: each message it handles goes to one
// OnXxx member; everything a handler of the program runs goes through Application::dispatch.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui/form.h"
#include "ui/win32/dpi_scale.h"
#include "ui/win32/font_cache.h"
#include "ui/win32/native_controls.h"

namespace cz::ui::win32 {

class Win32Application;

// The class name of every main window this backend makes; drivers may find the window by it.
inline constexpr wchar_t kMainWindowClass[] = L"CzMainWindow";
// Posted to the main window to wake a main loop that sleeps in GetMessage, so that it sees a
// termination requested from inside a sent message (a close sent by another program).
inline constexpr UINT kWakeMessage = WM_APP + 1;

class MainWindow {
public:
  MainWindow(Win32Application& app, Form& form);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // Makes the window (hidden), its menu bar and a native control for every widget. What some
  // controls make beside their window waits for finishCreation.
  void create();
  // Once the window is on screen: makes what the controls left for then (the browser control),
  // and gives their widgets their peers. Only the first call does anything.
  void finishCreation();
  bool creationFinished() const { return creationFinished_; }
  // Runs the form's destroy handler while the window still exists, then destroys it.
  void destroy();
  // The widgets are gone: the window is destroyed without reaching them.
  void abandon();

  HWND hwnd() const { return hwnd_; }
  Form& form() const { return form_; }
  DpiScale scale() const { return scale_; }
  NativeControl* controlFor(const Control& control) const;
  // Tab stops in the layout's tab order.
  std::vector<HWND> tabStops() const;
  // Tab, Shift+Tab and the arrow keys of controls that take no arrows move the focus through the
  // tab stops in the layout's tab order (the dialog manager would follow the z-order instead).
  // True when the key was used.
  bool handleNavigationKey(const MSG& msg);

  // Offers a key message for the web browser control to it first, before the window's own
  // keyboard handling; true when the control used it.
  bool translateBrowserKey(MSG& msg);
  // Lets a message the form handles reach the window from the shell, also when the program runs
  // elevated and the shell does not (user interface privilege isolation).
  void allowMessage(UINT message);

private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  LRESULT route(UINT message, WPARAM wParam, LPARAM lParam);

  LRESULT OnCommand(WORD id, WORD code, HWND control);
  LRESULT OnNotify(const NMHDR& header);
  LRESULT OnCtlColorStatic(HDC dc, HWND control);
  LRESULT OnTimer(UINT_PTR id);
  LRESULT OnTaskbarCreated();
  LRESULT OnClose();
  LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetDpiScaledSize(int dpi, SIZE& size);
  LRESULT OnDpiChanged(int dpi, const RECT& suggested);
  LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetFocus();
  LRESULT OnDestroy();

  static void registerClass(HINSTANCE instance);
  HMENU buildMenuBar() const;
  void createControls();
  void fitClientArea();
  void setIcons();
  // The area the control may cover: its parent widget's, or the whole client area.
  RECT containerOf(const Control& control) const;
  // Every control in its place at the window's scale, with the fonts made for it.
  void layOutControls(FontCache& fonts);
  NativeControl* controlFor(HWND hwnd) const;
  bool moveFocus(bool backward);
  LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd_, message, wParam, lParam); }

  Win32Application& app_;
  Form& form_;
  DpiScale scale_;
  std::unique_ptr<FontCache> fonts_;
  HWND hwnd_ = nullptr;
  // The caption's small and big icons setIcons loaded, this window's to destroy.
  HICON captionIcons_[2] = {nullptr, nullptr};
  std::vector<std::unique_ptr<NativeControl>> controls_;  // in z-order, top first
  std::vector<NativeControl*> tabStops_;                  // in tab order
  std::map<HWND, NativeControl*> byHandle_;
  UINT taskbarCreated_ = 0;
  HWND lastFocus_ = nullptr;
  bool creationFinished_ = false;
  bool abandoned_ = false;
  bool destroying_ = false;
};

}  // namespace cz::ui::win32
