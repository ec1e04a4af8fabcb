// The system's web browser control (CLSID_WebBrowser, IWebBrowser2) in place in one area window,
// hosted by a small OLE container of our own: its site, its frame and its event sink (each an
// object of its own), from set-up to teardown.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <oleidl.h>

#include <memory>
#include <string>

#include "ui/control.h"
#include "ui/win32/browser_event_sink.h"
#include "ui/win32/com_helpers.h"

namespace cz::ui::win32 {

class Frame;
class Site;

class WebBrowserHost {
public:
  // Null when the thread is no single-threaded apartment, or the control cannot be made, or any
  // step of its set-up fails.
  static std::unique_ptr<WebBrowserHost> create(HWND area, SiteEvents events);

  WebBrowserHost(const WebBrowserHost&) = delete;
  WebBrowserHost& operator=(const WebBrowserHost&) = delete;
  // The teardown: unadvised, deactivated, closed, its client site taken away, and the site and
  // frame left without a window.
  ~WebBrowserHost();

  void fitToArea();
  // The focus came to the area: it goes on into the control's page.
  void takeFocus();
  WebBrowserPeer::Outcome navigate(const std::wstring& url);

  IDispatch* automation() const { return browser_.get(); }
  IOleInPlaceActiveObject* activeObject() const { return activeObject_.get(); }

private:
  WebBrowserHost(HWND area, ComRef<IOleObject> object, SiteEvents events);

  IOleClientSite* site() const;
  bool setUp();

  HWND area_;
  ComRef<IOleObject> object_;
  Frame* frame_;      // no reference of the host's: the site holds it
  Site* site_;        // one reference, the host's
  EventSink* sink_;   // one reference, the host's
  ComRef<IWebBrowser2> browser_;
  ComRef<IConnectionPoint> connection_;
  ComRef<IOleInPlaceObject> inPlace_;
  ComRef<IOleInPlaceActiveObject> activeObject_;
  DWORD cookie_ = 0;
  bool siteSet_ = false;
  bool active_ = false;
};

}  // namespace cz::ui::win32
