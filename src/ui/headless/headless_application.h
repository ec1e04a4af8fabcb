// The widget layer without windows: a virtual clock that advances only when the loop waits, timers
// that fall due in virtual time, message boxes and file dialogs answered by the test, and user input
// scripted at virtual moments. Nested pauses, ticks during a pause and boxes opened during a pause
// all run in milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ui/application.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/timer_schedule.h"

namespace cz::ui::headless {

struct MessageBoxRecord {
  Text text;
  Text caption;
  unsigned flags = 0;
  std::int64_t openedAtMs = 0;
};

// How the scripted user answers a box: which button, and how long the box stays open (the loop
// keeps dispatching meanwhile, as Windows' modal loop does).
struct MessageBoxAnswer {
  int result = kIdOk;
  int afterMs = 0;
};

// What reached a window's default handling.
struct DefaultHandling {
  unsigned message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  bool operator==(const DefaultHandling&) const = default;
};

class HeadlessApplication : public Application, private TimerService {
public:
  // The stand-ins for the native handles the program passes to the system.
  static constexpr std::uintptr_t kWindowHandle = 0x000100A2;
  static constexpr std::uintptr_t kSmallIconHandle = 0x0002004C;

  HeadlessApplication() = default;

  // Virtual milliseconds since the application was made.
  std::int64_t now() const { return now_; }

  // A user action at a virtual moment; it runs through the dispatcher, like any input.
  void at(std::int64_t ms, std::function<void()> action);
  void after(int ms, std::function<void()> action) { at(now_ + ms, std::move(action)); }

  // The main loop, until the virtual clock reaches ms or the program is asked to end.
  void runUntil(std::int64_t ms);
  void runFor(int ms) { runUntil(now_ + ms); }

  // The thread is held for ms without handling any message (a blocking call): time passes, and
  // whatever falls due meanwhile waits for the loop.
  void busy(int ms) { now_ += ms; }

  // A window message arrives, as the system would send it: the form's handler runs through the
  // dispatcher, and what it leaves gets the default handling, which for a system command minimises,
  // restores or closes the window. True when the form's handler took the message.
  bool sendMessage(Form& form, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
  std::vector<DefaultHandling> defaultHandled;
  // The shell announces a new taskbar to the form's window.
  void taskbarCreated(Form& form);
  bool minimized(const Form& form) const;

  std::vector<MessageBoxRecord> messageBoxes;
  std::function<MessageBoxAnswer(const MessageBoxRecord&)> answerMessageBox;

  // Each opening of the file dialog records the name it starts from; the answer is the chosen
  // path, or nothing for a cancel.
  std::vector<Text> openDialogStarts;
  std::function<std::optional<Text>()> answerOpenDialog;

  void processPendingMessages() override;
  bool waitForInputOrTimeout(int ms) override;
  // The virtual clock from tickCountAtStart, wrapping at 32 bits.
  std::uint32_t tickCount() override { return static_cast<std::uint32_t>(tickCountAtStart + static_cast<std::uint64_t>(now_)); }
  std::uint32_t tickCountAtStart = 0;
  TimerService& timerService() override { return *this; }
  bool executeOpenDialog(OpenDialog& dialog) override;
  // A form's window starts hidden and not minimised, as a real one before it is first shown.
  bool formVisible(const Form& form) const override;
  void setFormVisible(Form& form, bool visible) override;
  std::uintptr_t formHandle(const Form&) const override { return kWindowHandle; }
  // The icon a load would give now: kSmallIconHandle, or the one a test set (an icon loaded at
  // another size, after the taskbar's DPI changed).
  std::uintptr_t smallIconHandle() override { return smallIcon; }
  std::uintptr_t smallIcon = kSmallIconHandle;
  void formDestroyed(Form& form) override { windows_.erase(&form); }

protected:
  int showMessageBox(const Text& text, const Text& caption, unsigned flags) override;

private:
  void timerStarted(Timer& timer) override;
  void timerStopped(Timer& timer) override;
  bool tickPending(const Timer& timer) const override;

  struct Scheduled {
    std::int64_t due;
    std::uint64_t order;
  };
  // The earliest pending event, if any.
  std::optional<Scheduled> nextEvent() const;
  // The event to run at the current moment, as the system's queue hands them over: of those due,
  // input and posted actions first, in their order, and only then a timer's tick.
  std::optional<Scheduled> dueNow() const;
  // Runs the earliest event due at or before limitMs; false when there is none.
  bool runOneDue(std::int64_t limitMs);
  // Runs events as they fall due until the clock reaches untilMs.
  void modalLoop(std::int64_t untilMs);

  struct Action {
    std::int64_t due;
    std::uint64_t order;
    std::function<void()> run;
  };
  struct TimerEntry {
    TimerSchedule schedule;
    std::uint64_t order;
  };

  std::int64_t now_ = 0;
  std::uint64_t nextOrder_ = 0;
  std::vector<Action> actions_;
  std::map<Timer*, TimerEntry> timers_;
  struct WindowState {
    bool visible = false;
    bool minimized = false;
  };
  std::map<const Form*, WindowState> windows_;
};

// Typing as a user does: each character passes the field's key filter; backspace removes the last
// character, carriage return and escape insert nothing, and the field's length limit holds.
void typeKeys(Edit& edit, const Text& keys);
// Pasting as a user does, at the end of the text: no key filter; as much of the text as the field's
// length limit leaves room for, never half a two-byte character.
void pasteText(Edit& edit, const Text& text);

}  // namespace cz::ui::headless
