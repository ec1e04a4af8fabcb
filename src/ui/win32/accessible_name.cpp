/*
 * Gives a control an accessible name in one of two ways. setAccessibleName subclasses the window
 * and keeps a heap NamedControl that is reachable both as subclass data and as a window property.
 * Until an annotation is held, each client-object WM_GETOBJECT is answered with a NamedAccessible,
 * which wraps the standard object and overrides only its own name. annotateAccessibleName hands
 * the same name to the system's annotation service, and once that succeeds the subclass stops
 * answering. WM_NCDESTROY undoes all of it: the subclass, the property, the annotation and the
 * NamedControl.
 */
#include "ui/win32/accessible_name.h"

#include <commctrl.h>
#include <oleacc.h>

#include <new>
#include <utility>

namespace cz::ui::win32 {

namespace {

// Identifies this subclass among others on the same window; setAccessibleName installs it and
// WM_NCDESTROY removes it under this id.
constexpr UINT_PTR kSubclassId = 0xACC;
// Where a named control keeps its NamedControl, for annotateAccessibleName to find.
constexpr wchar_t kNameProperty[] = L"CzAccessibleName";

// The annotation service's class and the name property (oleacc.h's CLSID_AccPropServices,
// PROPID_ACC_NAME and IID_IAccPropServices), here so that no import library has to supply them.
constexpr CLSID kAccPropServices = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr MSAAPROPID kAccNameProperty = {0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};
constexpr IID kIAccPropServices = {0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};

// The standard object of the control's class, with its name replaced. Everything else (role,
// state, value, location, navigation, its children and its window) is the standard object's own.
// It is one COM object: every interface it hands out is its own, so a QueryInterface for
// IAccessible through any of them comes back to it, never to the unnamed standard object; what the
// standard object offers beyond these interfaces is not offered.
class NamedAccessible final : public IAccessible, public IEnumVARIANT, public IOleWindow {
public:
  // Takes over the caller's reference to standard, which the destructor releases. The two extra
  // interfaces are optional: when the standard object lacks one, its pointer stays null and
  // QueryInterface refuses that interface.
  NamedAccessible(IAccessible* standard, const std::wstring& name) : standard_(standard), name_(name) {
    standard_->QueryInterface(__uuidof(IEnumVARIANT), reinterpret_cast<void**>(&children_));
    standard_->QueryInterface(__uuidof(IOleWindow), reinterpret_cast<void**>(&window_));
  }
  NamedAccessible(const NamedAccessible&) = delete;
  NamedAccessible& operator=(const NamedAccessible&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown and IDispatch resolve to the IAccessible base, so every identity query yields the
    // same pointer. The other two interfaces are offered only when the standard object had them.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible))
      *object = static_cast<IAccessible*>(this);
    else if (riid == __uuidof(IEnumVARIANT) && children_)
      *object = static_cast<IEnumVARIANT*>(this);
    else if (riid == __uuidof(IOleWindow) && window_)
      *object = static_cast<IOleWindow*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    const LONG left = InterlockedDecrement(&refs_);
    // The count starts at 1 for the creator, and the last Release deletes the object, which is why
    // the destructor is private.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) noexcept override {
    return standard_->GetTypeInfo(index, lcid, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) noexcept override {
    return standard_->GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) noexcept override {
    return standard_->Invoke(id, riid, lcid, flags, params, result, exception, argError);
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) noexcept override {
    // Only the object itself (VT_I4 holding CHILDID_SELF) gets the replaced name. A child id or
    // any other variant type goes to the standard object, so simple children keep their own names.
    if (child.vt != VT_I4 || child.lVal != CHILDID_SELF) return standard_->get_accName(child, name);
    if (!name) return E_POINTER;
    *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    // SysAllocStringLen copies name_.size() characters, so an empty name gives an empty BSTR, not
    // null; null here only means allocation failed.
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) noexcept override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) noexcept override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) noexcept override {
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) noexcept override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) noexcept override {
    return standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) noexcept override {
    return standard_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) noexcept override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) noexcept override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) noexcept override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) noexcept override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) noexcept override { return standard_->get_accFocus(child); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) noexcept override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) noexcept override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) noexcept override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) noexcept override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) noexcept override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) noexcept override {
    return standard_->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) noexcept override {
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) noexcept override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) noexcept override {
    return standard_->put_accValue(child, value);
  }

  // IEnumVARIANT: the standard object's children. A copy of the enumeration is a named object of
  // its own, as this one is.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* items, ULONG* fetched) noexcept override {
    return children_->Next(count, items, fetched);
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) noexcept override { return children_->Skip(count); }
  HRESULT STDMETHODCALLTYPE Reset() noexcept override { return children_->Reset(); }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** copy) noexcept override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    IEnumVARIANT* standardCopy = nullptr;
    // The standard enumeration's copy becomes a new named object: its IAccessible is taken, the
    // enumeration reference is dropped, and the result is wrapped with the same name.
    const HRESULT hr = children_->Clone(&standardCopy);
    if (FAILED(hr) || !standardCopy) return FAILED(hr) ? hr : E_FAIL;
    IAccessible* copied = nullptr;
    standardCopy->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&copied));
    standardCopy->Release();
    if (!copied) return E_NOINTERFACE;
    // On success the new object owns copied's reference; if allocation fails, that reference is
    // released here.
    auto* named = new (std::nothrow) NamedAccessible(copied, name_);
    if (!named) {
      copied->Release();
      return E_OUTOFMEMORY;
    }
    // The copy is returned through QueryInterface, which adds the caller's reference. The Release
    // after it drops the creation reference, so a refused interface leaves nothing alive.
    const HRESULT got = named->QueryInterface(__uuidof(IEnumVARIANT), reinterpret_cast<void**>(copy));
    named->Release();
    return got;
  }

  // IOleWindow: the control's window.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* hwnd) noexcept override { return window_->GetWindow(hwnd); }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) noexcept override {
    return window_->ContextSensitiveHelp(enter);
  }

private:
  // Releases in reverse order of acquisition: the optional interfaces first, then the standard
  // object whose reference the constructor took over.
  ~NamedAccessible() {
    if (window_) window_->Release();
    if (children_) children_->Release();
    standard_->Release();
  }

  LONG refs_ = 1;
  IAccessible* standard_;
  IEnumVARIANT* children_ = nullptr;
  IOleWindow* window_ = nullptr;
  std::wstring name_;
};

// What a named control keeps until its window goes: the name, and the annotation service once the
// service holds the name.
struct NamedControl {
  std::wstring name;
  // Non-null once annotateAccessibleName has succeeded. It holds the service's reference, which is
  // released at WM_NCDESTROY, and it switches off the subclass's own answer.
  IAccPropServices* annotation = nullptr;
};

// The reference to hand the client, or 0 to leave the request to the control itself.
LRESULT answerClientObjectRequest(HWND control, WPARAM wParam, const std::wstring& name) {
  // Any failure returns 0, which the subclass treats as leaving the request to the control's
  // default processing.
  IAccessible* standard = nullptr;
  if (FAILED(CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&standard))) ||
      !standard)
    return 0;
  // The wrapper takes over standard's reference; if the wrapper cannot be allocated, that
  // reference is released here.
  auto* named = new (std::nothrow) NamedAccessible(standard, name);
  if (!named) {
    standard->Release();
    return 0;
  }
  // LresultFromObject takes its own reference for the client, so the creation reference is dropped
  // next in either case. A negative result is an error code and becomes 0.
  const LRESULT reference = LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(named));
  named->Release();
  return reference > 0 ? reference : 0;
}

LRESULT CALLBACK subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR data) noexcept {
  auto* named = reinterpret_cast<NamedControl*>(data);
  // lParam carries a 32-bit object id, and comparing it as a DWORD keeps the negative OBJID_CLIENT
  // matching however lParam was widened. Once the annotation service holds the name, the request
  // falls through.
  if (message == WM_GETOBJECT && static_cast<DWORD>(lParam) == static_cast<DWORD>(OBJID_CLIENT) &&
      !named->annotation) {
    try {
      // A zero result falls through to DefSubclassProc, so the control gives its own default
      // answer.
      if (const LRESULT reference = answerClientObjectRequest(hwnd, wParam, named->name)) return reference;
    } catch (...) {
      // Nothing may cross the window procedure; the control answers for itself.
    }
  } else if (message == WM_NCDESTROY) {
    // The subclass and the property go first, so nothing finds the NamedControl afterwards. The
    // annotation is then cleared while the window handle is still valid, and the block is freed
    // last.
    RemoveWindowSubclass(hwnd, &subclassProc, kSubclassId);
    RemovePropW(hwnd, kNameProperty);
    if (named->annotation) {
      const MSAAPROPID names[] = {kAccNameProperty};
      named->annotation->ClearHwndProps(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, names, 1);
      named->annotation->Release();
    }
    delete named;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

// Once per control: the name is kept until the control's window goes.
void setAccessibleName(HWND control, std::wstring name) {
  // Heap-allocated because the subclass owns it until WM_NCDESTROY. If subclassing fails, it is
  // freed at once and the name is not applied.
  auto* kept = new NamedControl{std::move(name)};
  if (!SetWindowSubclass(control, &subclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(kept))) {
    delete kept;
    return;
  }
  // The property lets annotateAccessibleName reach the same NamedControl from the window handle
  // alone.
  SetPropW(control, kNameProperty, kept);
}

bool annotateAccessibleName(HWND control) {
  auto* named = static_cast<NamedControl*>(GetPropW(control, kNameProperty));
  if (!named) return false;
  // A repeated call returns true without creating the service again.
  if (named->annotation) return true;
  IAccPropServices* service = nullptr;
  // This fails, among other reasons, when COM is not initialized on the calling thread; the
  // control then keeps answering through its subclass.
  if (FAILED(CoCreateInstance(kAccPropServices, nullptr, CLSCTX_INPROC_SERVER, kIAccPropServices,
                              reinterpret_cast<void**>(&service))) ||
      !service)
    return false;
  // Only an exact S_OK counts. Any other result releases the service and leaves the subclass
  // answering.
  if (service->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kAccNameProperty,
                              named->name.c_str()) != S_OK) {
    service->Release();
    return false;
  }
  // Kept so that WM_NCDESTROY can clear the property and release the service, and so that the
  // subclass stops building its own answer.
  named->annotation = service;
  return true;
}

}  // namespace cz::ui::win32
