/*
 * Reaches a browser control's top document and its body through late-bound dispatch calls. Each
 * failed step is mapped to the WebBrowserPeer failure that names it, and the step's detail is
 * carried along.
 */
#include "ui/win32/browser_automation.h"

#include "ui/win32/com_helpers.h"

namespace cz::ui::win32 {

namespace {

// Dispatch id of IWebBrowser2's Document property.
constexpr DISPID kDocumentDispId = 203;

}  // namespace

bool browserHasDocument(IDispatch* browser) {
  if (!browser) return false;
  ComRef<IDispatch> document;
  // Both a successful read and a non-null object are needed, so a Document property that reads as
  // empty counts as no document.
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
  // One id variable serves both lookups: first the document's body member, then the body's scroll
  // member.
  if (Step named = idOf(document.get(), L"body", id); !named.ok) return {Failure::NoBody, named.detail};
  if (Step read = readObject(document.get(), id, body); !read.ok) return {Failure::NoBody, read.detail};
  if (!body) return {Failure::NoBody, {}};

  if (Step named = idOf(body.get(), L"scroll", id); !named.ok) return {Failure::ScrollRefused, named.detail};
  if (Step written = writeText(body.get(), id, value); !written.ok) return {Failure::ScrollRefused, written.detail};
  return {};
}

}  // namespace cz::ui::win32
