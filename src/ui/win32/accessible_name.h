// The name a screen reader says for a control whose label the system cannot find by itself: an
// edit's label lies below the other controls in the z-order, so the rule that names an edit after
// the label before it does not hold.
#pragma once

#include <windows.h>

#include <string>

namespace cz::ui::win32 {

// From now on the control answers an accessibility client's request for its client object
// (WM_GETOBJECT, OBJID_CLIENT) with the system's standard object for its class, named `name`. The
// accessibility library is loaded at the first request, not before.
void setAccessibleName(HWND control, std::wstring name);

}  // namespace cz::ui::win32
