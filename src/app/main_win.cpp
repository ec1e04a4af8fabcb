// The Windows program entry: the application object, the main window built from its layout, the
// creation handler before the window is first shown, and the message loop until the window closes.
#include <windows.h>
#include <ole2.h>

#include <exception>
#include <string>

#include "app/main_form.h"
#include "base/app_title.h"
#include "base/text.h"
#include "net/stream.h"
#include "os/call_log_system_win.h"
#include "os/system_win.h"
#include "ui/win32/system_library.h"
#include "ui/win32/win32_application.h"

namespace {

std::wstring modulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The window opens maximised or minimised when the starting program asks for that, and normally
// for any other request: a hidden start would leave no way to reach the window.
int startupShowCommand(int requested) {
  if (requested == SW_SHOWMAXIMIZED || requested == SW_SHOWMINNOACTIVE) return requested;
  return SW_SHOWNORMAL;
}

#ifdef CZ_CALL_LOG
// Where the end-to-end build logs its calls: CZ_CALL_LOG names the file, or calls.log in the
// current directory.
std::wstring callLogPath() {
  wchar_t path[MAX_PATH * 4] = {};
  const DWORD length = GetEnvironmentVariableW(L"CZ_CALL_LOG", path, MAX_PATH * 4);
  if (length > 0 && length < MAX_PATH * 4) return path;
  return L"calls.log";
}
#endif

// OLE on the GUI thread, a single-threaded apartment for the browser control of the news banner.
// It is started once the window is on screen, right before the control is made: its libraries are
// loaded then, not while the window waits to be shown. It ends after the window and the control.
class OleOnThisThread {
public:
  OleOnThisThread() = default;
  OleOnThisThread(const OleOnThisThread&) = delete;
  OleOnThisThread& operator=(const OleOnThisThread&) = delete;
  ~OleOnThisThread() {
    if (started_ && SUCCEEDED(result_)) OleUninitialize();
  }
  void start() {
    if (started_) return;
    started_ = true;
    result_ = OleInitialize(nullptr);
  }

private:
  bool started_ = false;
  HRESULT result_ = E_FAIL;
};

int runProgram(int showCommand) {
  OleOnThisThread ole;
  cz::ui::win32::Win32Application app;
  app.onShown = [&ole] { ole.start(); };
  // The title every message box carries; the program never sets another.
  app.setTitle(cz::applicationTitleFromPath(cz::fromWide(modulePath())));
#ifdef CZ_CALL_LOG
  // The end-to-end build: calls that would end the session or start programs go to a log instead.
  cz::os::CallLogSystem system(callLogPath());
#else
  cz::os::Win32System system;
#endif
  // Whatever the shell shows belongs to the main window.
  system.setOwnerWindow([&app] { return app.mainWindowHandle(); });
  try {
    cz::app::TForm1 form(app, system, cz::net::systemConnector());
    app.setMainForm(&form);
    app.realize(form);
    // Every component exists; the window has not been shown yet, and the browser control in the
    // banner's area is made once it is (a URL asked for here is loaded then). An error here is
    // reported and start-up goes on.
    if (form.onCreate) app.dispatch(form.onCreate);
    app.show(startupShowCommand(showCommand));
    app.run(form);
  } catch (const std::exception& error) {
    // Only a window that cannot be built gets here. The form has taken its window with it, so this
    // box dispatches to nothing of the form's.
    app.setMainForm(nullptr);
    MessageBoxW(nullptr, cz::toWide(cz::ui::Application::reportText(error.what())).c_str(),
                cz::toWide(app.title()).c_str(), MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  // Before anything is loaded by name: the libraries loaded later (delay-loaded, the file dialog's)
  // come from the system folder only.
  cz::ui::win32::restrictLibrarySearchToSystemFolder();
  return runProgram(showCommand);
}
