// The application object: message loop, dispatcher, message boxes and the default error report.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

#include "base/text.h"
#include "ui/timer.h"

namespace cz::ui {

class Form;
class OpenDialog;

// Message box flags and results, with Windows' values.
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbIconError = 0x10;
constexpr unsigned kMbIconInformation = 0x40;
constexpr int kIdOk = 1;

class Application {
public:
  virtual ~Application() = default;

  // Caption of every message box; from the program file's name, never set otherwise.
  const Text& title() const { return title_; }
  void setTitle(Text title) { title_ = std::move(title); }

  // The window that owns message boxes and dialogs.
  Form* mainForm() const { return mainForm_; }
  void setMainForm(Form* form) { mainForm_ = form; }

  // Runs one event's handler. An error that escapes it becomes the default error report (an
  // Abort is silent); either way the caller goes on. Nothing escapes.
  void dispatch(const std::function<void()>& handler) noexcept;

  // The default error report: the message (with "." appended when its last byte sorts after "."),
  // the title as caption, the error icon and one OK button.
  void showException(const std::exception& error);
  static Text reportText(const Text& message);

  // A modal box owned by the main window; it keeps dispatching the thread's messages while open.
  int messageBox(const Text& text, const Text& caption, unsigned flags) { return showMessageBox(text, caption, flags); }
  // The plain box: the text, the title as caption, no icon, one OK button.
  void showMessage(const Text& text) { messageBox(text, title_, kMbOk); }

  // Handles every message now waiting, then returns without waiting for more. A quit request met
  // here only marks the program to end once control is back in the main loop.
  virtual void processPendingMessages() = 0;
  // Sleeps until input arrives (true) or ms have passed (false). Input that is already waiting,
  // even input an earlier look at the queue has seen, ends the wait at once. A failed wait counts
  // as input, so the caller handles messages rather than sleep on.
  virtual bool waitForInputOrTimeout(int ms) = 0;
  // Milliseconds since the system started, wrapping at 32 bits as Windows' tick count does.
  virtual std::uint32_t tickCount() = 0;

  // Asks the main loop to end (closing the main window does this).
  void terminate() { terminated_ = true; }
  bool terminated() const { return terminated_; }

  virtual TimerService& timerService() = 0;
  virtual bool executeOpenDialog(OpenDialog& dialog) = 0;

  // The form is going: a backend lets go of anything of it it still holds, while its widgets exist.
  virtual void formDestroyed(Form& /*form*/) {}

  // The form's window: shown or hidden (not minimised), and its native handle (0 while none).
  virtual bool formVisible(const Form& form) const = 0;
  virtual void setFormVisible(Form& form, bool visible) = 0;
  virtual std::uintptr_t formHandle(const Form& form) const = 0;
  // The form has a handler for this message now (or no longer): a backend may have to let the
  // message reach the window.
  virtual void formHandlesMessage(Form& /*form*/, unsigned /*message*/) {}
  // The program's main icon at the size of the taskbar's notification area, 0 when there is none.
  virtual std::uintptr_t smallIconHandle() = 0;

protected:
  virtual int showMessageBox(const Text& text, const Text& caption, unsigned flags) = 0;

private:
  Text title_;
  Form* mainForm_ = nullptr;
  bool terminated_ = false;
};

// One handler's reports, one at a time. The report's box keeps dispatching, so a timer whose every
// tick fails would stack a new box each interval under the open one; while a report of this handler
// is open, its further errors are dropped, and once the box is closed the next error is shown again.
class OneReportAtATime {
public:
  explicit OneReportAtATime(Application& app) : app_(app) {}
  // Runs the handler; an Abort passes on (the dispatcher keeps it silent), other errors are shown
  // here or dropped. Nothing else escapes.
  void run(const std::function<void()>& handler);
  bool reportOpen() const { return open_; }

private:
  Application& app_;
  bool open_ = false;
};

}  // namespace cz::ui
