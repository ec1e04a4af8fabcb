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
  // zoomPercent is the page's optical zoom (see setOpticalZoom).
  static std::unique_ptr<WebBrowserHost> create(HWND area, SiteEvents events, int zoomPercent);

  WebBrowserHost(const WebBrowserHost&) = delete;
  WebBrowserHost& operator=(const WebBrowserHost&) = delete;
  // The teardown: unadvised, deactivated, closed, its client site taken away, and the site and
  // frame left without a window.
  ~WebBrowserHost();

  void fitToArea();
  // The focus came to the area: it goes on into the control's page.
  void takeFocus();
  WebBrowserPeer::Outcome navigate(const std::wstring& url);
  // The page is drawn at the system's DPI (DOCHOSTUIFLAG_DPI_AWARE); on a monitor of another DPI it
  // is zoomed by the ratio of the two, in percent (OLECMDID_OPTICAL_ZOOM). Each new top document
  // starts unzoomed and gets the zoom once it completes; a new zoom is given to the page at once.
  void setOpticalZoom(int percent);

  IDispatch* automation() const { return browser_.get(); }
  IOleInPlaceActiveObject* activeObject() const { return activeObject_.get(); }

private:
  WebBrowserHost(HWND area, ComRef<IOleObject> object, SiteEvents events, int zoomPercent);

  IOleClientSite* site() const;
  bool setUp();
  // The events as the sink passes them on: the page's zoom after each top document, then the
  // control's own handler.
  SiteEvents zoomingEachTopDocument(SiteEvents events);
  bool isTheControl(IDispatch* origin) const;
  void applyZoom();

  HWND area_;
  ComRef<IOleObject> object_;
  Frame* frame_;      // no reference of the host's: the site holds it
  Site* site_;        // one reference, the host's
  EventSink* sink_;   // one reference, the host's
  ComRef<IWebBrowser2> browser_;
  ComRef<IConnectionPoint> connection_;
  ComRef<IOleInPlaceObject> inPlace_;
  ComRef<IOleInPlaceActiveObject> activeObject_;
  int zoomPercent_;
  DWORD cookie_ = 0;
  bool siteSet_ = false;
  bool active_ = false;
};

}  // namespace cz::ui::win32
