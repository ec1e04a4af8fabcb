// Late-bound automation on a browser control, or on any automation object that has the control's
// Document property (dispatch id 203): whether it holds a document, and the body's scroll setting.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "ui/control.h"

namespace cz::ui::win32 {

// The document counts when the Document property yields a dispatch interface.
bool browserHasDocument(IDispatch* browser);
// The top document, its "body", and the body's "scroll" := value, each step through
// GetIDsOfNames and Invoke; a failure names the step, with the system's description.
WebBrowserPeer::Outcome setBrowserBodyScroll(IDispatch* browser, const std::wstring& value);

}  // namespace cz::ui::win32
