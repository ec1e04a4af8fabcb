// The driver's entry: takes the program's path and the harness's options, optionally holds one run of the
// program open for the harness's screenshot, then runs the scenarios.
//
//   e2e_driver.exe --program <exe> [--call-log-program <exe>] [--server-log <file>] [--workdir <dir>]
//                  [--probe <e2e_window_probe.dll>] [--maker-host <name> [--maker-host-on-loopback]]
//                  [--shot-ready <file> --shot-done <file>] [gtest options]
//
// --server-log is the log of the loopback server that stands in for the time page. --maker-host names
// the maker's web server the program was built for; --maker-host-on-loopback says that this name leads
// to 127.0.0.1 where the driver runs, so the online scenarios can serve it.
//
// With --shot-ready/--shot-done the driver starts the program, waits until its window is shown and its
// start-up has run, creates the ready file, and waits for the harness to create the done file (after it
// has taken the screenshot) before closing the program and going on to the scenarios.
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

// Returns false when the program could not be shown; the scenarios then report the details.
bool holdForScreenshot(const std::wstring& readyFile, const std::wstring& doneFile) {
  try {
    Program program;
    HWND main = program.mainWindow();
    HWND clientTime = program.control(cz::app::id(cz::app::ControlId::lbl7));
    // Start-up has run once lbl7 shows the client time; give the window a moment to paint it.
    waitUntil([&] { return windowText(clientTime).rfind(L"客户机时间：", 0) == 0; });
    RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(500);
    HANDLE ready = CreateFileW(readyFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE) {
      std::cerr << "cannot create " << narrow(readyFile) << "\n";
      return false;
    }
    CloseHandle(ready);
    if (!waitUntil([&] { return fileExists(doneFile); }, 120'000, 100))
      std::cerr << "the harness never took the screenshot\n";
    const DWORD code = program.closeAndWait();
    if (code != 0) std::cerr << "the program ended with exit code " << code << " after the screenshot\n";
    return true;
  } catch (const std::exception& e) {
    std::cerr << "screenshot run: " << e.what() << "\n";
    return false;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Positions are compared in physical pixels at the system DPI.
  SetProcessDPIAware();
  ::testing::InitGoogleTest(&argc, argv);

  Options o;
  std::wstring readyFile, doneFile;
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
    else if (arg == L"--shot-ready" && hasValue)
      readyFile = argv[++i];
    else if (arg == L"--shot-done" && hasValue)
      doneFile = argv[++i];
    else {
      std::cerr << "unknown argument: " << narrow(arg) << "\n";
      return 2;
    }
  }
  if (o.program.empty()) {
    std::cerr << "usage: e2e_driver --program <exe> [--workdir <dir>] [--probe <dll>] "
                 "[--shot-ready <file> --shot-done <file>]\n";
    return 2;
  }
  if (!fileExists(o.program)) {
    std::cerr << "no program at " << narrow(o.program) << "\n";
    return 2;
  }
  if (o.probeDll.empty()) o.probeDll = besideThisProgram(L"e2e_window_probe.dll");
  setOptions(o);

  if (!readyFile.empty() && !doneFile.empty()) holdForScreenshot(readyFile, doneFile);
  return RUN_ALL_TESTS();
}
