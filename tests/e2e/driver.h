// The end-to-end driver's tools: start the program, find its window and controls by ID, type, click,
// read texts and states, answer its message boxes, read its menu bar, close it.
//
// Everything here talks to the program from outside, as a user's input would arrive: posted
// characters and clicks, the W API for texts. Waits are polling loops with generous limits, since a
// loaded CI machine under Wine can be slow; a helper that gives up throws, with what it waited for.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cz::e2e {

// Milliseconds. (<chrono> is kept out: in C++20 it holds a "\u00b5s" literal that code page 936, the
// narrow execution character set here, cannot represent.)
using Millis = DWORD;

// Limits for waits: starting the program under a cold Wine can take many seconds; a step of the UI
// should take far less, but a busy machine is no reason for a false failure.
inline constexpr Millis kStartLimit = 90'000;
inline constexpr Millis kStepLimit = 20'000;

// The main window is found by its caption, as a user would pick it out.
inline constexpr const wchar_t* kMainCaption = L"晨钟守时 v1.0";

struct Options {
  std::wstring program;         // the program under test
  std::wstring callLogProgram;  // its end-to-end build, which logs its system calls instead of making them
  std::wstring workDir;         // its current directory
  std::wstring serverLog;       // the loopback server's log of the requests it got, when one runs
  std::wstring probeDll;  // the in-process window reader, e2e_window_probe.dll
  std::wstring makerHost;       // the host name of the maker's web server the program was built with
  bool makerHostOnLoopback = false;  // that name leads to 127.0.0.1 here, where a test may serve it
  bool silentResolver = false;       // names outside the hosts file go to a name server that never answers
  std::wstring shotDir;  // where screenshots are asked of the harness (see screenshot()); empty: none
};
const Options& options();
void setOptions(Options o);

class E2eError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Asks the harness for a picture of the whole screen, saved as e2e-<name>.png in its build folder, and
// waits until it is taken. `name` holds lower-case letters, digits and '-'. Without a shot folder
// (options().shotDir) it does nothing; a harness that never answers is reported on stderr, since a
// missing picture is no fault of the program.
void screenshot(const std::string& name);

// Calls `ready` until it returns true or the limit passes; returns its last answer.
bool waitUntil(const std::function<bool()>& ready, Millis limit = kStepLimit, Millis step = 25);

std::string narrow(std::wstring_view w);  // UTF-8, for failure messages

// Texts and facts of any window, through messages with a time limit so a hung program fails the test
// instead of hanging the driver.
std::wstring windowText(HWND w);
std::wstring className(HWND w);
LRESULT sendWithLimit(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0);

// The shallowest window below `root` whose control ID is `id`; controls may sit inside group boxes.
// The parts of compound controls (a combo box's edit) are not searched.
HWND findDescendant(HWND root, int id);

struct Box {
  int left, top, width, height;
};
// The window's rectangle in the client coordinates of `main`.
Box rectInClient(HWND main, HWND w);
int systemDpi();
int scaled(int px96);  // a 96-DPI length at the system DPI

// One item of a menu bar, with the items of its drop-down menu.
struct MenuItem {
  std::wstring caption;
  UINT id = 0;  // command ID; 0 for a drop-down
  UINT state = 0;
  std::vector<MenuItem> items;
};

// What only the program's own process can see of its main window (see window_probe.h).
struct WindowFacts {
  bool bigIcon = false, smallIcon = false;  // for the task switcher and the caption
  int bigIconWidth = 0, smallIconWidth = 0;
  std::vector<MenuItem> menuBar;
};

// One run of the program, started by the driver, ended in the destructor if still running.
class Program {
public:
  // options().program in options().workDir.
  Program();
  // Any build of the program, started in workDir (created if missing).
  Program(const std::wstring& exe, const std::wstring& workDir);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  DWORD pid() const { return process_.dwProcessId; }
  bool running() const;

  // The main window (this process's shown window captioned kMainCaption). Waits up to kStartLimit.
  HWND mainWindow();
  // A control of the main window by its ID; throws when there is none.
  HWND control(int id);

  // Top-level dialog windows (#32770) of this process that are shown, e.g. message boxes.
  std::vector<HWND> dialogs() const;
  // Waits for a shown dialog of this process with this caption.
  HWND waitDialog(std::wstring_view caption, Millis limit = kStepLimit);
  // The text of a message box: its static control with ID 0xFFFF.
  static std::wstring messageBoxText(HWND box);
  // Presses the box's OK button the way a user would and waits until the box has gone.
  void pressOk(HWND box);

  // Posts one typed character to a control, as the keyboard's translated WM_CHAR would arrive.
  void typeChar(HWND control, wchar_t c);
  // Posts a marker behind everything posted so far to this edit and waits for the program to reach
  // it: every earlier character has then been handled. The marker puts the caret at the start, so
  // typing must begin from another selection (all selected, or the caret at the end).
  void settleEdit(HWND edit);
  // Types a whole text over the field's text, as a user selecting all and typing does, and waits until
  // the program has handled every character (boxes that a refused character opens stay open).
  void typeText(HWND edit, std::wstring_view text);
  // Posts a click; the handler may open a modal box, so the driver must not wait on it.
  void click(HWND button);
  // Posts a menu command to the main window, as choosing it from the menu bar does.
  void chooseMenu(int id);
  // Posts a message to the main window.
  void post(UINT msg, WPARAM wp, LPARAM lp);
  // Replaces a control's text as a paste or the program's own write would (WM_SETTEXT): no key filter.
  void setText(HWND control, const std::wstring& text);
  // Picks an item of a drop-down list as the user's choice does: selected, and the list's parent
  // told of the change.
  void chooseItem(HWND combo, int index);

  // Sends a message whose answer is a structure written to lParam: the buffer lives in the
  // program's memory for the call, and its contents come back.
  std::vector<unsigned char> sendForStruct(HWND w, UINT msg, WPARAM wp, size_t size);

  // The menu bar's items and their drop-downs.
  std::vector<MenuItem> menuBar();
  // Reads the main window from inside the program.
  WindowFacts probeWindow();

  // The process's open handles and its working set in bytes, as the Task Manager shows them.
  DWORD handleCount() const;
  size_t workingSet() const;

  // Asks the window to close (WM_CLOSE) and waits for the process to end; returns its exit code.
  DWORD closeAndWait(Millis limit = kStartLimit);
  std::optional<DWORD> waitExit(Millis limit);

private:
  std::vector<MenuItem> menuBarDirect(HMENU bar);

  PROCESS_INFORMATION process_{};
  HWND main_ = nullptr;
};

}  // namespace cz::e2e
