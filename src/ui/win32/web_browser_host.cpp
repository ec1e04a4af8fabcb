#include "ui/win32/web_browser_host.h"

#include <ocidl.h>
#include <ole2.h>

#include <utility>

#include "ui/win32/browser_frame.h"
#include "ui/win32/browser_site.h"

namespace cz::ui::win32 {

namespace {

// Whether the calling thread may hold the control: only a single-threaded apartment gets its
// events on this thread, between the window's own messages. In the multithreaded apartment (a
// DLL of someone else's may have put the thread there) it would be made behind proxies, its
// window on another thread.
bool inSingleThreadedApartment() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return false;
  return type == APTTYPE_STA || type == APTTYPE_MAINSTA;
}

}  // namespace

std::unique_ptr<WebBrowserHost> WebBrowserHost::create(HWND area, SiteEvents events, int zoomPercent) {
  if (!inSingleThreadedApartment()) return nullptr;
  ComRef<IOleObject> object;
  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, object.put())))
    return nullptr;
  std::unique_ptr<WebBrowserHost> host(new WebBrowserHost(area, std::move(object), std::move(events), zoomPercent));
  if (!host->setUp()) return nullptr;  // the destructor undoes the steps that were taken
  return host;
}

WebBrowserHost::WebBrowserHost(HWND area, ComRef<IOleObject> object, SiteEvents events, int zoomPercent)
    : area_(area),
      object_(std::move(object)),
      frame_(new Frame(GetAncestor(area, GA_ROOT))),
      site_(new Site(area, *frame_, events.tabOut)),
      sink_(new EventSink(zoomingEachTopDocument(std::move(events)))),
      zoomPercent_(zoomPercent) {
  frame_->Release();  // the site holds the frame
}

SiteEvents WebBrowserHost::zoomingEachTopDocument(SiteEvents events) {
  events.documentComplete = [this, handler = std::move(events.documentComplete)](IDispatch* origin) {
    // Before the handler, which may end the window and this host with it.
    if (isTheControl(origin)) applyZoom();
    if (handler) handler(origin);
  };
  return events;
}

// The top document's DocumentComplete names the control itself; a frame's names the frame.
bool WebBrowserHost::isTheControl(IDispatch* origin) const {
  if (!origin || !object_) return false;
  ComRef<IUnknown> originIdentity, controlIdentity;
  origin->QueryInterface(IID_IUnknown, originIdentity.put());
  object_->QueryInterface(IID_IUnknown, controlIdentity.put());
  return originIdentity && originIdentity.get() == controlIdentity.get();
}

void WebBrowserHost::setOpticalZoom(int percent) {
  zoomPercent_ = percent;
  applyZoom();
}

// A control without a document, or one that cannot zoom, shows its page as it is.
void WebBrowserHost::applyZoom() {
  if (!browser_) return;
  VARIANT zoom;
  VariantInit(&zoom);
  zoom.vt = VT_I4;
  zoom.lVal = zoomPercent_;
  browser_->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &zoom, nullptr);
}

IOleClientSite* WebBrowserHost::site() const { return static_cast<IOleClientSite*>(site_); }

bool WebBrowserHost::setUp() {
  if (FAILED(object_->SetClientSite(site()))) return false;
  siteSet_ = true;
  if (FAILED(object_->QueryInterface(IID_IWebBrowser2, browser_.put()))) return false;
  // No script-error boxes over the window, and a file dropped on the banner is the window's
  // business, not a page to open. A control that refuses either still shows its page.
  browser_->put_Silent(VARIANT_TRUE);
  browser_->put_RegisterAsDropTarget(VARIANT_FALSE);
  ComRef<IConnectionPointContainer> points;
  if (FAILED(object_->QueryInterface(IID_IConnectionPointContainer, points.put()))) return false;
  ComRef<IConnectionPoint> point;
  if (FAILED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, reinterpret_cast<IConnectionPoint**>(point.put()))))
    return false;
  if (FAILED(point->Advise(static_cast<IDispatch*>(sink_), &cookie_))) return false;
  connection_ = std::move(point);
  RECT rect;
  GetClientRect(area_, &rect);
  if (FAILED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site(), 0, area_, &rect))) return false;
  active_ = true;
  if (FAILED(object_->QueryInterface(IID_IOleInPlaceObject, inPlace_.put()))) return false;
  // Without it the control just takes no keys ahead of the window.
  object_->QueryInterface(IID_IOleInPlaceActiveObject, activeObject_.put());
  fitToArea();
  return true;
}

WebBrowserHost::~WebBrowserHost() {
  sink_->detach();
  if (connection_) {
    connection_->Unadvise(cookie_);
    connection_.reset();
  }
  if (active_) {
    RECT rect;
    GetClientRect(area_, &rect);
    object_->DoVerb(OLEIVERB_HIDE, nullptr, site(), 0, area_, &rect);
    if (inPlace_) inPlace_->InPlaceDeactivate();
  }
  activeObject_.reset();
  inPlace_.reset();
  browser_.reset();
  object_->Close(OLECLOSE_NOSAVE);
  if (siteSet_) object_->SetClientSite(nullptr);
  // A control that still holds the site gets no window from it any more.
  site_->detach();
  object_.reset();
  site_->Release();
  sink_->Release();
}

void WebBrowserHost::fitToArea() {
  if (!inPlace_) return;
  RECT rect;
  GetClientRect(area_, &rect);
  inPlace_->SetObjectRects(&rect, &rect);
}

void WebBrowserHost::takeFocus() {
  RECT rect;
  GetClientRect(area_, &rect);
  object_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site(), 0, area_, &rect);
}

WebBrowserPeer::Outcome WebBrowserHost::navigate(const std::wstring& url) {
  const Bstr address(url);
  VARIANT flags, frame, postData, headers;
  for (VARIANT* v : {&flags, &frame, &postData, &headers}) VariantInit(v);
  const HRESULT hr = browser_->Navigate(address.get(), &flags, &frame, &postData, &headers);
  if (FAILED(hr)) return {WebBrowserPeer::Failure::NavigationRefused, describe(hr)};
  return {};
}

}  // namespace cz::ui::win32
