// The sink of the browser control's events (DWebBrowserEvents2), and what it passes them on to.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>

#include <functional>
#include <utility>

#include "ui/win32/com_helpers.h"

namespace cz::ui::win32 {

struct SiteEvents {
  // A document completed; origin is the browser whose document it is (the control itself for the
  // top document, a frame's window object for a frame's), or null.
  std::function<void(IDispatch* origin)> documentComplete;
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

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != DIID_DWebBrowserEvents2) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return refs_.add(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return refs_.release(this); }

  // Only Invoke is called, with the events as methods.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) noexcept override {
    if (!(flags & DISPATCH_METHOD) || (id != DISPID_DOCUMENTCOMPLETE && id != DISPID_NAVIGATEERROR))
      return DISP_E_MEMBERNOTFOUND;
    // The handler may end the window and with it the host's reference.
    AddRef();
    try {
      if (!detached_) {
        if (id == DISPID_DOCUMENTCOMPLETE && events_.documentComplete) events_.documentComplete(origin(params));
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

  // DocumentComplete(pDisp, URL) and the other events name their browser first, so it arrives last.
  static IDispatch* origin(const DISPPARAMS* params) {
    if (!params || params->cArgs < 1) return nullptr;
    const VARIANT& first = params->rgvarg[params->cArgs - 1];
    if (first.vt == VT_DISPATCH) return first.pdispVal;
    if (first.vt == (VT_DISPATCH | VT_BYREF) && first.ppdispVal) return *first.ppdispVal;
    return nullptr;
  }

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

}  // namespace cz::ui::win32
