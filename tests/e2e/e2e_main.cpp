// The driver's entry: takes the program's path and the harness's options, takes a picture of the freshly
// opened window when the harness can take screenshots, then runs the scenarios.
//
//   e2e_driver.exe --program <exe> [--call-log-program <exe>] [--server-log <file>] [--workdir <dir>]
//                  [--probe <e2e_window_probe.dll>] [--maker-host <name> [--maker-host-on-loopback]]
//                  [--silent-resolver] [--shot-dir <dir>] [gtest options]
//
// --server-log is the log of the loopback server that stands in for the time page. --maker-host names
// the maker's web server the program was built for; --maker-host-on-loopback says that this name leads
// to 127.0.0.1 where the driver runs, so the online scenarios can serve it. --silent-resolver says that
// names outside the hosts file go to a name server that never answers. --shot-dir is the folder
// where the driver asks the harness for screenshots (see screenshot() in driver.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

#include "app/control_ids.h"
#include "driver.h"

namespace {

using namespace cz::e2e;

bool fileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring besideThisProgram(const wchar_t* name) {
  wchar_t self[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// The window as it first opens, in the harness's picture e2e-main-window.png.
void pictureOfTheOpenedWindow() {
  try {
    Program program;
    HWND main = program.mainWindow();
    HWND clientTime = program.control(cz::app::id(cz::app::ControlId::lbl7));
    // Start-up has run once lbl7 shows the client time; give the window a moment to paint it.
    waitUntil([&] { return windowText(clientTime).rfind(L"客户机时间：", 0) == 0; });
    RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(500);
    screenshot("main-window");
    const DWORD code = program.closeAndWait();
    if (code != 0) std::cerr << "the program ended with exit code " << code << " after the screenshot\n";
  } catch (const std::exception& e) {
    // The scenarios report the details.
    std::cerr << "screenshot run: " << e.what() << "\n";
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Positions are compared in physical pixels at the system DPI.
  SetProcessDPIAware();
  ::testing::InitGoogleTest(&argc, argv);

  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == L"--program" && hasValue)
      o.program = argv[++i];
    else if (arg == L"--call-log-program" && hasValue)
      o.callLogProgram = argv[++i];
    else if (arg == L"--server-log" && hasValue)
      o.serverLog = argv[++i];
    else if (arg == L"--workdir" && hasValue)
      o.workDir = argv[++i];
    else if (arg == L"--probe" && hasValue)
      o.probeDll = argv[++i];
    else if (arg == L"--maker-host" && hasValue)
      o.makerHost = argv[++i];
    else if (arg == L"--maker-host-on-loopback")
      o.makerHostOnLoopback = true;
    else if (arg == L"--silent-resolver")
      o.silentResolver = true;
    else if (arg == L"--shot-dir" && hasValue)
      o.shotDir = argv[++i];
    else {
      std::cerr << "unknown argument: " << narrow(arg) << "\n";
      return 2;
    }
  }
  if (o.program.empty()) {
    std::cerr << "usage: e2e_driver --program <exe> [--workdir <dir>] [--probe <dll>] "
                 "[--shot-dir <dir>]\n";
    return 2;
  }
  if (!fileExists(o.program)) {
    std::cerr << "no program at " << narrow(o.program) << "\n";
    return 2;
  }
  if (o.probeDll.empty()) o.probeDll = besideThisProgram(L"e2e_window_probe.dll");
  setOptions(o);

  if (!o.shotDir.empty()) pictureOfTheOpenedWindow();
  return RUN_ALL_TESTS();
}
