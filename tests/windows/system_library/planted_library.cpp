// A library named like a system one (oleacc.dll), put beside system_library_win as someone could put
// one beside a downloaded program. If it is ever loaded, the test finds it in that folder; its
// functions answer like the system's would to a failing call.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT WINAPI CreateStdAccessibleObject(HWND, LONG, REFIID, void** object) {
  if (object) *object = nullptr;
  return E_FAIL;
}

extern "C" __declspec(dllexport) LRESULT WINAPI LresultFromObject(REFIID, WPARAM, void*) { return E_FAIL; }
