// The name a screen reader says for a control whose label the system cannot find by itself: an
// edit's label lies below the other controls in the z-order, so the rule that names an edit after
// the label before it does not hold.
#pragma once

#include <windows.h>

#include <string>

namespace cz::ui::win32 {

// From now on the control answers an accessibility client's request for its client object
// (WM_GETOBJECT, OBJID_CLIENT) with the system's standard object for its class, named `name`. The
// accessibility library is loaded at the first request, not before. Once per window.
void setAccessibleName(HWND control, std::wstring name);

// Hands the name setAccessibleName gave the control to the system's dynamic annotation service
// (IAccPropServices::SetHwndPropStr, the name of its client object), which the system's standard
// objects and UI Automation's bridge to them read. Where the service takes it, the control's own
// answer above stands down, and the annotation is cleared (ClearHwndProps) when the window goes;
// where there is no service (no COM on the thread) or it refuses, the control keeps answering.
// True when the service took the name.
bool annotateAccessibleName(HWND control);

}  // namespace cz::ui::win32
