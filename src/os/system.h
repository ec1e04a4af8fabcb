// The operating-system calls the program's logic makes, as one interface: the real one on Windows,
// a recording double in tests (which never touches the host's clock or power state).
#pragma once

#include "base/datetime.h"

namespace cz::os {

class System {
public:
  virtual ~System() = default;
  // The local clock.
  virtual DateTime localNow() = 0;
};

}  // namespace cz::os
