#include "ui/win32/web_browser_host.h"

#include <exdisp.h>
#include <exdispid.h>
#include <idispids.h>
#include <mshtmdid.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>
#include <oleidl.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "ui/application.h"

namespace cz::ui::win32 {

namespace {

// Dispatch id of IWebBrowser2's Document property.
constexpr DISPID kDocumentDispId = 203;

std::atomic<long> liveSites{0};

// One counted reference to a COM interface.
template <typename T>
class ComRef {
public:
  ComRef() = default;
  // Takes over a reference the caller holds.
  explicit ComRef(T* p) : p_(p) {}
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void** put() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }

private:
  T* p_ = nullptr;
};

// A BSTR owned here.
class Bstr {
public:
  explicit Bstr(const std::wstring& text) : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }
  BSTR get() const { return b_; }

private:
  BSTR b_;
};

// The system's words for a failure code, with the code: "Member not found (0x80020003)".
Text describe(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring words(buffer ? buffer : L"", length);
  if (buffer) LocalFree(buffer);
  while (!words.empty() && std::wstring_view(L"\r\n .").find(words.back()) != std::wstring_view::npos) words.pop_back();
  return words.empty() ? Text(code) : fromWide(words) + " (" + code + ")";
}

// The failure of an Invoke: an exception the object raised speaks for itself.
Text describeInvoke(HRESULT hr, EXCEPINFO& exception) {
  if (hr == DISP_E_EXCEPTION && exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
  Text text;
  if (hr == DISP_E_EXCEPTION) {
    if (exception.bstrDescription && *exception.bstrDescription)
      text = fromWide(exception.bstrDescription);
    else
      text = describe(exception.scode ? exception.scode : hr);
  } else {
    text = describe(hr);
  }
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return text;
}

struct Step {
  bool ok = false;
  Text detail;
};

Step idOf(IDispatch* object, const wchar_t* name, DISPID& id) {
  auto* names = const_cast<LPOLESTR>(name);
  const HRESULT hr = object->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return {false, describe(hr)};
  return {true, {}};
}

// Reads a property that should hold an object; ok is false when it cannot be read, and result is
// left empty when the property holds something other than an object.
Step readObject(IDispatch* object, DISPID id, ComRef<IDispatch>& result) {
  result.reset();
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  EXCEPINFO exception{};
  const HRESULT hr =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, &exception, nullptr);
  if (FAILED(hr)) return {false, describeInvoke(hr, exception)};
  if (value.vt == VT_DISPATCH && value.pdispVal) {
    result = ComRef<IDispatch>(value.pdispVal);  // the variant's reference
  } else {
    VariantClear(&value);
  }
  return {true, {}};
}

Step writeText(IDispatch* object, DISPID id, const std::wstring& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  EXCEPINFO exception{};
  UINT badArgument = 0;
  const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                                    &exception, &badArgument);
  VariantClear(&value);
  if (FAILED(hr)) return {false, describeInvoke(hr, exception)};
  return {true, {}};
}

// The reference count of one of the container's objects, which goes at its last Release.
class RefCount {
public:
  ULONG add() { return static_cast<ULONG>(++refs_); }
  template <typename Object>
  ULONG release(Object* object) {
    const long left = --refs_;
    if (left == 0) delete object;
    return static_cast<ULONG>(left);
  }

private:
  std::atomic<long> refs_{1};
};

// An IDispatch that the control calls by dispatch id only: no type information, no names.
class DispatchByIdOnly : public IDispatch {
public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
};

// The frame window around the container: an object of its own, whose window is the main window.
// Once detached it has no window any more.
class Frame final : public IOleInPlaceFrame {
public:
  explicit Frame(HWND mainWindow) : mainWindow_(mainWindow) {}
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  void detach() { mainWindow_ = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IOleWindow && iid != IID_IOleInPlaceUIWindow && iid != IID_IOleInPlaceFrame)
      return E_NOINTERFACE;
    *out = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.add(); }
  ULONG STDMETHODCALLTYPE Release() override { return refs_.release(this); }

  // IOleWindow
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = mainWindow_;
    return mainWindow_ ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceUIWindow: no room for the control's tool bars.
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }

  // IOleInPlaceFrame: the window's own menu bar stays as it is.
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
  friend class RefCount;
  ~Frame() = default;

  RefCount refs_;
  HWND mainWindow_;
};

struct SiteEvents {
  std::function<void()> documentComplete;
  std::function<void(long status)> navigateError;
  // The control hands back a Tab at the end of its page; true when the focus will move on.
  std::function<bool()> tabOut;
};

// The sink of the control's DWebBrowserEvents2: an object of its own, so that the events and the
// site's ambient properties never meet in one Invoke. Once detached it passes no event on.
class EventSink final : public DispatchByIdOnly {
public:
  explicit EventSink(SiteEvents events) : events_(std::move(events)) {}
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  void detach() { detached_ = true; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != DIID_DWebBrowserEvents2) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.add(); }
  ULONG STDMETHODCALLTYPE Release() override { return refs_.release(this); }

  // Only Invoke is called, with the events as methods.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (!(flags & DISPATCH_METHOD) || (id != DISPID_DOCUMENTCOMPLETE && id != DISPID_NAVIGATEERROR))
      return DISP_E_MEMBERNOTFOUND;
    // The handler may end the window and with it the host's reference.
    AddRef();
    try {
      if (!detached_) {
        if (id == DISPID_DOCUMENTCOMPLETE && events_.documentComplete) events_.documentComplete();
        if (id == DISPID_NAVIGATEERROR && events_.navigateError) events_.navigateError(navigateErrorStatus(params));
      }
    } catch (...) {
      // Nothing may cross into the control; the handlers' own errors were reported by the dispatcher.
    }
    Release();
    return S_OK;
  }

private:
  friend class RefCount;
  ~EventSink() = default;

  // NavigateError(pDisp, URL, Frame, StatusCode, Cancel): the arguments arrive last first.
  static long navigateErrorStatus(const DISPPARAMS* params) {
    if (!params || params->cArgs < 5) return 0;
    VARIANT status;
    VariantInit(&status);
    long code = 0;
    if (SUCCEEDED(VariantChangeType(&status, &params->rgvarg[1], 0, VT_I4))) code = status.lVal;
    VariantClear(&status);
    return code;
  }

  RefCount refs_;
  SiteEvents events_;
  bool detached_ = false;
};

// What the banner lets a page from the network download and run: its images, but no ActiveX
// controls (neither run nor fetched) and no Java, and no dialogs of the download's own.
constexpr long kBannerDownloadControl =
    DLCTL_DLIMAGES | DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS | DLCTL_NO_JAVA | DLCTL_SILENT;

// The control's client site, in-place site and control site, its source of ambient properties and
// its document host. The control may hold it longer than the host; once detached it has no window,
// so whatever the control still asks of it gets a refusal rather than a destroyed window.
class Site final : public IOleClientSite,
                   public IOleInPlaceSite,
                   public IOleControlSite,
                   public IDocHostUIHandler,
                   public DispatchByIdOnly {
public:
  Site(HWND area, Frame& frame, std::function<bool()> tabOut)
      : area_(area), frame_(frame), tabOut_(std::move(tabOut)) {
    frame_.AddRef();
    ++liveSites;
  }
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  void detach() {
    area_ = nullptr;
    tabOut_ = nullptr;
    frame_.detach();
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleControlSite)
      *out = static_cast<IOleControlSite*>(this);
    else if (iid == IID_IDocHostUIHandler)
      *out = static_cast<IDocHostUIHandler*>(this);
    else if (iid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.add(); }
  ULONG STDMETHODCALLTYPE Release() override { return refs_.release(this); }

  // IOleClientSite: nothing is saved, and there is no container document.
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow: the control lives in the area.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = area_;
    return area_ ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite: the control may be active in place, always filling the area.
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return area_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                             LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    if (frame) *frame = nullptr;
    if (document) *document = nullptr;
    if (!frame || !document || !position || !clip || !info) return E_POINTER;
    if (!area_) return E_UNEXPECTED;
    *frame = &frame_;
    frame_.AddRef();
    GetClientRect(area_, position);
    *clip = *position;
    info->fMDIApp = FALSE;
    info->hwndFrame = GetAncestor(area_, GA_ROOT);
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleControlSite: a Tab the control hands back (it has no further link in that direction)
  // moves the focus on through the window's controls.
  HRESULT STDMETHODCALLTYPE OnControlInfoChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** control) override {
    if (control) *control = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* msg, DWORD) override {
    if (!msg || msg->message != WM_KEYDOWN || msg->wParam != VK_TAB || !tabOut_) return S_FALSE;
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return S_FALSE;
    return tabOut_() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE OnFocus(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ShowPropertyFrame() override { return E_NOTIMPL; }

  // IDocHostUIHandler: the page is drawn at the screen's DPI, flat and without scroll bars; the
  // browser's own menus, keys and drop handling stay as they are.
  HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override {
    if (!info) return E_POINTER;
    if (info->cbSize < sizeof(DOCHOSTUIINFO)) return E_INVALIDARG;
    info->dwFlags = DOCHOSTUIFLAG_DPI_AWARE | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                   IOleInPlaceUIWindow*) override {
    return S_OK;  // there is no tool bar or menu of the browser's to show
  }
  HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (key) *key = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** target) override {
    if (target) *target = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** external) override {
    if (external) *external = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }

  // IDispatch: the ambient properties the control reads from its site. Those answered here are the
  // run mode, silence and what a page may download; every other one is not the site's to answer.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    VARIANT value;
    VariantInit(&value);
    switch (id) {
      case DISPID_AMBIENT_DLCONTROL:
        value.vt = VT_I4;
        value.lVal = kBannerDownloadControl;
        break;
      case DISPID_AMBIENT_USERMODE:
      case DISPID_AMBIENT_SILENT:
        value.vt = VT_BOOL;
        value.boolVal = VARIANT_TRUE;
        break;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
    if (!result) return E_POINTER;
    *result = value;
    return S_OK;
  }

private:
  friend class RefCount;
  ~Site() {
    frame_.Release();
    --liveSites;
  }

  RefCount refs_;
  HWND area_;
  Frame& frame_;  // one reference, the site's
  std::function<bool()> tabOut_;
};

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

// The browser control in place in one area window, from set-up to teardown.
class WebBrowserHost {
public:
  // Null when the thread is no single-threaded apartment, or the control cannot be made, or any
  // step of its set-up fails.
  static std::unique_ptr<WebBrowserHost> create(HWND area, SiteEvents events) {
    if (!inSingleThreadedApartment()) return nullptr;
    ComRef<IOleObject> object;
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, object.put())))
      return nullptr;
    std::unique_ptr<WebBrowserHost> host(new WebBrowserHost(area, std::move(object), std::move(events)));
    if (!host->setUp()) return nullptr;  // the destructor undoes the steps that were taken
    return host;
  }

  WebBrowserHost(const WebBrowserHost&) = delete;
  WebBrowserHost& operator=(const WebBrowserHost&) = delete;

  ~WebBrowserHost() {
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

  void fitToArea() {
    if (!inPlace_) return;
    RECT rect;
    GetClientRect(area_, &rect);
    inPlace_->SetObjectRects(&rect, &rect);
  }

  // The focus came to the area: it goes on into the control's page.
  void takeFocus() {
    RECT rect;
    GetClientRect(area_, &rect);
    object_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site(), 0, area_, &rect);
  }

  WebBrowserPeer::Outcome navigate(const std::wstring& url) {
    const Bstr address(url);
    VARIANT flags, frame, postData, headers;
    for (VARIANT* v : {&flags, &frame, &postData, &headers}) VariantInit(v);
    const HRESULT hr = browser_->Navigate(address.get(), &flags, &frame, &postData, &headers);
    if (FAILED(hr)) return {WebBrowserPeer::Failure::NavigationRefused, describe(hr)};
    return {};
  }

  IDispatch* automation() const { return browser_.get(); }
  IOleInPlaceActiveObject* activeObject() const { return activeObject_.get(); }

private:
  WebBrowserHost(HWND area, ComRef<IOleObject> object, SiteEvents events)
      : area_(area),
        object_(std::move(object)),
        frame_(new Frame(GetAncestor(area, GA_ROOT))),
        site_(new Site(area, *frame_, events.tabOut)),
        sink_(new EventSink(std::move(events))) {
    frame_->Release();  // the site holds the frame
  }

  IOleClientSite* site() const { return static_cast<IOleClientSite*>(site_); }

  bool setUp() {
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

bool browserHasDocument(IDispatch* browser) {
  if (!browser) return false;
  ComRef<IDispatch> document;
  return readObject(browser, kDocumentDispId, document).ok && document;
}

WebBrowserPeer::Outcome setBrowserBodyScroll(IDispatch* browser, const std::wstring& value) {
  using Failure = WebBrowserPeer::Failure;
  if (!browser) return {Failure::NoDocument, {}};
  ComRef<IDispatch> document;
  if (Step read = readObject(browser, kDocumentDispId, document); !read.ok) return {Failure::NoDocument, read.detail};
  if (!document) return {Failure::NoDocument, {}};

  DISPID id = DISPID_UNKNOWN;
  ComRef<IDispatch> body;
  if (Step named = idOf(document.get(), L"body", id); !named.ok) return {Failure::NoBody, named.detail};
  if (Step read = readObject(document.get(), id, body); !read.ok) return {Failure::NoBody, read.detail};
  if (!body) return {Failure::NoBody, {}};

  if (Step named = idOf(body.get(), L"scroll", id); !named.ok) return {Failure::ScrollRefused, named.detail};
  if (Step written = writeText(body.get(), id, value); !written.ok) return {Failure::ScrollRefused, written.detail};
  return {};
}

long liveBrowserSites() { return liveSites.load(); }

// ---------------------------------------------------------------------------------------------
// The widget's native control: the area window, and the browser control inside it.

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
    events.documentComplete = [this] { documentComplete(); };
    events.navigateError = [this](long status) { navigateError(status); };
    // Only while a key is being offered: the loop then moves the focus on (see translateKey).
    events.tabOut = [this] {
      if (offeringKey_) tabOutAsked_ = true;
      return offeringKey_;
    };
    host_ = WebBrowserHost::create(hwnd(), std::move(events));
  } catch (...) {
    // Without the control the area stays empty; that is all.
    host_.reset();
  }
}

LRESULT CALLBACK WebBrowserControl::areaProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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
