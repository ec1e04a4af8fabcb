// The web browser widget's native control: an area window in the layout, and in it the system's
// web browser control, hosted by WebBrowserHost. Where the control cannot be made or set up (the
// thread is no single-threaded apartment, no browser in the system, a refused step), the area stays
// an empty pane and nothing is reported: navigating does nothing, and there is no document.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/win32/native_control.h"

namespace cz::ui::win32 {

class WebBrowserHost;

// The class name of the area window the control sits in.
inline constexpr wchar_t kWebBrowserAreaClass[] = L"CzWebBrowserArea";

class WebBrowserControl final : public NativeControl, public WebBrowserPeer {
public:
  explicit WebBrowserControl(Control& control);
  ~WebBrowserControl() override;

  // The browser control was made and is in place in the area.
  bool hostsBrowser() const { return host_ != nullptr; }
  // The status codes of the NavigateError events seen so far (HTTP statuses or HRESULTs).
  const std::vector<long>& navigateErrors() const { return navigateErrors_; }
  // How many key messages were offered to the control.
  int keysOffered() const { return keysOffered_; }

  // Key messages for the control's own windows go to its TranslateAccelerator first.
  bool translateKey(MSG& msg) override;
  // Closes the control and lets go of it (see WebBrowserHost's teardown).
  void release() override;

  Outcome navigate(const Text& url) override;
  bool hasDocument() override;
  Outcome setBodyScroll(const Text& value) override;

  // The browser control is made once the window is on screen: loading it and its libraries is
  // most of what the window would otherwise wait for, and the area shows the blank page a browser
  // shows before anything has loaded either way.
  bool finishesAfterShow() const override { return true; }
  void finishCreation() override;

protected:
  const wchar_t* windowClass() const override;
  // A stop in the window's tab order (the focus coming to the area goes on into the page).
  DWORD style() const override { return WS_CLIPCHILDREN | WS_TABSTOP; }
  void afterCreate() override;
  // The page's zoom follows the window's DPI.
  void afterRescale() override;

private:
  static LRESULT CALLBACK areaProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  void documentComplete();
  // The ratio of the window's DPI to the system's, in percent.
  int zoomPercent() const;
  void navigateError(long status);

  std::unique_ptr<WebBrowserHost> host_;
  std::vector<long> navigateErrors_;
  int keysOffered_ = 0;
  bool offeringKey_ = false;
  bool tabOutAsked_ = false;
};

}  // namespace cz::ui::win32
