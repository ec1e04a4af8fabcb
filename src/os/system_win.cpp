#include "os/system_win.h"

#include <windows.h>

namespace cz::os {

DateTime Win32System::localNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return encodeDateTime({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds});
}

}  // namespace cz::os
