#include "ui/win32/browser_site.h"

#include <idispids.h>
#include <mshtmdid.h>
#include <olectl.h>

#include <atomic>
#include <utility>

namespace cz::ui::win32 {

namespace {

std::atomic<long> liveSites{0};

// What the banner lets a page from the network download and run: its images, but no ActiveX
// controls (neither run nor fetched) and no Java, and no dialogs of the download's own.
constexpr long kBannerDownloadControl =
    DLCTL_DLIMAGES | DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS | DLCTL_NO_JAVA | DLCTL_SILENT;

}  // namespace

Site::Site(HWND area, Frame& frame, std::function<bool()> tabOut)
    : area_(area), frame_(frame), tabOut_(std::move(tabOut)) {
  frame_.AddRef();
  ++liveSites;
}

Site::~Site() {
  frame_.Release();
  --liveSites;
}

HRESULT STDMETHODCALLTYPE Site::GetHostInfo(DOCHOSTUIINFO* info) noexcept {
  if (!info) return E_POINTER;
  if (info->cbSize < sizeof(DOCHOSTUIINFO)) return E_INVALIDARG;
  info->dwFlags = DOCHOSTUIFLAG_DPI_AWARE | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
  info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  return S_OK;
}

// The ambient properties the control reads from its site. Those answered here are the run mode,
// silence and what a page may download; every other one is not the site's to answer.
HRESULT STDMETHODCALLTYPE Site::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                       UINT*) noexcept {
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

long liveBrowserSites() { return liveSites.load(); }

}  // namespace cz::ui::win32
