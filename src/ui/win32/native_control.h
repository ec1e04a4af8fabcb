// The native control behind each widget: it mirrors the widget's state into a Windows control and
// turns the control's notifications into the widget's native*/user* calls, always inside
// Application::dispatch. The main window routes WM_COMMAND, WM_NOTIFY and WM_CTLCOLORSTATIC here.
// The concrete controls, and the factory that picks one for a widget, are in native_controls.h.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "ui/application.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/win32/dpi_scale.h"

namespace cz::ui::win32 {

class FontCache;

class NativeControl : public ControlPeer {
public:
  explicit NativeControl(Control& control) : control_(control) {}
  NativeControl(const NativeControl&) = delete;
  NativeControl& operator=(const NativeControl&) = delete;
  // The Windows control goes with its parent window; nothing to destroy here.
  ~NativeControl() override = default;

  Control& control() const { return control_; }
  HWND hwnd() const { return hwnd_; }
  bool isTabStop() const;

  // Makes the Windows control as a child of parent at rect (device pixels, parent's client area)
  // and mirrors the widget's whole state into it. container is the area of the widget's parent
  // widget (a group box, or the whole client area), which is all the widget may cover. Throws when
  // the system refuses.
  void create(HWND parent, const RECT& rect, const RECT& container, FontCache& fonts, DpiScale scale);
  // The window's DPI changed: the control takes its place at the new scale (rect and container as
  // for create) and its font from fonts, and sizes itself as it did when it was made. Its text,
  // state and focus stay as they are.
  void rescale(const RECT& rect, const RECT& container, FontCache& fonts, DpiScale scale);

  void changed(What what) final;

  virtual void onCommand(WORD /*code*/) {}
  virtual LRESULT onNotify(const NMHDR& /*header*/) { return 0; }
  // WM_CTLCOLORSTATIC for this control: a brush, or nullptr for the system's default colours.
  virtual HBRUSH onCtlColorStatic(HDC /*dc*/) { return nullptr; }

  // The widget is gone (or about to be): no notification may reach it any more.
  void abandon() { abandoned_ = true; }
  bool abandoned() const { return abandoned_; }
  // The windows are about to go: the control lets go of whatever it holds beside them.
  virtual void release() {}
  // A key message on its way to a window, offered before the main window's keyboard handling;
  // true when the control used it.
  virtual bool translateKey(MSG& /*msg*/) { return false; }

  // Once the window is on screen and the program's OLE is running: the names a screen reader says
  // go to the system's annotation service where it takes them (see accessible_name.h).
  void finishNaming();

  // Whether part of the control is made only once the main window is on screen, by
  // finishCreation. Until then its window stands in its place and the widget has no peer, so it
  // behaves as a widget without a native control (a browser keeps the URL it was asked for).
  virtual bool finishesAfterShow() const { return false; }
  virtual void finishCreation() {}

protected:
  virtual const wchar_t* windowClass() const = 0;
  virtual DWORD style() const = 0;
  virtual DWORD exStyle() const { return 0; }
  // The text and the place the control's window is made with: by default the widget's caption and
  // its place in the layout (layoutRect()).
  virtual std::wstring initialText() const { return toWide(control_.caption()); }
  virtual RECT creationRect() const { return layoutRect_; }
  // After the control exists: limits, items, subclassing, sizes.
  virtual void afterCreate() {}
  // After the control took a new place and font: what depends on them (sizes, margins).
  virtual void afterRescale() {}
  // The windows a screen reader names after the widget's accessible name: the control's own, and
  // the part that takes the focus where that is another window (a combo box's edit part).
  virtual std::vector<HWND> namedWindows() const { return {hwnd_}; }
  // Writes one part of the widget's state into the control.
  virtual void mirror(What what);

  Application& app() const { return control_.form().app(); }
  HFONT font() const { return font_; }
  const RECT& container() const { return container_; }
  const RECT& layoutRect() const { return layoutRect_; }
  DpiScale scale() const { return scale_; }

  // Writes the control's text; the change notification this causes is the peer's own echo and is
  // ignored (see writing()).
  void writeText(const Text& text);
  bool writing() const { return writing_; }
  Text readText() const;
  // The control's text, however it came there, becomes the widget's (an edit or a combo box, W):
  // its nativeTextChanged runs when the two differ. The peer's own writes are not reported.
  template <typename W>
  void reportNativeText() {
    if (writing_ || abandoned_) return;
    const Text text = readText();
    auto& widget = static_cast<W&>(control_);
    if (text == widget.text()) return;
    app().dispatch([&] { widget.nativeTextChanged(text); });
  }

  // Runs f with the writing flag set, so notifications caused by a write from code are ignored.
  template <typename F>
  void whileWriting(F&& f) {
    const bool was = writing_;
    writing_ = true;
    f();
    writing_ = was;
  }

private:
  static constexpr UINT_PTR kDropSubclassId = 2;
  static LRESULT CALLBACK dropSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self) noexcept;
  LRESULT onDropFiles(HDROP drop) noexcept;

  Control& control_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  RECT layoutRect_{};
  RECT container_{};
  DpiScale scale_;
  bool writing_ = false;
  bool abandoned_ = false;
};

// The text a window shows.
std::wstring windowText(HWND hwnd);

}  // namespace cz::ui::win32
