// The concrete native controls (group box, label, button, check box, edit, combo box, date
// picker, web browser), and the factory that makes the one for a widget.
#pragma once

#include <memory>

#include "ui/control.h"
#include "ui/win32/native_control.h"

namespace cz::ui::win32 {

std::unique_ptr<NativeControl> makeNativeControl(Control& control);

}  // namespace cz::ui::win32
