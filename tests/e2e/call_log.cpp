#include "call_log.h"

#include <cstdio>
#include <cwchar>
#include <fstream>

namespace cz::e2e {

Stamp stampOf(const SYSTEMTIME& st) {
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  return static_cast<Stamp>(ULARGE_INTEGER{{ft.dwLowDateTime, ft.dwHighDateTime}}.QuadPart);
}

Stamp localNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return stampOf(st);
}

std::wstring timeOfDayField(Stamp at) {
  FILETIME ft{static_cast<DWORD>(at), static_cast<DWORD>(at >> 32)};
  SYSTEMTIME t;
  FileTimeToSystemTime(&ft, &t);
  wchar_t field[16];
  swprintf(field, 16, L"%u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
  return field;
}

std::vector<LoggedCall> readCallLog(const std::wstring& file) {
  std::vector<LoggedCall> calls;
  std::ifstream in(narrow(file));  // the paths here are ASCII
  std::string line;
  while (std::getline(in, line)) {
    SYSTEMTIME st{};
    unsigned y, mo, d, h, mi, s, ms;
    if (std::sscanf(line.c_str(), "%u-%u-%u %u:%u:%u.%u", &y, &mo, &d, &h, &mi, &s, &ms) != 7 || line.size() < 24)
      continue;
    st.wYear = static_cast<WORD>(y), st.wMonth = static_cast<WORD>(mo), st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h), st.wMinute = static_cast<WORD>(mi), st.wSecond = static_cast<WORD>(s);
    st.wMilliseconds = static_cast<WORD>(ms);
    // Whether a copy's window is the one in front as its pause begins is up to the display and the
    // other copies running beside it, so its taskbar button's flash is no part of what the scenarios
    // compare (the headless cases cover it).
    if (line.compare(24, 14, "FlashWindowEx ") == 0) continue;
    calls.push_back({stampOf(st), line.substr(24)});
  }
  return calls;
}

std::vector<std::string> whats(const std::vector<LoggedCall>& calls) {
  std::vector<std::string> w;
  for (const auto& c : calls) w.push_back(c.what);
  return w;
}

Copy::Copy(const std::wstring& name) : dir_(options().workDir + L"\\" + name) {
  CreateDirectoryW(dir_.c_str(), nullptr);
  DeleteFileW(log().c_str());
  DeleteFileW((dir_ + L"\\execution-state.log").c_str());
  program_ = std::make_unique<Program>(options().callLogProgram, dir_);
  HWND lbl7 = control(app::ControlId::lbl7);
  if (!waitUntil([&] { return windowText(lbl7).rfind(L"客户机时间：", 0) == 0; }))
    throw E2eError("start-up never showed the client time");
}

bool Copy::waitForCall(const std::string& what, Millis limit) {
  return waitUntil(
      [&] {
        for (const auto& c : calls())
          if (c.what == what) return true;
        return false;
      },
      limit, 100);
}

}  // namespace cz::e2e
