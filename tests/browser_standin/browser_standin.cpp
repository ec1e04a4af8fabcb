// A stand-in for the system's web browser control, for the tests of the program's OLE container
// under Wine (which has no HTML engine). It is an in-process COM server that the tests register
// for CLSID_WebBrowser: in the test prefix's registry for the real program, or with
// CoRegisterClassObject inside a test program. Never shipped.
//
// It does what the container uses of a browser: IOleObject (client site, verbs, Close),
// IOleInPlaceObject, IOleInPlaceActiveObject::TranslateAccelerator, a connection point for
// DWebBrowserEvents2, IWebBrowser2 (Navigate, Silent, RegisterAsDropTarget, ExecWB, and the Document
// property, dispatch id 203, whose document has a body that takes "scroll"), and a child window of
// its own in the window the site gives it, painted with a few words.
//
// It records every call with its arguments and result, every ambient property it reads from the
// site with the answer's HRESULT and VARIANT type, and the references it holds on the site and the
// frame, one line each, to the file named by CZ_STANDIN_LOG (appended, flushed at each line).
//
// CZ_STANDIN_SCRIPT holds the test's script, words separated by blanks:
//   doverb=fail        DoVerb(OLEIVERB_INPLACEACTIVATE) fails with E_FAIL
//   navigate=fail      Navigate and Navigate2 fail with E_ACCESSDENIED
//   document=D         what Document holds once a document completed: body (the default), nobody
//                      (a document without a body), frameset (a body that has no "scroll"), none
//   navigate:E         events fired inside Navigate
//   later=MS:E         events fired MS milliseconds after Navigate (a timer of its window; repeatable)
//   key:E              events fired inside the first TranslateAccelerator
//   tab=take|pass|site what TranslateAccelerator does with Tab: takes it (S_OK), passes it back
//                      (S_FALSE, the default), or hands it to the site's IOleControlSite
//   keepsite           keeps its site after SetClientSite(NULL), and asks it for its window and
//                      for in-place activation when the object itself goes
// E is a list of events joined by "+": before (BeforeNavigate2), navcomplete (NavigateComplete2),
// frame (a frame's DocumentComplete), complete (the top document's DocumentComplete), error
// (NavigateError with status 404).
#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <idispids.h>
#include <mshtmdid.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// --- The record. -------------------------------------------------------------------------------

void record(const char* format, ...) {
  // Read once per process, at the first record: a log path set later is not seen, and an unset or
  // empty variable turns all recording off.
  static const std::wstring path = [] {
    const wchar_t* p = _wgetenv(L"CZ_STANDIN_LOG");
    return std::wstring(p ? p : L"");
  }();
  if (path.empty()) return;
  // Each line opens the file for appending and closes it again, so every line is handed to the
  // system before the call returns; binary mode keeps the "\n" a single byte.
  FILE* file = _wfopen(path.c_str(), L"ab");
  if (!file) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  // The formats never carry the line end: exactly one is added here per call.
  std::fputc('\n', file);
  std::fclose(file);
}

// Lets an HRESULT print through %08lX as its unsigned bit pattern, so a failure shows as eight hex
// digits rather than as a negative number.
unsigned long hex(HRESULT hr) { return static_cast<unsigned long>(hr); }

// Converts a NUL-terminated wide string to UTF-8; a null pointer or a failed conversion gives an
// empty string.
std::string utf8(const wchar_t* text) {
  if (!text) return {};
  // With length -1 the size counted includes the terminating NUL, so "ab" gives 3 and the string
  // is made 2 long; the second call writes those 2 bytes plus the NUL.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// --- The script. -------------------------------------------------------------------------------

enum class Tab { Take, Pass, Site };
// Mirrors the document= words: Body is the default, NoBody comes from nobody, Frameset from
// frameset, None from none.
enum class Document { Body, NoBody, Frameset, None };

// One later= word: the delay for its window timer and the "+"-joined event list that timer fires.
struct Later {
  UINT ms;
  std::string events;
};

// The parsed CZ_STANDIN_SCRIPT; each field keeps its default unless a word sets it, a later word
// overrides an earlier one for the same field, and only later= words add up.
struct Script {
  bool doVerbFails = false;
  bool navigateFails = false;
  Document document = Document::Body;
  std::string onNavigate, onKey;
  std::vector<Later> later;
  Tab tab = Tab::Pass;
  bool keepSite = false;
};

// Splits on single blanks: two blanks in a row give an empty word, which is skipped, and the last
// word runs to the end of the text.
Script readScript() {
  Script script;
  const char* text = std::getenv("CZ_STANDIN_SCRIPT");
  std::string words = text ? text : "";
  size_t at = 0;
  while (at < words.size()) {
    size_t end = words.find(' ', at);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(at, end - at);
    // After the last word at becomes size()+1, which ends the loop.
    at = end + 1;
    if (word.empty()) continue;
    // Exact words are tested before prefixes. For "later=250:before+complete", atoi reads 250 from
    // the text after "later=" and the events are "before+complete", the text after the first
    // colon; a number atoi cannot read gives 0. Unknown words are only recorded.
    if (word == "doverb=fail") script.doVerbFails = true;
    else if (word == "navigate=fail") script.navigateFails = true;
    else if (word == "document=nobody") script.document = Document::NoBody;
    else if (word == "document=frameset") script.document = Document::Frameset;
    else if (word == "document=none") script.document = Document::None;
    else if (word == "document=body") script.document = Document::Body;
    else if (word.rfind("navigate:", 0) == 0) script.onNavigate = word.substr(9);
    else if (word.rfind("key:", 0) == 0) script.onKey = word.substr(4);
    else if (word.rfind("later=", 0) == 0 && word.find(':') != std::string::npos)
      script.later.push_back({static_cast<UINT>(std::atoi(word.c_str() + 6)), word.substr(word.find(':') + 1)});
    else if (word == "tab=take") script.tab = Tab::Take;
    else if (word == "tab=site") script.tab = Tab::Site;
    else if (word == "tab=pass") script.tab = Tab::Pass;
    else if (word == "keepsite") script.keepSite = true;
    else record("script unknown word %s", word.c_str());
  }
  return script;
}

// --- Small automation objects: the document, its body, a frame. ------------------------------

constexpr DISPID kBodyId = 1;
// kBodyId and kScrollId are numbers of this file's own, handed out by GetIDsOfNames and checked
// again in Invoke.
constexpr DISPID kScrollId = 2;
// The id under which Browser::Invoke answers a read of the Document property.
constexpr DISPID kDocumentId = 203;  // IWebBrowser2::Document

// One small IDispatch object serves as document, body or frame, by its kind: a document answers
// the name "body", a body answers "scroll", and a frameset body and a frame answer no name at all.
class Automation : public IDispatch {
public:
  enum class Kind { Document, Body, FramesetBody, Frame };
  // Starts with one reference, which belongs to whoever made it.
  explicit Automation(Kind kind) : kind_(kind) {}

  // Only IUnknown and IDispatch; every other interface is refused.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  // At zero the object deletes itself; the value returned is the count after the decrement.
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  // No type information: callers must resolve names through GetIDsOfNames.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // One name per call; the match ignores case, so "Body" and "SCROLL" are found as well, and each
  // name it does not know is recorded before DISP_E_UNKNOWNNAME.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count != 1) return E_INVALIDARG;
    const std::wstring name = names[0];
    if (kind_ == Kind::Document && _wcsicmp(name.c_str(), L"body") == 0) {
      *ids = kBodyId;
    } else if (kind_ == Kind::Body && _wcsicmp(name.c_str(), L"scroll") == 0) {
      *ids = kScrollId;
    } else {
      *ids = DISPID_UNKNOWN;
      record("name %s unknown", utf8(name.c_str()).c_str());
      return DISP_E_UNKNOWNNAME;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override;

  // Set by Browser::fireOne right after a document is made; read only on the document kind, where
  // it chooses what a read of body returns.
  Document documentKind = Document::Body;  // for a document: what its body is

private:
  // Private and virtual: the object can only go through Release.
  virtual ~Automation() = default;
  // Atomic, so AddRef and Release from different threads keep the count right.
  std::atomic<long> refs_{1};
  Kind kind_;
};

// Two members in all: reading body on a document and writing scroll on a body; anything else,
// reading scroll included, is DISP_E_MEMBERNOTFOUND.
HRESULT Automation::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                           UINT*) {
  if (kind_ == Kind::Document && id == kBodyId && (flags & DISPATCH_PROPERTYGET)) {
    if (!result) return E_POINTER;
    VariantInit(result);
    // A document without a body answers VT_NULL with success, so the caller sees the read succeed
    // with nothing in it.
    if (documentKind == Document::NoBody) {
      result->vt = VT_NULL;
      record("body none");
      return S_OK;
    }
    result->vt = VT_DISPATCH;
    // The new body's only reference passes to the caller inside the VARIANT, to be released when
    // the VARIANT is cleared; a frameset document hands out a body kind that knows no "scroll".
    result->pdispVal = new Automation(documentKind == Document::Frameset ? Kind::FramesetBody : Kind::Body);
    record("body given");
    return S_OK;
  }
  if (kind_ == Kind::Body && id == kScrollId && (flags & DISPATCH_PROPERTYPUT)) {
    // Exactly one argument: the new value.
    if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    VARIANT text;
    VariantInit(&text);
    // Any value that converts to text is taken, so a number put as 1 is recorded as "scroll 1";
    // one that does not convert is a type mismatch and nothing is recorded.
    const HRESULT hr = VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    record("scroll %s", utf8(text.bstrVal).c_str());
    VariantClear(&text);
    return S_OK;
  }
  return DISP_E_MEMBERNOTFOUND;
}

// --- The browser. ------------------------------------------------------------------------------

class Browser;

// The DWebBrowserEvents2 connection point, kept inside the browser as a member: it has no count of
// its own but forwards AddRef and Release to the browser, so holding it holds the browser, and its
// Advise and Unadvise are done by the browser.
class ConnectionPoint final : public IConnectionPoint {
public:
  explicit ConnectionPoint(Browser& browser) : browser_(browser) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IConnectionPoint) return E_NOINTERFACE;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = DIID_DWebBrowserEvents2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

private:
  Browser& browser_;
};

// The class registered, once per process, for the browser's child window.
constexpr wchar_t kWindowClass[] = L"CzStandInBrowser";
// Timer IDs for later= words: entry i of the script uses kFirstTimer + i, and onTimer maps the ID
// back by subtracting it.
constexpr UINT_PTR kFirstTimer = 100;

// The browser object: one COM identity over five interfaces with one reference count; it records
// what the container calls and answers as the script asks.
class Browser final : public IOleObject,
                      public IOleInPlaceObject,
                      public IOleInPlaceActiveObject,
                      public IConnectionPointContainer,
                      public IWebBrowser2 {
public:
  // The script is read from the environment each time an object is made, so each object follows
  // the variable's value at its creation.
  Browser() : script_(readScript()), point_(*this) {
    // The creating thread's apartment is recorded as its numeric APTTYPE together with the call's
    // HRESULT.
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier;
    const HRESULT hr = CoGetApartmentType(&type, &qualifier);
    record("create apartment=%d hr=0x%08lX", static_cast<int>(type), hex(hr));
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered with the IOleObject pointer every time, so each query for IUnknown
    // gives the same address, as COM identity comparisons need.
    if (iid == IID_IUnknown || iid == IID_IOleObject)
      *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject)
      *out = static_cast<IOleInPlaceObject*>(this);
    else if (iid == IID_IOleInPlaceActiveObject)
      *out = static_cast<IOleInPlaceActiveObject*>(this);
    else if (iid == IID_IConnectionPointContainer)
      *out = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IDispatch || iid == IID_IWebBrowser || iid == IID_IWebBrowserApp || iid == IID_IWebBrowser2)
      *out = static_cast<IWebBrowser2*>(this);
    else
      return E_NOINTERFACE;
    // Every interface handed out holds a reference on the whole object.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --refs_;
    if (left == 0) {
      // finalRelease runs while the object is still whole, so it can still reach its kept site,
      // sink, document and window.
      finalRelease();
      delete this;
    }
    return static_cast<ULONG>(left);
  }

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  // With no site set, the answer is a null pointer and S_OK.
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = site_;
    if (site_) holdSite();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  // Close only records its option; the window and site stay until InPlaceDeactivate,
  // SetClientSite(NULL) or the last Release.
  HRESULT STDMETHODCALLTYPE Close(DWORD option) override {
    record("Close %lu", static_cast<unsigned long>(option));
    return S_OK;
  }
  // Methods the container is not expected to call answer through notUsed, so each call to one
  // shows as an "unexpected" line.
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return notUsed("SetMoniker"); }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return notUsed("GetMoniker"); }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return notUsed("InitFromData"); }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return notUsed("GetClipboardData"); }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND parent, LPCRECT rect) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return notUsed("EnumVerbs"); }
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* id) override {
    if (!id) return E_POINTER;
    *id = CLSID_WebBrowser;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return notUsed("GetUserType"); }
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL*) override { return notUsed("GetExtent"); }
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override { return notUsed("IOleObject::Advise"); }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return notUsed("IOleObject::Unadvise"); }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return notUsed("EnumAdvise"); }
  // SETCLIENTSITEFIRST asks the container to give the site before anything else;
  // ACTIVATEWHENVISIBLE and INSIDEOUT ask it to activate the object in place as soon as it is
  // shown.
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
    if (!status) return E_POINTER;
    *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return notUsed("SetColorScheme"); }

  // IOleWindow
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = window_;
    // Before DoVerb has made the window, and after it is gone, there is none and the call fails
    // with E_FAIL.
    return window_ ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceObject
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
  // Focus and menus are left as they are.
  HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
  // The position is in the parent window's coordinates and is recorded as left, top, width and
  // height, so a rectangle from (10,20) to (110,70) logs "10 20 100 50"; the clip rectangle is
  // ignored.
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT) override {
    if (!position) return E_POINTER;
    record("SetObjectRects %ld %ld %ld %ld", position->left, position->top, position->right - position->left,
           position->bottom - position->top);
    if (window_)
      MoveWindow(window_, position->left, position->top, position->right - position->left,
                 position->bottom - position->top, TRUE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return notUsed("ReactivateAndUndo"); }

  // IOleInPlaceActiveObject
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg) override;
  // The frame's activation, border and modeless changes are all accepted and ignored.
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override {
    return notUsed("EnumConnectionPoints");
  }
  // Only DWebBrowserEvents2 is offered; the point returned is the member point_, and its AddRef
  // goes to the browser.
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (iid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
    *point = &point_;
    point_.AddRef();
    return S_OK;
  }

  // IDispatch: the Document property by its dispatch id.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Names are not resolved: the container reaches Document by its dispatch id alone.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    // Only a read of Document; any other id, or a method call, is DISP_E_MEMBERNOTFOUND.
    if (id != kDocumentId || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return E_POINTER;
    VariantInit(result);
    IDispatch* document = nullptr;
    // get_Document already adds the reference the VARIANT then owns; with no document yet the
    // result stays VT_EMPTY and the call still succeeds.
    get_Document(&document);
    if (document) {
      result->vt = VT_DISPATCH;
      result->pdispVal = document;
    }
    return S_OK;
  }

  // IWebBrowser2: what the container uses.
  HRESULT STDMETHODCALLTYPE Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override;
  HRESULT STDMETHODCALLTYPE Navigate2(VARIANT* url, VARIANT* flags, VARIANT* frame, VARIANT* postData,
                                      VARIANT* headers) override {
    // Only a URL given as a BSTR; the other arguments pass on to Navigate, which ignores them.
    if (!url || url->vt != VT_BSTR) return E_INVALIDARG;
    return Navigate(url->bstrVal, flags, frame, postData, headers);
  }
  HRESULT STDMETHODCALLTYPE get_Document(IDispatch** document) override {
    if (!document) return E_POINTER;
    *document = nullptr;
    // Each read is recorded, whether a document has been made yet or not.
    record("Document %s", document_ ? "given" : "none");
    // The caller gets a reference of its own; the browser keeps the one fireOne made.
    if (document_) {
      *document = document_;
      document_->AddRef();
    }
    return S_OK;
  }
  // Stored so it can be read back; nothing else in the object depends on it.
  HRESULT STDMETHODCALLTYPE put_Silent(VARIANT_BOOL value) override {
    record("put_Silent %d", static_cast<int>(value));
    silent_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Silent(VARIANT_BOOL* value) override {
    if (!value) return E_POINTER;
    *value = silent_;
    return S_OK;
  }
  // Starts as VARIANT_TRUE; like Silent, it is stored and read back but changes nothing else.
  HRESULT STDMETHODCALLTYPE put_RegisterAsDropTarget(VARIANT_BOOL value) override {
    record("put_RegisterAsDropTarget %d", static_cast<int>(value));
    dropTarget_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RegisterAsDropTarget(VARIANT_BOOL* value) override {
    if (!value) return E_POINTER;
    *value = dropTarget_;
    return S_OK;
  }
  // The command, its option and its argument: a number as "in=I4:n", anything else by its type.
  HRESULT STDMETHODCALLTYPE ExecWB(OLECMDID command, OLECMDEXECOPT option, VARIANT* in, VARIANT*) override {
    // A VT_I4 argument of 100 gives "in=I4:100"; a null argument gives "in=vt-1".
    if (in && in->vt == VT_I4)
      record("ExecWB %d %d in=I4:%ld", static_cast<int>(command), static_cast<int>(option), static_cast<long>(in->lVal));
    else
      record("ExecWB %d %d in=vt%d", static_cast<int>(command), static_cast<int>(option), in ? static_cast<int>(in->vt) : -1);
    // Every command succeeds, whatever it is.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GoBack() override { return notUsed("GoBack"); }
  HRESULT STDMETHODCALLTYPE GoForward() override { return notUsed("GoForward"); }
  HRESULT STDMETHODCALLTYPE GoHome() override { return notUsed("GoHome"); }
  HRESULT STDMETHODCALLTYPE GoSearch() override { return notUsed("GoSearch"); }
  HRESULT STDMETHODCALLTYPE Refresh() override { return notUsed("Refresh"); }
  HRESULT STDMETHODCALLTYPE Refresh2(VARIANT*) override { return notUsed("Refresh2"); }
  HRESULT STDMETHODCALLTYPE Stop() override { return notUsed("Stop"); }
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch**) override { return notUsed("get_Application"); }
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch**) override { return notUsed("get_Parent"); }
  HRESULT STDMETHODCALLTYPE get_Container(IDispatch**) override { return notUsed("get_Container"); }
  HRESULT STDMETHODCALLTYPE get_TopLevelContainer(VARIANT_BOOL*) override { return notUsed("get_TopLevelContainer"); }
  HRESULT STDMETHODCALLTYPE get_Type(BSTR*) override { return notUsed("get_Type"); }
  HRESULT STDMETHODCALLTYPE get_Left(LONG*) override { return notUsed("get_Left"); }
  HRESULT STDMETHODCALLTYPE put_Left(LONG) override { return notUsed("put_Left"); }
  HRESULT STDMETHODCALLTYPE get_Top(LONG*) override { return notUsed("get_Top"); }
  HRESULT STDMETHODCALLTYPE put_Top(LONG) override { return notUsed("put_Top"); }
  HRESULT STDMETHODCALLTYPE get_Width(LONG*) override { return notUsed("get_Width"); }
  HRESULT STDMETHODCALLTYPE put_Width(LONG) override { return notUsed("put_Width"); }
  HRESULT STDMETHODCALLTYPE get_Height(LONG*) override { return notUsed("get_Height"); }
  HRESULT STDMETHODCALLTYPE put_Height(LONG) override { return notUsed("put_Height"); }
  HRESULT STDMETHODCALLTYPE get_LocationName(BSTR*) override { return notUsed("get_LocationName"); }
  HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR*) override { return notUsed("get_LocationURL"); }
  HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL*) override { return notUsed("get_Busy"); }
  HRESULT STDMETHODCALLTYPE Quit() override { return notUsed("Quit"); }
  HRESULT STDMETHODCALLTYPE ClientToWindow(int*, int*) override { return notUsed("ClientToWindow"); }
  HRESULT STDMETHODCALLTYPE PutProperty(BSTR, VARIANT) override { return notUsed("PutProperty"); }
  HRESULT STDMETHODCALLTYPE GetProperty(BSTR, VARIANT*) override { return notUsed("GetProperty"); }
  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return notUsed("get_Name"); }
  HRESULT STDMETHODCALLTYPE get_HWND(SHANDLE_PTR*) override { return notUsed("get_HWND"); }
  HRESULT STDMETHODCALLTYPE get_FullName(BSTR*) override { return notUsed("get_FullName"); }
  HRESULT STDMETHODCALLTYPE get_Path(BSTR*) override { return notUsed("get_Path"); }
  HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL*) override { return notUsed("get_Visible"); }
  HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL) override { return notUsed("put_Visible"); }
  HRESULT STDMETHODCALLTYPE get_StatusBar(VARIANT_BOOL*) override { return notUsed("get_StatusBar"); }
  HRESULT STDMETHODCALLTYPE put_StatusBar(VARIANT_BOOL) override { return notUsed("put_StatusBar"); }
  HRESULT STDMETHODCALLTYPE get_StatusText(BSTR*) override { return notUsed("get_StatusText"); }
  HRESULT STDMETHODCALLTYPE put_StatusText(BSTR) override { return notUsed("put_StatusText"); }
  HRESULT STDMETHODCALLTYPE get_ToolBar(int*) override { return notUsed("get_ToolBar"); }
  HRESULT STDMETHODCALLTYPE put_ToolBar(int) override { return notUsed("put_ToolBar"); }
  HRESULT STDMETHODCALLTYPE get_MenuBar(VARIANT_BOOL*) override { return notUsed("get_MenuBar"); }
  HRESULT STDMETHODCALLTYPE put_MenuBar(VARIANT_BOOL) override { return notUsed("put_MenuBar"); }
  HRESULT STDMETHODCALLTYPE get_FullScreen(VARIANT_BOOL*) override { return notUsed("get_FullScreen"); }
  HRESULT STDMETHODCALLTYPE put_FullScreen(VARIANT_BOOL) override { return notUsed("put_FullScreen"); }
  HRESULT STDMETHODCALLTYPE QueryStatusWB(OLECMDID, OLECMDF*) override { return notUsed("QueryStatusWB"); }
  HRESULT STDMETHODCALLTYPE ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) override { return notUsed("ShowBrowserBar"); }
  HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE*) override { return notUsed("get_ReadyState"); }
  HRESULT STDMETHODCALLTYPE get_Offline(VARIANT_BOOL*) override { return notUsed("get_Offline"); }
  HRESULT STDMETHODCALLTYPE put_Offline(VARIANT_BOOL) override { return notUsed("put_Offline"); }
  HRESULT STDMETHODCALLTYPE get_RegisterAsBrowser(VARIANT_BOOL*) override { return notUsed("get_RegisterAsBrowser"); }
  HRESULT STDMETHODCALLTYPE put_RegisterAsBrowser(VARIANT_BOOL) override { return notUsed("put_RegisterAsBrowser"); }
  HRESULT STDMETHODCALLTYPE get_TheaterMode(VARIANT_BOOL*) override { return notUsed("get_TheaterMode"); }
  HRESULT STDMETHODCALLTYPE put_TheaterMode(VARIANT_BOOL) override { return notUsed("put_TheaterMode"); }
  HRESULT STDMETHODCALLTYPE get_AddressBar(VARIANT_BOOL*) override { return notUsed("get_AddressBar"); }
  HRESULT STDMETHODCALLTYPE put_AddressBar(VARIANT_BOOL) override { return notUsed("put_AddressBar"); }
  HRESULT STDMETHODCALLTYPE get_Resizable(VARIANT_BOOL*) override { return notUsed("get_Resizable"); }
  HRESULT STDMETHODCALLTYPE put_Resizable(VARIANT_BOOL) override { return notUsed("put_Resizable"); }

  // Called by the connection point.
  HRESULT advise(IUnknown* sink, DWORD* cookie) {
    // Reached through the connection point's Advise.
    if (!sink || !cookie) return E_POINTER;
    IDispatch* events = nullptr;
    // A sink that does not answer for DIID_DWebBrowserEvents2 but is an IDispatch is taken all the
    // same, since events arrive through Invoke either way.
    HRESULT hr = sink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&events));
    if (FAILED(hr)) hr = sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&events));
    IUnknown* sinkIdentity = nullptr;
    IUnknown* siteIdentity = nullptr;
    // Both identities come from querying IUnknown, so "site" in the record means the sink is the
    // same COM object as the client site.
    sink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&sinkIdentity));
    if (site_) site_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&siteIdentity));
    record("Advise hr=0x%08lX sink=%s", hex(hr), sinkIdentity && sinkIdentity == siteIdentity ? "site" : "separate");
    if (sinkIdentity) sinkIdentity->Release();
    if (siteIdentity) siteIdentity->Release();
    // A sink with neither interface is refused, and an earlier sink, if any, stays connected.
    if (FAILED(hr)) return CONNECT_E_CANNOTCONNECT;
    // One sink at a time: a second Advise releases and replaces the first, and the cookie is
    // always 1.
    if (sink_) sink_->Release();
    sink_ = events;
    *cookie = 1;
    // Does the sink take a property read for an event, or an ambient property?
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The probe's result is only recorded; the sink stays connected whatever it answers.
    const HRESULT probe = sink_->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                        &none, &value, nullptr, nullptr);
    record("sink ambient hr=0x%08lX vt=%d", hex(probe), static_cast<int>(value.vt));
    VariantClear(&value);
    return S_OK;
  }
  HRESULT unadvise(DWORD cookie) {
    // Only cookie 1 with a sink connected; a second Unadvise, or any other cookie, gives
    // CONNECT_E_NOCONNECTION.
    const HRESULT hr = (cookie == 1 && sink_) ? S_OK : CONNECT_E_NOCONNECTION;
    record("Unadvise %lu hr=0x%08lX", static_cast<unsigned long>(cookie), hex(hr));
    if (SUCCEEDED(hr)) {
      sink_->Release();
      sink_ = nullptr;
    }
    return hr;
  }

  void fire(const std::string& events, const char* where);
  void onTimer(UINT_PTR id);

private:
  // Records an "unexpected" line naming the method and answers E_NOTIMPL.
  HRESULT notUsed(const char* name) {
    record("unexpected %s", name);
    return E_NOTIMPL;
  }
  // siteRefs_ and frameRefs_ are kept by hand beside the references taken on the site and frame;
  // these two log the new count at each change.
  void holdSite() { record("holds site=%d frame=%d", ++siteRefs_, frameRefs_); }
  void letGoSite() { record("holds site=%d frame=%d", --siteRefs_, frameRefs_); }
  void readAmbients();
  void fireOne(DISPID id, const char* name, bool frame);
  void createWindow(HWND parent, LPCRECT rect);
  void finalRelease();
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // Starts at 1 for the factory, which releases it after handing out the interface asked for.
  std::atomic<long> refs_{1};
  Script script_;
  ConnectionPoint point_;
  // The client site from SetClientSite, with one reference; inPlaceSite_ is the same site queried
  // as IOleInPlaceSite when the window is made, with a reference of its own until
  // InPlaceDeactivate.
  IOleClientSite* site_ = nullptr;
  IOleInPlaceSite* inPlaceSite_ = nullptr;
  // The frame from GetWindowContext, held from createWindow to InPlaceDeactivate.
  IOleInPlaceFrame* frame_ = nullptr;
  // Under keepsite, the site that SetClientSite(NULL) took away, held until the last Release.
  IOleClientSite* keptSite_ = nullptr;
  IDispatch* sink_ = nullptr;
  // Made at the first DocumentComplete event and kept until the last Release.
  Automation* document_ = nullptr;
  HWND window_ = nullptr;
  // The URL the last successful Navigate was given: painted in the window and passed with each
  // event not from a frame.
  std::wstring url_;
  VARIANT_BOOL silent_ = VARIANT_FALSE;
  VARIANT_BOOL dropTarget_ = VARIANT_TRUE;
  // Key events fire at the first TranslateAccelerator only.
  bool keyEventsFired_ = false;
  // References on the site object: site_, inPlaceSite_ and keptSite_ each count one while set.
  int siteRefs_ = 0;
  int frameRefs_ = 0;
};


// The point has no count of its own: its references are the browser's.
ULONG ConnectionPoint::AddRef() { return browser_.AddRef(); }
ULONG ConnectionPoint::Release() { return browser_.Release(); }
HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) { return browser_.advise(sink, cookie); }
HRESULT ConnectionPoint::Unadvise(DWORD cookie) { return browser_.unadvise(cookie); }

HRESULT Browser::SetClientSite(IOleClientSite* site) {
  record("SetClientSite %s", site ? "site" : "null");
  if (site_) {
    // Under keepsite a site being taken away is kept instead of released; a new site replacing an
    // old one always releases the old.
    if (script_.keepSite && !site) {
      keptSite_ = site_;  // its reference stays counted in siteRefs_
      record("keeps site");
    } else {
      site_->Release();
      letGoSite();
    }
    site_ = nullptr;
  }
  // A new site is held and read at once: its ambient properties, host info and control-site
  // interface are asked for while SetClientSite is still running.
  if (site) {
    site_ = site;
    site_->AddRef();
    holdSite();
    readAmbients();
  }
  return S_OK;
}

// What a browser asks its site as it is given one: the ambient properties, the document host's
// settings, and whether it is a control site.
void Browser::readAmbients() {
  IDispatch* ambient = nullptr;
  // The ambient properties are read through the site's IDispatch; without one only the failed
  // query is recorded.
  HRESULT hr = site_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient));
  record("site IDispatch hr=0x%08lX", hex(hr));
  if (ambient) {
    // DOCUMENTCOMPLETE is an event's dispatch id, asked as if it were a property, to show how the
    // site answers an id that is no ambient property.
    const struct {
      DISPID id;
      const char* name;
    } properties[] = {{DISPID_AMBIENT_DLCONTROL, "DLCONTROL"},
                      {DISPID_AMBIENT_USERAGENT, "USERAGENT"},
                      {DISPID_AMBIENT_SILENT, "SILENT"},
                      {DISPID_AMBIENT_OFFLINEIFNOTCONNECTED, "OFFLINEIFNOTCONNECTED"},
                      {DISPID_AMBIENT_USERMODE, "USERMODE"},
                      {DISPID_AMBIENT_PALETTE, "PALETTE"},
                      {DISPID_DOCUMENTCOMPLETE, "DOCUMENTCOMPLETE"}};
    for (const auto& property : properties) {
      VARIANT value;
      VariantInit(&value);
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      hr = ambient->Invoke(property.id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                           nullptr);
      // Only VT_I4 and VT_BOOL answers are logged as numbers; a string answer such as a user
      // agent, or an empty one, logs value=0 with its type in vt.
      long number = 0;
      if (value.vt == VT_I4) number = value.lVal;
      if (value.vt == VT_BOOL) number = value.boolVal;
      record("ambient %s hr=0x%08lX vt=%d value=0x%08lX", property.name, hex(hr), static_cast<int>(value.vt),
             static_cast<unsigned long>(number));
      VariantClear(&value);
    }
    ambient->Release();
  }
  IDocHostUIHandler* handler = nullptr;
  hr = site_->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&handler));
  if (handler) {
    // The size is set before the call, as the structure needs; flags stay 0 if the handler does
    // not fill them.
    DOCHOSTUIINFO info{};
    info.cbSize = sizeof info;
    hr = handler->GetHostInfo(&info);
    record("hostinfo hr=0x%08lX flags=0x%08lX", hex(hr), static_cast<unsigned long>(info.dwFlags));
    handler->Release();
  } else {
    // Without IDocHostUIHandler only the failed query is recorded.
    record("hostinfo hr=0x%08lX", hex(hr));
  }
  IOleControlSite* control = nullptr;
  hr = site_->QueryInterface(IID_IOleControlSite, reinterpret_cast<void**>(&control));
  record("controlsite hr=0x%08lX", hex(hr));
  if (control) control->Release();
}

HRESULT Browser::DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND parent, LPCRECT rect) {
  HRESULT hr = S_OK;
  switch (verb) {
    // Both activating verbs make the window on first use only; later calls with a window succeed
    // and change nothing.
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_SHOW:
      // Under doverb=fail no window is made by either verb.
      if (script_.doVerbFails) {
        hr = E_FAIL;
        break;
      }
      if (!window_) createWindow(parent, rect);
      // No site, no IOleInPlaceSite or a window the system would not make: either way the verb
      // fails.
      if (!window_) hr = E_FAIL;
      break;
    case OLEIVERB_UIACTIVATE:
      if (window_) {
        // UI activation gives the window the focus first, then tells the site.
        SetFocus(window_);
        if (inPlaceSite_) inPlaceSite_->OnUIActivate();
      }
      break;
    case OLEIVERB_HIDE:
      if (window_) ShowWindow(window_, SW_HIDE);
      break;
    default:
      // OLEOBJ_S_INVALIDVERB is a success code, so a container that only checks FAILED sees any
      // other verb pass.
      hr = OLEOBJ_S_INVALIDVERB;
      break;
  }
  record("DoVerb %ld hr=0x%08lX", static_cast<long>(verb), hex(hr));
  return hr;
}

void Browser::createWindow(HWND parent, LPCRECT rect) {
  if (!site_) return;
  // The reference from this query is inPlaceSite_'s own and counts as a second hold on the site.
  site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlaceSite_));
  if (!inPlaceSite_) return;
  holdSite();
  // The answer is recorded but does not stop activation.
  HRESULT hr = inPlaceSite_->CanInPlaceActivate();
  record("CanInPlaceActivate hr=0x%08lX", hex(hr));
  inPlaceSite_->OnInPlaceActivate();
  HWND siteWindow = nullptr;
  hr = inPlaceSite_->GetWindow(&siteWindow);
  // same=1 when the site's window is the parent DoVerb was given.
  record("site GetWindow hr=0x%08lX same=%d", hex(hr), siteWindow == parent ? 1 : 0);
  IOleInPlaceUIWindow* document = nullptr;
  RECT position{}, clip{};
  OLEINPLACEFRAMEINFO info{};
  info.cb = sizeof info;
  // The frame's reference is kept in frame_; the document window, if any, is released at once, as
  // nothing here uses it.
  hr = inPlaceSite_->GetWindowContext(&frame_, &document, &position, &clip, &info);
  if (document) document->Release();
  if (frame_) {
    ++frameRefs_;
    HWND frameWindow = nullptr;
    const HRESULT got = frame_->GetWindow(&frameWindow);
    IUnknown* frameIdentity = nullptr;
    IUnknown* siteIdentity = nullptr;
    frame_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&frameIdentity));
    site_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&siteIdentity));
    IOleClientSite* frameAsSite = nullptr;
    frame_->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&frameAsSite));
    // root=1 when the frame's window is the top-level window above the parent; the identity is
    // "site" when the frame is the site's own COM object or also answers IOleClientSite.
    record("frame GetWindow hr=0x%08lX root=%d identity=%s", hex(got),
           frameWindow && frameWindow == GetAncestor(parent, GA_ROOT) ? 1 : 0,
           frameIdentity == siteIdentity || frameAsSite ? "site" : "separate");
    if (frameIdentity) frameIdentity->Release();
    if (siteIdentity) siteIdentity->Release();
    if (frameAsSite) frameAsSite->Release();
  }
  record("GetWindowContext hr=0x%08lX", hex(hr));
  // Registered with the first window only; a class already registered counts as registered.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Browser::windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    // The tooltip background colour, as a system colour index plus one, the way a class brush
    // takes one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_INFOBK + 1));
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  (void)registered;
  // DoVerb's rectangle when the container gave one, otherwise the position from GetWindowContext,
  // all zeros if that call failed.
  const RECT place = rect ? *rect : position;
  // this goes in as the creation parameter; windowProc stores it at WM_NCCREATE to find the object
  // again.
  window_ = CreateWindowExW(0, kWindowClass, L"stand-in browser", WS_CHILD | WS_VISIBLE | WS_TABSTOP, place.left,
                            place.top, place.right - place.left, place.bottom - place.top, parent, nullptr,
                            GetModuleHandleW(nullptr), this);
  record("window %s", window_ ? "made" : "refused");
}

// Undoes createWindow: window, in-place site, frame. Each is let go only if present, so a second
// call only records.
HRESULT Browser::InPlaceDeactivate() {
  record("InPlaceDeactivate");
  if (window_) {
    DestroyWindow(window_);
    window_ = nullptr;
  }
  if (inPlaceSite_) {
    // The site is told before its reference is let go.
    inPlaceSite_->OnInPlaceDeactivate();
    inPlaceSite_->Release();
    inPlaceSite_ = nullptr;
    letGoSite();
  }
  if (frame_) {
    frame_->Release();
    frame_ = nullptr;
    --frameRefs_;
    record("holds site=%d frame=%d", siteRefs_, frameRefs_);
  }
  return S_OK;
}

HRESULT Browser::TranslateAccelerator(LPMSG msg) {
  if (!msg) return E_POINTER;
  HRESULT hr = S_FALSE;
  // Key events fire on the first call, for any kind of message and before it is looked at, and
  // never again for this object.
  if (!keyEventsFired_ && !script_.onKey.empty()) {
    keyEventsFired_ = true;
    fire(script_.onKey, "key");
  }
  // Only a Tab key-down is open to the script; every other message, Tab's key-up included, gives
  // S_FALSE.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
    if (script_.tab == Tab::Take) {
      hr = S_OK;
    } else if (script_.tab == Tab::Site && site_) {
      IOleControlSite* control = nullptr;
      site_->QueryInterface(IID_IOleControlSite, reinterpret_cast<void**>(&control));
      if (control) {
        const HRESULT siteHr = control->TranslateAccelerator(msg, 0);
        record("site TranslateAccelerator hr=0x%08lX", hex(siteHr));
        control->Release();
        // The site's answer is narrowed: S_OK stays, any other result, an error included, becomes
        // S_FALSE; with no IOleControlSite the Tab is passed back.
        hr = siteHr == S_OK ? S_OK : S_FALSE;
      }
    }
  }
  record("TranslateAccelerator 0x%04X %u hr=0x%08lX", msg->message, static_cast<unsigned>(msg->wParam), hex(hr));
  return hr;
}

HRESULT Browser::Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
  // Under navigate=fail the URL is neither stored nor shown, and no events or timers start.
  const HRESULT hr = script_.navigateFails ? E_ACCESSDENIED : S_OK;
  // visible=1 when the window exists and its top-level window is shown, so a test can see whether
  // the container navigated before or after showing its window.
  record("Navigate %s visible=%d hr=0x%08lX", utf8(url).c_str(),
         window_ && IsWindowVisible(GetAncestor(window_, GA_ROOT)) ? 1 : 0, hex(hr));
  if (FAILED(hr)) return hr;
  url_ = url ? url : L"";
  if (window_) InvalidateRect(window_, nullptr, TRUE);
  // navigate: events fire before Navigate returns, inside the container's own call.
  if (!script_.onNavigate.empty()) fire(script_.onNavigate, "navigate");
  // Timers start only when the window exists; a second Navigate sets the same IDs again, which
  // restarts them.
  for (size_t i = 0; i < script_.later.size(); ++i)
    if (window_) SetTimer(window_, kFirstTimer + i, script_.later[i].ms, nullptr);
  return S_OK;
}

void Browser::onTimer(UINT_PTR id) {
  // Killed first, so each later= entry fires once per Navigate, however long its handlers take.
  KillTimer(window_, id);
  const size_t index = id - kFirstTimer;
  // An ID outside the later= range is only killed.
  if (index < script_.later.size()) fire(script_.later[index].events, "later");
}

void Browser::fire(const std::string& events, const char* where) {
  // The extra reference is released at the end of fire, after the last event.
  AddRef();  // a handler may end the container, and with it this object's last reference
  size_t at = 0;
  // "before+complete" splits into "before" and "complete", after which at is past the end; a
  // trailing "+" or an empty list gives an empty name, which is recorded as fired but sends no
  // event.
  while (at <= events.size()) {
    size_t end = events.find('+', at);
    if (end == std::string::npos) end = events.size();
    const std::string name = events.substr(at, end - at);
    at = end + 1;
    record("fire %s %s", name.c_str(), where);
    if (name == "before") fireOne(DISPID_BEFORENAVIGATE2, "BeforeNavigate2", false);
    else if (name == "navcomplete") fireOne(DISPID_NAVIGATECOMPLETE2, "NavigateComplete2", false);
    else if (name == "frame") fireOne(DISPID_DOCUMENTCOMPLETE, "DocumentComplete", true);
    else if (name == "complete") fireOne(DISPID_DOCUMENTCOMPLETE, "DocumentComplete", false);
    else if (name == "error") fireOne(DISPID_NAVIGATEERROR, "NavigateError", false);
    else if (!name.empty()) record("script unknown event %s", name.c_str());
  }
  // If this was the last reference the object is deleted here, so nothing after this call may
  // touch it.
  Release();
}

// The events' arguments as a browser passes them: last first, by reference where it does.
void Browser::fireOne(DISPID id, const char* name, bool frame) {
  // The first DocumentComplete, of a frame or of the top document, makes the document even with no
  // sink connected; under document=none none is ever made.
  if (id == DISPID_DOCUMENTCOMPLETE && !document_ && script_.document != Document::None) {
    document_ = new Automation(Automation::Kind::Document);
    document_->documentKind = script_.document;
  }
  if (!sink_) {
    record("event %s no sink", name);
    return;
  }
  // A frame's event comes from a new frame object; the top document's comes from the browser
  // itself, with a reference taken so that both cases release one at the end.
  IDispatch* origin = frame ? static_cast<IDispatch*>(new Automation(Automation::Kind::Frame))
                            : static_cast<IDispatch*>(static_cast<IWebBrowser2*>(this));
  if (!frame) AddRef();
  VARIANT url, flags, target, post, headers, status, cancel, urlRef, statusRef;
  // All start VT_EMPTY; flags, never filled, serves as the empty value passed by reference for
  // each unused argument.
  for (VARIANT* v : {&url, &flags, &target, &post, &headers, &status, &cancel, &urlRef, &statusRef}) VariantInit(v);
  url.vt = VT_BSTR;
  // The top document's events carry url_, empty before any Navigate; a frame's carry a fixed URL
  // of their own.
  url.bstrVal = SysAllocString(frame ? L"about:frame" : url_.c_str());
  urlRef.vt = VT_VARIANT | VT_BYREF;
  urlRef.pvarVal = &url;
  // Cancel is passed by reference to a local; what a handler writes back is never read.
  VARIANT_BOOL cancelled = VARIANT_FALSE;
  cancel.vt = VT_BOOL | VT_BYREF;
  cancel.pboolVal = &cancelled;
  status.vt = VT_I4;
  // The status code of every NavigateError.
  status.lVal = 404;
  statusRef.vt = VT_VARIANT | VT_BYREF;
  statusRef.pvarVal = &status;
  // Seven slots: BeforeNavigate2, with seven arguments, needs the most.
  VARIANT args[7];
  UINT count = 0;
  auto push = [&](VARIANT v) { args[count++] = v; };
  VARIANT originArg;
  VariantInit(&originArg);
  originArg.vt = VT_DISPATCH;
  originArg.pdispVal = origin;
  VARIANT empty;
  VariantInit(&empty);
  empty.vt = VT_VARIANT | VT_BYREF;
  empty.pvarVal = &flags;
  // Last argument first.
  if (id == DISPID_BEFORENAVIGATE2) {  // pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel
    push(cancel);
    for (int i = 0; i < 4; ++i) push(empty);
    push(urlRef);
    // Pushed last, pDisp ends up in rgvarg[6], the first argument by position.
    push(originArg);
  } else if (id == DISPID_NAVIGATEERROR) {  // pDisp, URL, Frame, StatusCode, Cancel
    push(cancel);
    push(statusRef);
    push(empty);
    push(urlRef);
    push(originArg);
  } else {  // NavigateComplete2 and DocumentComplete: pDisp, URL
    push(urlRef);
    push(originArg);
  }
  // No named arguments: a handler finds each one by its position from the end.
  DISPPARAMS params{args, nullptr, count, 0};
  const HRESULT hr = sink_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                                   nullptr);
  record("event %s%s hr=0x%08lX", name, frame ? " frame" : "", hex(hr));
  // Only url owns anything: the other VARIANTs point at locals or share origin's reference, so
  // they are not cleared.
  VariantClear(&url);
  // Releases the frame object, or the reference taken on the browser above.
  origin->Release();
}

void Browser::finalRelease() {
  if (keptSite_) {
    // Under keepsite the site kept after SetClientSite(NULL) is asked, as the object goes, for its
    // window, for in-place activation and for a window context, to show what a site answers once
    // it was taken away.
    IOleInPlaceSite* inPlace = nullptr;
    HRESULT hr = keptSite_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace));
    HWND window = nullptr;
    HRESULT got = E_NOINTERFACE, can = E_NOINTERFACE;
    if (inPlace) {
      got = inPlace->GetWindow(&window);
      can = inPlace->CanInPlaceActivate();
      RECT position, clip;
      IOleInPlaceFrame* frame = nullptr;
      IOleInPlaceUIWindow* document = nullptr;
      OLEINPLACEFRAMEINFO info{};
      info.cb = sizeof info;
      const HRESULT context = inPlace->GetWindowContext(&frame, &document, &position, &clip, &info);
      record("kept site GetWindowContext hr=0x%08lX", hex(context));
      // Whatever the context call hands out is released again at once.
      if (frame) frame->Release();
      if (document) document->Release();
      inPlace->Release();
    }
    record("kept site QueryInterface hr=0x%08lX GetWindow hr=0x%08lX window=%d CanInPlaceActivate hr=0x%08lX",
           hex(hr), hex(got), window ? 1 : 0, hex(can));
    keptSite_->Release();
    keptSite_ = nullptr;
    // The kept site's reference was counted in siteRefs_ since SetClientSite; it comes off here.
    letGoSite();
  }
  if (sink_) {
    sink_->Release();
    sink_ = nullptr;
  }
  if (document_) {
    document_->Release();
    document_ = nullptr;
  }
  // DestroyWindow sends WM_NCDESTROY, which clears window_ through windowProc.
  if (window_) DestroyWindow(window_);
  // The references on site and frame still counted as held when the object goes.
  record("released holds site=%d frame=%d", siteRefs_, frameRefs_);
}

LRESULT CALLBACK Browser::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The creation parameter is stored at WM_NCCREATE; messages that come before it find no object,
  // which each case allows for.
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* self = reinterpret_cast<Browser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_TIMER:
      // wParam is the timer ID, so 101 for the second later= word.
      if (self) self->onTimer(wParam);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;  // as a page's window does: it takes Tab itself
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      RECT client;
      GetClientRect(hwnd, &client);
      SetBkMode(dc, TRANSPARENT);
      std::wstring text = L"stand-in browser";
      // Once a URL is stored it goes on a second line under the title.
      if (self && !self->url_.empty()) text += L"\n" + self->url_;
      DrawTextW(dc, text.c_str(), -1, &client, DT_CENTER | DT_WORDBREAK);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_NCDESTROY:
      // Clears window_ when the window is destroyed from outside, say with its parent, so later
      // calls do not use a gone handle.
      if (self && self->window_ == hwnd) self->window_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The one class factory is a static object: its counts are fixed numbers and it is never deleted,
// so QueryInterface hands it out without AddRef.
class Factory final : public IClassFactory {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // No aggregation: a browser cannot be made as part of another object.
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* browser = new Browser();
    // The factory's own reference is released after the query: on success the caller's interface
    // holds the only one; if the query fails, the count reaches zero and the object is deleted.
    const HRESULT hr = browser->QueryInterface(iid, out);
    browser->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Lives as long as the library stays loaded, which is until the process ends, since
// DllCanUnloadNow refuses.
Factory factory;

}  // namespace

// The CLSID is not looked at: the same factory is given for any class asked of this library.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID iid, void** out) {
  return factory.QueryInterface(iid, out);
}

// Stays loaded: the record must outlive every object, and the tests look at no unloading.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
