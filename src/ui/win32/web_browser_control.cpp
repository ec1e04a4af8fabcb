#include "ui/win32/web_browser_control.h"

#include "base/text.h"
#include "ui/application.h"
#include "ui/win32/browser_automation.h"
#include "ui/win32/web_browser_host.h"

namespace cz::ui::win32 {

WebBrowserControl::WebBrowserControl(Control& control) : NativeControl(control) {}

WebBrowserControl::~WebBrowserControl() {
  // The area window normally ended the host as it went; a window still standing forgets this object.
  host_.reset();
  if (hwnd() && IsWindow(hwnd())) SetWindowLongPtrW(hwnd(), GWLP_USERDATA, 0);
}

const wchar_t* WebBrowserControl::windowClass() const {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &WebBrowserControl::areaProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    // The blank page a browser shows before anything has loaded.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kWebBrowserAreaClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  (void)registered;
  return kWebBrowserAreaClass;
}

void WebBrowserControl::afterCreate() {
  SetWindowLongPtrW(hwnd(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void WebBrowserControl::finishCreation() {
  if (host_ || abandoned()) return;
  try {
    SiteEvents events;
    events.documentComplete = [this](IDispatch*) { documentComplete(); };
    events.navigateError = [this](long status) { navigateError(status); };
    // Only while a key is being offered: the loop then moves the focus on (see translateKey).
    events.tabOut = [this] {
      if (offeringKey_) tabOutAsked_ = true;
      return offeringKey_;
    };
    host_ = WebBrowserHost::create(hwnd(), std::move(events), zoomPercent());
  } catch (...) {
    // Without the control the area stays empty; that is all.
    host_.reset();
  }
}

LRESULT CALLBACK WebBrowserControl::areaProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  auto* self = reinterpret_cast<WebBrowserControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) {
    try {
      switch (message) {
        case WM_SIZE:
          if (self->host_) self->host_->fitToArea();
          break;
        case WM_SETFOCUS:
          if (self->host_) self->host_->takeFocus();
          break;
        case WM_DESTROY:
          // The control's own windows, children of the area, still exist: it is torn down now,
          // before the system destroys them under it.
          self->host_.reset();
          break;
        case WM_NCDESTROY:
          SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
          break;
        default:
          break;
      }
    } catch (...) {
      // Nothing crosses the window procedure.
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void WebBrowserControl::afterRescale() {
  if (host_) host_->setOpticalZoom(zoomPercent());
}

int WebBrowserControl::zoomPercent() const { return MulDiv(100, scale().dpi, DpiScale::system().dpi); }

void WebBrowserControl::documentComplete() {
  if (abandoned()) return;
  auto& browser = static_cast<WebBrowser&>(control());
  app().dispatch([&browser] { browser.nativeDocumentComplete(); });
}

void WebBrowserControl::navigateError(long status) {
  if (!abandoned()) navigateErrors_.push_back(status);
}

WebBrowserPeer::Outcome WebBrowserControl::navigate(const Text& url) {
  if (!host_) return {};
  return host_->navigate(toWide(url));
}

bool WebBrowserControl::translateKey(MSG& msg) {
  if (!host_ || abandoned() || !(msg.hwnd == hwnd() || IsChild(hwnd(), msg.hwnd))) return false;
  ++keysOffered_;
  IOleInPlaceActiveObject* active = host_->activeObject();
  if (!active) return false;
  offeringKey_ = true;
  tabOutAsked_ = false;
  const HRESULT hr = active->TranslateAccelerator(&msg);
  offeringKey_ = false;
  // A Tab the control hands back, or does not take, leaves the page: the key goes on to the
  // window's keyboard handling as a key for the area, which the window's tab order knows, instead
  // of to the page's window, which would keep it.
  const bool tab = msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 &&
                   GetKeyState(VK_MENU) >= 0;
  if (tab && (tabOutAsked_ || hr != S_OK)) {
    const HWND focus = GetFocus();
    if (focus == hwnd() || IsChild(hwnd(), focus)) msg.hwnd = hwnd();
    return false;
  }
  return hr == S_OK;
}

// Before the windows go, so that the control closes with its own windows still standing; the
// area's WM_DESTROY does the same for a window destroyed some other way.
void WebBrowserControl::release() { host_.reset(); }

bool WebBrowserControl::hasDocument() { return host_ && browserHasDocument(host_->automation()); }

WebBrowserPeer::Outcome WebBrowserControl::setBodyScroll(const Text& value) {
  if (!host_) return {Failure::NoDocument, {}};
  return setBrowserBodyScroll(host_->automation(), toWide(value));
}

}  // namespace cz::ui::win32

