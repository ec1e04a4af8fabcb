// The real operating-system calls.
#pragma once

#include "os/system.h"

namespace cz::os {

class Win32System : public System {
public:
  DateTime localNow() override;
};

}  // namespace cz::os
