/*
 * Starts the program under test, finds its windows and controls, drives them with posted or sent
 * messages, and reads facts back out of it. Options live in one process-wide value that setOptions
 * replaces and options() reads. A Program owns the child's process and thread handles and caches
 * its main window once found; control, menuBar and probeWindow all go through mainWindow().
 * probeWindow hooks a helper DLL into the program's UI thread and reads its answer from a named
 * shared buffer. On destruction a Program cancels open boxes, asks the window to close, and only
 * then terminates the process.
 */
#include "driver.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "window_probe.h"

namespace cz::e2e {

namespace {

Options gOptions;

// Reads GetLastError when called, so it must run before any other API call that could overwrite
// the code, e.g. "VirtualAllocEx failed, error 5".
std::string lastErrorText(const char* what) {
  return std::string(what) + " failed, error " + std::to_string(GetLastError());
}

// Closes its handle on scope exit; both null and INVALID_HANDLE_VALUE count as nothing to close,
// as CreateFileMapping and CreateEvent fail with null. Copying is deleted so a handle is never
// closed twice.
struct Handle {
  HANDLE h = nullptr;
  explicit Handle(HANDLE v) : h(v) {}
  ~Handle() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

}  // namespace

const Options& options() { return gOptions; }
void setOptions(Options o) { gOptions = std::move(o); }

// Polls ready every step milliseconds. Past the deadline it checks once more, so a condition that
// came true during the last sleep still counts, and ready runs at least once even with a zero
// limit. With limit 1000 and step 100 that is about eleven checks.
bool waitUntil(const std::function<bool()>& ready, Millis limit, Millis step) {
  const ULONGLONG end = GetTickCount64() + limit;
  for (;;) {
    if (ready()) return true;
    if (GetTickCount64() >= end) return ready();
    Sleep(step);
  }
}

// A file handshake with an outside harness: drop any old .done, create an empty .request, then
// wait up to a minute for .done. Failures are only printed, never thrown. The name is widened char
// by char, so only ASCII names come through intact.
void screenshot(const std::string& name) {
  if (options().shotDir.empty()) return;
  const std::wstring base = options().shotDir + L"\\" + std::wstring(name.begin(), name.end());
  const std::wstring request = base + L".request", done = base + L".done";
  DeleteFileW(done.c_str());
  HANDLE file = CreateFileW(request.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::cerr << "screenshot " << name << ": cannot ask for it (error " << GetLastError() << ")\n";
    return;
  }
  CloseHandle(file);
  if (!waitUntil([&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60'000, 50))
    std::cerr << "screenshot " << name << ": the harness never took it\n";
}

// Two passes: the first asks for the UTF-8 byte count, the second fills a string of exactly that
// size. An empty input returns before either call.
std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// A hung program makes this throw after kStepLimit instead of stalling the whole test run.
LRESULT sendWithLimit(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR result = 0;
  const auto limit = static_cast<UINT>(kStepLimit);
  // Cleared so the check below sees only an error set by this call.
  SetLastError(0);
  // Wine sometimes reports an answered message as failed with no error set (seen with WM_GETICON);
  // only an error code means no answer.
  if (!SendMessageTimeoutW(w, msg, wp, lp, SMTO_NORMAL, limit, &result) && GetLastError() != 0) {
    std::ostringstream m;
    m << "message 0x" << std::hex << msg << " to window " << w << " got no answer (error " << std::dec
      << GetLastError() << ")";
    throw E2eError(m.str());
  }
  return static_cast<LRESULT>(result);
}

// The buffer has one extra slot for the terminator; the copied length then trims it, and a
// negative result leaves it empty.
std::wstring windowText(HWND w) {
  const LRESULT length = sendWithLimit(w, WM_GETTEXTLENGTH);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got = sendWithLimit(w, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::max<LRESULT>(got, 0)));
  return text;
}

std::wstring className(HWND w) {
  wchar_t name[256] = {};
  GetClassNameW(w, name, 256);
  return name;
}

HWND findDescendant(HWND root, int id) {
  // Breadth first, so the program's own controls (children of the window or of a group box) come
  // before deeper windows; and never inside a compound control: a combo box's edit part carries an
  // ID of its own (1001) that must not be taken for one of the program's controls.
  std::vector<HWND> level{root};
  while (!level.empty()) {
    std::vector<HWND> next;
    for (HWND parent : level) {
      for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        // The ID is checked before the compound test, so a combo box itself is found by its ID;
        // only the windows inside it are skipped.
        if (GetDlgCtrlID(w) == id) return w;
        const std::wstring cls = className(w);
        const bool compound = _wcsicmp(cls.c_str(), L"ComboBox") == 0 || _wcsicmp(cls.c_str(), L"ComboBoxEx32") == 0 ||
                              _wcsicmp(cls.c_str(), L"SysDateTimePick32") == 0;
        if (!compound) next.push_back(w);
      }
    }
    level = std::move(next);
  }
  return nullptr;
}

// Maps both corners of the screen rectangle into main's client coordinates; width and height come
// from the mapped corners.
Box rectInClient(HWND main, HWND w) {
  RECT r{};
  if (!GetWindowRect(w, &r)) throw E2eError(lastErrorText("GetWindowRect"));
  MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&r), 2);
  return Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

int systemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// MulDiv rounds: at 144 dpi, scaled(10) gives 15.
int scaled(int px96) { return MulDiv(px96, systemDpi(), 96); }

// ---------------------------------------------------------------------------------------------------------------
// Program

Program::Program() : Program(options().program, options().workDir) {}

// The working folder is created if missing, and an existing one is fine. With an empty workDir the
// child gets this process's current directory. Handles are not inherited.
Program::Program(const std::wstring& exe, const std::wstring& workDir) {
  if (exe.empty()) throw E2eError("no program given");
  if (!workDir.empty()) CreateDirectoryW(workDir.c_str(), nullptr);
  // CreateProcessW may write into the command line.
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      workDir.empty() ? nullptr : workDir.c_str(), &si, &process_))
    throw E2eError(lastErrorText("starting the program") + ": " + narrow(exe));
}

// Never leaves the child behind: cancel boxes, WM_CLOSE, wait kStepLimit, then terminate with exit
// code 99 and wait up to ten seconds more.
Program::~Program() {
  if (!process_.hProcess) return;
  if (running()) {
    // A test that failed half-way may leave a box open; answer it so the window can close.
    for (HWND box : dialogs()) PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    if (main_ && IsWindow(main_)) PostMessageW(main_, WM_CLOSE, 0, 0);
    if (!waitExit(kStepLimit)) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 10000);
    }
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

// A zero wait timing out means the process handle is not yet signalled, i.e. it still runs.
bool Program::running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

// Empty on timeout or a failed wait; an exit code is read only once the process has ended.
std::optional<DWORD> Program::waitExit(Millis limit) {
  if (WaitForSingleObject(process_.hProcess, limit) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

namespace {
// Shown top-level windows of one process, with their captions.
struct ShownWindowSearch {
  DWORD pid;
  std::vector<std::pair<HWND, std::wstring>> found;
};

// An enumeration callback is __stdcall (CALLBACK); a lambda converts to a pointer of the default
// convention only, which on x86 is another one.
BOOL CALLBACK collectShownWindow(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<ShownWindowSearch*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner == s->pid && IsWindowVisible(w)) {
    wchar_t caption[256] = {};
    // InternalGetWindowText reads the stored caption without a message, so a busy program cannot stall it.
    InternalGetWindowText(w, caption, 256);
    s->found.emplace_back(w, caption);
  }
  return TRUE;
}

std::vector<std::pair<HWND, std::wstring>> shownTopLevelWindows(DWORD pid) {
  ShownWindowSearch search{pid, {}};
  // The search lives on this stack frame; EnumWindows returns only after the last callback, so the
  // pointer passed as LPARAM stays valid throughout.
  EnumWindows(&collectShownWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct DialogSearch {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK collectDialog(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<DialogSearch*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  // "#32770" is the dialog class, so message boxes and dialogs of any caption are collected.
  if (owner == s->pid && IsWindowVisible(w) && className(w) == L"#32770") s->found.push_back(w);
  return TRUE;
}
}  // namespace

// Reuses the cached window while it still exists; otherwise polls every 50 ms up to kStartLimit
// for a visible top-level window of this process with the main caption that is not a dialog.
HWND Program::mainWindow() {
  if (main_ && IsWindow(main_)) return main_;
  const bool found = waitUntil(
      [&] {
        // Stops waiting at once if the process has ended, so that case is reported with its exit
        // code rather than as a timeout.
        if (!running()) return true;
        for (const auto& [w, caption] : shownTopLevelWindows(pid()))
          if (caption == kMainCaption && className(w) != L"#32770") {
            main_ = w;
            return true;
          }
        return false;
      },
      kStartLimit, 50);
  if (!running()) {
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    throw E2eError("the program ended before showing its window, exit code " + std::to_string(code));
  }
  if (!found || !main_) {
    std::string seen;
    for (const auto& [w, caption] : shownTopLevelWindows(pid()))
      seen += " \"" + narrow(caption) + "\" (" + narrow(className(w)) + ")";
    throw E2eError("no window captioned \"" + narrow(kMainCaption) + "\" appeared; shown windows:" +
                   (seen.empty() ? std::string(" none") : seen));
  }
  return main_;
}

// Searches afresh from the main window on every call; a missing ID throws instead of returning
// null.
HWND Program::control(int id) {
  HWND w = findDescendant(mainWindow(), id);
  if (!w) throw E2eError("the main window has no control with ID " + std::to_string(id));
  return w;
}

std::vector<HWND> Program::dialogs() const {
  DialogSearch search{process_.dwProcessId, {}};
  EnumWindows(&collectDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The wait's own result is ignored; box is set only on an exact caption match, and the error lists
// the captions of all open dialogs.
HWND Program::waitDialog(std::wstring_view caption, Millis limit) {
  HWND box = nullptr;
  waitUntil(
      [&] {
        for (HWND w : dialogs())
          if (windowText(w) == caption) {
            box = w;
            return true;
          }
        return false;
      },
      limit);
  if (!box) {
    std::string seen;
    for (HWND w : dialogs()) seen += " \"" + narrow(windowText(w)) + "\"";
    throw E2eError("no box captioned \"" + narrow(caption) + "\" appeared; open dialogs:" +
                   (seen.empty() ? std::string(" none") : seen));
  }
  return box;
}

std::wstring Program::messageBoxText(HWND box) {
  // Reads the box's text control, the child with ID 0xFFFF; a box without one throws.
  HWND text = GetDlgItem(box, 0xFFFF);
  if (!text) throw E2eError("the box has no text control (ID 0xFFFF)");
  return windowText(text);
}

void Program::pressOk(HWND box) {
  HWND ok = GetDlgItem(box, IDOK);
  if (!ok) throw E2eError("the box has no OK button");
  PostMessageW(ok, BM_CLICK, 0, 0);
  // Destroyed or merely hidden both count as closed.
  if (waitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kStepLimit)) return;
  // A click can be lost while the box is still being activated; the command itself cannot.
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  if (!waitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kStepLimit))
    throw E2eError("the box did not close after OK");
}

// Posted, not sent, so a character that opens a modal box cannot block the test here.
void Program::typeChar(HWND control, wchar_t c) {
  // Repeat count 1, as the keyboard's WM_CHAR carries.
  if (!PostMessageW(control, WM_CHAR, c, 1)) throw E2eError(lastErrorText("posting WM_CHAR"));
}

void Program::settleEdit(HWND edit) {
  // Posted messages to one thread are handled in the order posted, so once the caret shows at the
  // start, every character posted before it has been handled (one that opened a box included). The
  // caller starts typing from another selection, so the marker cannot be mistaken for the start state.
  PostMessageW(edit, EM_SETSEL, 0, 0);
  const bool reached = waitUntil([&] {
    DWORD start = 1, end = 1;
    sendWithLimit(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start == 0 && end == 0;
  });
  if (!reached) throw E2eError("the program did not get through the typed characters");
}

void Program::typeText(HWND edit, std::wstring_view text) {
  // Sent, so the whole text is selected before any posted character arrives and the typing
  // replaces it.
  sendWithLimit(edit, EM_SETSEL, 0, -1);
  for (wchar_t c : text) typeChar(edit, c);
  // The marker below would not be told apart from a caret left at the start by an empty text.
  if (text.empty()) return;
  settleEdit(edit);
}

// Returns as soon as the click is queued; callers wait on its visible effect.
void Program::click(HWND button) {
  if (!PostMessageW(button, BM_CLICK, 0, 0)) throw E2eError(lastErrorText("posting BM_CLICK"));
}

// Notification code 0 in the high word, as a menu choice carries.
void Program::chooseMenu(int id) { post(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

void Program::post(UINT msg, WPARAM wp, LPARAM lp) {
  if (!PostMessageW(mainWindow(), msg, wp, lp)) throw E2eError(lastErrorText("posting a message"));
}

void Program::setText(HWND control, const std::wstring& text) {
  // Sent, so the text is in place when this returns.
  sendWithLimit(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Setting the selection by message does not notify the parent, so CBN_SELCHANGE is sent to it by
// hand with the combo's ID and handle, as a user's choice would.
void Program::chooseItem(HWND combo, int index) {
  if (sendWithLimit(combo, CB_SETCURSEL, static_cast<WPARAM>(index)) == CB_ERR)
    throw E2eError("the list has no item " + std::to_string(index));
  sendWithLimit(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(combo));
}

// The message's pointer is used inside the other process, so the buffer is allocated there and its
// size bytes copied back; it is released on both the normal and the throwing path.
std::vector<unsigned char> Program::sendForStruct(HWND w, UINT msg, WPARAM wp, size_t size) {
  void* remote = VirtualAllocEx(process_.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote) throw E2eError(lastErrorText("VirtualAllocEx"));
  std::vector<unsigned char> out(size);
  try {
    sendWithLimit(w, msg, wp, reinterpret_cast<LPARAM>(remote));
    SIZE_T read = 0;
    if (!ReadProcessMemory(process_.hProcess, remote, out.data(), size, &read) || read != size)
      throw E2eError(lastErrorText("ReadProcessMemory"));
  } catch (...) {
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
    throw;
  }
  VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
  return out;
}

std::vector<MenuItem> Program::menuBar() {
  HMENU bar = GetMenu(mainWindow());
  if (!bar) throw E2eError("the main window has no menu bar");
  // Windows lets another process read a menu; Wine keeps the items inside the owning process.
  if (GetMenuItemCount(bar) >= 0) return menuBarDirect(bar);
  return probeWindow().menuBar;
}

// Recurses into drop-downs; only items without a submenu get a command ID.
std::vector<MenuItem> Program::menuBarDirect(HMENU bar) {
  std::vector<MenuItem> items;
  const int count = GetMenuItemCount(bar);
  for (int i = 0; i < count; ++i) {
    MenuItem item;
    wchar_t caption[256] = {};
    GetMenuStringW(bar, i, caption, 256, MF_BYPOSITION);
    item.caption = caption;
    item.state = GetMenuState(bar, i, MF_BYPOSITION);
    if (HMENU sub = GetSubMenu(bar, i))
      item.items = menuBarDirect(sub);
    else
      item.id = GetMenuItemID(bar, i);
    items.push_back(std::move(item));
  }
  return items;
}

WindowFacts Program::probeWindow() {
  namespace p = probe;
  const Options& o = options();
  if (o.probeDll.empty()) throw E2eError("no window probe DLL given (--probe)");
  // Buffer and event are named after the program's process ID, so the probe inside that process
  // can open the same objects.
  Handle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, p::kBufferBytes,
                                    p::bufferName(pid()).c_str()));
  Handle done(CreateEventW(nullptr, TRUE, FALSE, p::doneEventName(pid()).c_str()));
  if (!mapping.h || !done.h) throw E2eError(lastErrorText("creating the probe's buffer"));
  // An event of that name may already exist and be signalled; resetting it keeps a stale signal
  // from passing for this answer.
  ResetEvent(done.h);

  HMODULE dll = LoadLibraryW(o.probeDll.c_str());
  if (!dll) throw E2eError(lastErrorText("loading the window probe") + ": " + narrow(o.probeDll));
  auto hookProc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(dll, p::kHookExport)));
  const DWORD thread = GetWindowThreadProcessId(mainWindow(), nullptr);
  // A hook on another process's thread makes the system load the DLL there.
  HHOOK hook = hookProc ? SetWindowsHookExW(WH_GETMESSAGE, hookProc, dll, thread) : nullptr;
  if (!hook) {
    FreeLibrary(dll);
    throw E2eError(lastErrorText("installing the window probe"));
  }
  const UINT request = RegisterWindowMessageW(p::kRequestMessage);
  // The posted message makes the hooked thread fetch a message, which runs the hook and the
  // probe's answer.
  PostMessageW(mainWindow(), request, 0, 0);
  const DWORD waited = WaitForSingleObject(done.h, kStepLimit);
  // The hook is removed and the DLL freed whether or not the probe answered.
  UnhookWindowsHookEx(hook);
  FreeLibrary(dll);
  if (waited != WAIT_OBJECT_0) throw E2eError("the window probe did not answer");

  std::wstring text;
  // The buffer holds one null-terminated wide string; if it cannot be mapped, text stays empty and
  // the facts come back empty.
  if (const void* view = MapViewOfFile(mapping.h, FILE_MAP_READ, 0, 0, p::kBufferBytes)) {
    text = static_cast<const wchar_t*>(view);
    UnmapViewOfFile(view);
  }

  WindowFacts facts;
  std::wistringstream lines(text);
  std::wstring line;
  // Tab-separated lines. "error" throws with the text after "error\t"; "icon" needs exactly five
  // fields; "menu" needs at least four, with the third and fourth in hex and an optional caption
  // fifth.
  while (std::getline(lines, line)) {
    std::vector<std::wstring> f;
    std::wistringstream fields(line);
    std::wstring field;
    while (std::getline(fields, field, L'\t')) f.push_back(field);
    if (f.empty()) continue;
    if (f[0] == L"error") throw E2eError("window probe: " + narrow(line.substr(6)));
    if (f[0] == L"icon" && f.size() == 5) {
      facts.bigIcon = f[1] == L"1";
      facts.smallIcon = f[2] == L"1";
      facts.bigIconWidth = std::stoi(f[3]);
      facts.smallIconWidth = std::stoi(f[4]);
    } else if (f[0] == L"menu" && f.size() >= 4) {
      MenuItem item{f.size() > 4 ? f[4] : L"", static_cast<UINT>(std::stoul(f[2], nullptr, 16)),
                    static_cast<UINT>(std::stoul(f[3], nullptr, 16)), {}};
      // The menus here are two levels deep: bar items and their drop-downs.
      if (f[1] == L"0")
        facts.menuBar.push_back(std::move(item));
      else if (!facts.menuBar.empty())
        facts.menuBar.back().items.push_back(std::move(item));
    }
  }
  return facts;
}

namespace {

// The system's table of open handles (NtQuerySystemInformation, SystemHandleInformation): Wine
// answers GetProcessHandleCount with 0, but keeps this table true.
struct HandleEntry {
  ULONG ownerPid;
  BYTE objectType;
  BYTE flags;
  USHORT value;
  PVOID object;
  ULONG access;
};
struct HandleTable {
  ULONG count;
  // Declared with one entry but filled with count of them; the buffer holds the rest.
  HandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
constexpr int kSystemHandleInformation = 16;
// The status returned when the buffer is too small for the table.
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

}  // namespace

DWORD Program::handleCount() const {
  const auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) throw E2eError("ntdll has no NtQuerySystemInformation");
  // Starts at 64 KiB and grows to at least twice the size or needed plus 4096, since the table can
  // grow between the two calls.
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status != 0) throw E2eError("the system's handle table cannot be read, status " + std::to_string(status));
    break;
  }
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  DWORD count = 0;
  // Sums one per entry whose owner is the program, across the whole system's table.
  for (ULONG i = 0; i < table->count; ++i) count += table->entries[i].ownerPid == process_.dwProcessId;
  return count;
}

size_t Program::workingSet() const {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process_.hProcess, &counters, sizeof counters))
    throw E2eError(lastErrorText("GetProcessMemoryInfo"));
  // The working set in bytes.
  return counters.WorkingSetSize;
}

// Throws if the program has not ended within the limit; otherwise returns its exit code.
DWORD Program::closeAndWait(Millis limit) {
  PostMessageW(mainWindow(), WM_CLOSE, 0, 0);
  const std::optional<DWORD> code = waitExit(limit);
  if (!code) throw E2eError("the program did not end after WM_CLOSE");
  return *code;
}

}  // namespace cz::e2e
