// The Windows side of bench/run: starts programs, times how long their window takes to show, and arms
// copies of the program for the idle, firing and memory measures, which bench/measure.py reads from
// the Linux side (CPU and memory of each Wine process, the call-log build's logs).
//
//   bench_driver startup --runs N --program <exe> [--program <exe>...]
//       N start-ups of each program, taken in turn: "startup <program index> <ms>" a line. Before
//       each start it writes "bench_driver: start <program index>" with OutputDebugString, so that a
//       Wine trace with +debugstr has each start-up's first moment.
//   bench_driver hold --role <name> --copies N --program <exe> --workdir <dir> --stop <file>
//                     [--arm none|timers|countdown|timed|clock|countdown-clock] [--minutes M] [--lead S]
//       N copies, each in <workdir>\<role>-<i> with "--bench-tag=<role>-<i>" on its command line (so
//       the Linux side finds its process), armed as asked; then "ready", and on the stop file every
//       copy is closed and waited for. "clock" ticks 自动校时 alone ("clock <tag> <ticked> <client time>");
//       "countdown-clock" ticks it and then arms a countdown, timed against its cycles (below).
//
// Times are printed as milliseconds of local time since 1601, the call log's clock.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "call_log.h"
#include "driver.h"

namespace {

using cz::app::ControlId;
using cz::e2e::E2eError;
using cz::e2e::narrow;
using cz::e2e::sendWithLimit;
using cz::e2e::waitUntil;
using cz::e2e::windowText;

constexpr DWORD kShowLimitMs = 90'000;

long long localMillis() { return cz::e2e::localNow() / 10'000; }

double secondsSince(LARGE_INTEGER start) {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The first shown top-level window of the process that is not a message box.
struct WindowSearch {
  DWORD pid;
  HWND found;
};

// CALLBACK (__stdcall), which a lambda's function pointer is not on x86.
BOOL CALLBACK takeShownWindow(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<WindowSearch*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner != s->pid || !IsWindowVisible(w)) return TRUE;
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (std::wstring(cls) == L"#32770") return TRUE;
  s->found = w;
  return FALSE;
}

HWND shownWindowOf(DWORD pid) {
  WindowSearch search{pid, nullptr};
  EnumWindows(&takeShownWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// One run of a program, ended (asked to close, then forced) when it goes.
class Launch {
 public:
  // `tag` goes on the command line, where the Linux side finds the process by (/proc/<pid>/cmdline);
  // both programs ignore their arguments.
  Launch(const std::wstring& exe, const std::wstring& dir, const std::wstring& tag = L"") {
    if (!dir.empty()) CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!tag.empty()) commandLine += L" --bench-tag=" + tag;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &si, &process_))
      throw E2eError("cannot start " + narrow(exe) + ", error " + std::to_string(GetLastError()));
  }
  ~Launch() {
    close();
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  DWORD pid() const { return process_.dwProcessId; }

  // Polls every millisecond, so that the time it returns at is the time the window showed.
  HWND waitShown() {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    for (;;) {
      if (HWND w = shownWindowOf(pid())) return window_ = w;
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0)
        throw E2eError("the program ended before showing a window");
      if (secondsSince(start) * 1000 > kShowLimitMs) throw E2eError("no window showed");
      Sleep(1);
    }
  }

  HWND window() const { return window_; }
  HWND control(ControlId id) {
    HWND c = cz::e2e::findDescendant(window_, cz::app::id(id));
    if (!c) throw E2eError("no control " + std::to_string(cz::app::id(id)));
    return c;
  }

  void close() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0) return;
    if (window_ && IsWindow(window_)) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 20'000) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 10'000);
    }
  }

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

// --- start-up --------------------------------------------------------------------------------------------

int startup(int runs, const std::vector<std::wstring>& programs, const std::wstring& dir) {
  // Run -1 is not printed: it takes the first-use costs (the programs' files read from disk, the
  // font caches filled) that every later start finds done.
  for (int run = -1; run < runs; ++run) {
    for (size_t p = 0; p < programs.size(); ++p) {
      OutputDebugStringA(("bench_driver: start " + std::to_string(p) + "\n").c_str());
      LARGE_INTEGER start;
      QueryPerformanceCounter(&start);
      Launch launch(programs[p], dir);
      launch.waitShown();
      const double ms = secondsSince(start) * 1000;
      if (run >= 0) std::printf("startup %zu %.1f\n", p, ms);
      std::fflush(stdout);
      launch.close();
      // Lets the ended process's teardown in the Wine server finish before the next start.
      Sleep(300);
    }
  }
  return 0;
}

// --- holding armed copies ---------------------------------------------------------------------------------

void setText(HWND control, const std::wstring& text) {
  sendWithLimit(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void chooseItem(HWND combo, int index) {
  sendWithLimit(combo, CB_SETCURSEL, static_cast<WPARAM>(index));
  sendWithLimit(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(combo));
}

// Sent, not posted: it returns once the box's handler has run, so the moments around it bound the
// moment the handler armed its timer. Only for boxes whose handler opens no message box.
void clickNow(HWND box) { sendWithLimit(box, BM_CLICK); }

void expect(bool ok, const char* what) {
  if (!ok) throw E2eError(std::string("arming failed: ") + what);
}

// A time of day that nothing reaches during the run: three hours ahead, or, late in the evening, one
// that has passed today (the timer ticks all the same and never fires).
std::wstring farTimeOfDay() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (now.wHour > 20) return L"0:00:01";
  return cz::e2e::timeOfDayField(cz::e2e::localNow() + 3 * 3600 * cz::e2e::kSecond);
}

void tickClockCorrection(Launch& c) {
  HWND chk3 = c.control(ControlId::chk3);
  clickNow(chk3);
  expect(waitUntil([&] { return windowText(chk3) == L"校时中..."; }, 5'000, 10), "clock correction");
}

// 自动校时 alone, against the time page the hosts file of the driver's namespace leads to. Prints the
// moment it was ticked (the first cycle comes one interval, 10 s, later) and the client time as the
// locale writes it.
long long armClock(Launch& c, const std::string& tag) {
  const long long ticked = localMillis();
  tickClockCorrection(c);
  std::printf("clock %s %lld %s\n", tag.c_str(), ticked, narrow(windowText(c.control(ControlId::lbl7))).c_str());
  return ticked;
}

// All three timers: the countdown for hours, the timed shutdown for a far target, the clock correction.
// The countdown is armed half a second into a second of the local clock, so that its ticks fall
// half a second from those of a timer on the clock's seconds, whichever window is armed: a window
// whose two timers tick together wakes once a second for both, and which it does would otherwise
// depend on when the arming happened to come.
void armTimers(Launch& c) {
  setText(c.control(ControlId::edt1), L"5");
  setText(c.control(ControlId::edt2), L"0");
  Sleep(static_cast<DWORD>((1'500 - localMillis() % 1'000) % 1'000));
  clickNow(c.control(ControlId::chk1));
  HWND lbl6 = c.control(ControlId::lbl6);
  expect(waitUntil([&] { return windowText(lbl6).rfind(L"4:59:", 0) == 0; }, 5'000, 10), "countdown");
  setText(c.control(ControlId::edt3), farTimeOfDay());
  clickNow(c.control(ControlId::CheckBox2));
  expect(!IsWindowEnabled(c.control(ControlId::edt3)), "timed shutdown");
  tickClockCorrection(c);
}

// The moments just before and after the click bound the arming. On a loaded machine the program may
// answer late; then the countdown is disarmed and armed again (which starts a fresh interval), until
// the bounds are close or the tries run out.
void armCountdown(Launch& c, const std::string& tag, int minutes) {
  setText(c.control(ControlId::edt1), L"0");
  setText(c.control(ControlId::edt2), std::to_wstring(minutes));
  chooseItem(c.control(ControlId::cbb1), 0);
  HWND chk1 = c.control(ControlId::chk1);
  long long before = 0, after = 0;
  for (int tries = 0; tries < 20; ++tries) {
    if (tries > 0) clickNow(chk1);  // unticked: the countdown stops
    before = localMillis();
    clickNow(chk1);
    after = localMillis();
    if (after - before <= 2) break;
    Sleep(50);
  }
  std::printf("armed %s %lld %lld\n", tag.c_str(), before, after);
}

// The timed shutdown with both boxes: the file is run at the firing tick, which so shows in the log;
// the power action follows the pause.
void armTimed(Launch& c, const std::string& tag, int leadSeconds) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (now.wHour == 23 && now.wMinute >= 58) throw E2eError("too close to midnight for a timed shutdown today");
  const long long target = (cz::e2e::localNow() / cz::e2e::kSecond + leadSeconds) * cz::e2e::kSecond;
  setText(c.control(ControlId::edt3), cz::e2e::timeOfDayField(target));
  setText(c.control(ControlId::Edit2), L"C:\\bench.bat");
  chooseItem(c.control(ControlId::cbb2), 2);
  clickNow(c.control(ControlId::CheckBox1));
  clickNow(c.control(ControlId::CheckBox2));
  expect(!IsWindowEnabled(c.control(ControlId::edt3)), "timed shutdown");
  std::printf("target %s %lld\n", tag.c_str(), target / 10'000);
}

// A countdown while each cycle of 自动校时 is held by a time page that never answers (a request gives up
// after the client's 5 s read bound). The countdown is armed 7 s after the box was ticked, so its
// deadline, a whole number of 10 s cycles later plus 7 s, falls after that cycle's request gave up
// and before the next begins: a firing there is late only by what the program does, not by the hold.
// The arming's retries (below) may add more than a second: under Wine a sent click takes 5-7 ms.
constexpr DWORD kCountdownAfterClockMs = 7'000;

void armCountdownUnderClock(Launch& c, const std::string& tag, int minutes) {
  const long long ticked = armClock(c, tag);
  const long long wait = ticked + kCountdownAfterClockMs - localMillis();
  if (wait > 0) Sleep(static_cast<DWORD>(wait));
  armCountdown(c, tag, minutes);
}

struct HoldOptions {
  std::wstring role, program, workdir, stop, arm = L"none";
  int copies = 1, minutes = 2, lead = 30;
};

int hold(const HoldOptions& o) {
  std::vector<std::unique_ptr<Launch>> copies;
  for (int i = 0; i < o.copies; ++i) {
    const std::wstring tag = o.role + L"-" + std::to_wstring(i);
    copies.push_back(std::make_unique<Launch>(o.program, o.workdir + L"\\" + tag, tag));
    Launch& c = *copies.back();
    c.waitShown();
    if (o.arm != L"none") {
      // Start-up has run once the client time shows.
      HWND lbl7 = c.control(ControlId::lbl7);
      expect(waitUntil([&] { return !windowText(lbl7).empty(); }, 20'000), "start-up");
    }
    if (o.arm == L"timers")
      armTimers(c);
    else if (o.arm == L"countdown")
      armCountdown(c, narrow(tag), o.minutes);
    else if (o.arm == L"timed")
      armTimed(c, narrow(tag), o.lead);
    else if (o.arm == L"clock")
      armClock(c, narrow(tag));
    else if (o.arm == L"countdown-clock")
      armCountdownUnderClock(c, narrow(tag), o.minutes);
    std::printf("copy %s %lu\n", narrow(tag).c_str(), c.pid());
    std::fflush(stdout);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (GetFileAttributesW(o.stop.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(100);
  for (auto& c : copies) c->close();
  std::printf("closed\n");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    if (argc < 2) throw E2eError("usage: bench_driver startup|hold ...");
    const std::wstring command = argv[1];
    std::vector<std::wstring> programs;
    std::wstring dir;
    int runs = 5;
    HoldOptions h;
    for (int i = 2; i < argc; ++i) {
      const std::wstring arg = argv[i];
      if (i + 1 >= argc) throw E2eError("no value for " + narrow(arg));
      const std::wstring value = argv[++i];
      if (arg == L"--runs")
        runs = std::stoi(value);
      else if (arg == L"--program")
        programs.push_back(value), h.program = value;
      else if (arg == L"--workdir")
        dir = value, h.workdir = value;
      else if (arg == L"--role")
        h.role = value;
      else if (arg == L"--copies")
        h.copies = std::stoi(value);
      else if (arg == L"--stop")
        h.stop = value;
      else if (arg == L"--arm")
        h.arm = value;
      else if (arg == L"--minutes")
        h.minutes = std::stoi(value);
      else if (arg == L"--lead")
        h.lead = std::stoi(value);
      else
        throw E2eError("unknown argument " + narrow(arg));
    }
    if (command == L"startup") return startup(runs, programs, dir);
    if (command == L"hold") {
      if (h.role.empty() || h.program.empty() || h.workdir.empty() || h.stop.empty())
        throw E2eError("hold needs --role, --program, --workdir and --stop");
      return hold(h);
    }
    throw E2eError("unknown command " + narrow(command));
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
    std::fflush(stdout);
    return 1;
  }
}
