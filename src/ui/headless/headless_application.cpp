/*
 * Runs the headless event queue on a virtual clock. Scripted actions and running timers each carry
 * a due time and a sequence number from nextOrder_, and runOneDue picks the next one to run,
 * moving now_ only when nothing is due yet. runUntil, processPendingMessages and the modal loop
 * behind showMessageBox all drain the queue through runOneDue, so events that fall due while a box
 * is open still run. Boxes, dialogs and system commands are recorded and answered from the test's
 * callbacks.
 */
#include "ui/headless/headless_application.h"

#include <algorithm>

namespace cz::ui::headless {

void HeadlessApplication::at(std::int64_t ms, std::function<void()> action) {
  // Equal times run in call order: at(100, a) then at(100, b) runs a first.
  actions_.push_back({ms, nextOrder_++, std::move(action)});
}

std::optional<HeadlessApplication::Scheduled> HeadlessApplication::nextEvent() const {
  std::optional<Scheduled> best;
  auto consider = [&](std::int64_t due, std::uint64_t order) {
    if (!best || due < best->due || (due == best->due && order < best->order)) best = Scheduled{due, order};
  };
  for (const Action& a : actions_) consider(a.due, a.order);
  for (const auto& [timer, entry] : timers_) consider(entry.schedule.due(), entry.order);
  return best;
}

std::optional<HeadlessApplication::Scheduled> HeadlessApplication::dueNow() const {
  std::optional<Scheduled> best;
  auto consider = [&](std::int64_t due, std::uint64_t order) {
    if (due > now_) return;
    if (!best || due < best->due || (due == best->due && order < best->order)) best = Scheduled{due, order};
  };
  for (const Action& a : actions_) consider(a.due, a.order);
  // A due action beats any timer, even one due earlier. With a timer due at 90 and an action at
  // 100, at time 100 the action runs first.
  if (best) return best;
  for (const auto& [timer, entry] : timers_) consider(entry.schedule.due(), entry.order);
  return best;
}

bool HeadlessApplication::runOneDue(std::int64_t limitMs) {
  auto next = dueNow();
  if (!next) {
    // Nothing waits: the clock moves on to the earliest event, and whatever falls due with it
    // is handed over in the system's order.
    const auto earliest = nextEvent();
    // When the next event lies beyond the limit, the clock stays where it is.
    if (!earliest || earliest->due > limitMs) return false;
    now_ = std::max(now_, earliest->due);
    next = dueNow();
  }

  auto action = std::find_if(actions_.begin(), actions_.end(), [&](const Action& a) { return a.order == next->order; });
  if (action != actions_.end()) {
    // The action is moved out and erased before it runs, so an action that schedules more through
    // at() cannot invalidate this iterator.
    auto run = std::move(action->run);
    actions_.erase(action);
    dispatch(run);
    return true;
  }
  for (auto& [timer, entry] : timers_) {
    if (entry.order != next->order) continue;
    // A fresh order places the timer behind whatever was queued before its next turn.
    entry.order = nextOrder_++;
    // A tick on a clock's seconds that came before its second waits for it.
    if (timer->earlyForItsSecond()) {
      entry.schedule.setDue(now_ + *timer->msToNextSecond());
      return true;
    }
    // The next tick is fixed before this one runs: the handler may restart the timer, and its
    // own nested pause must see the following ticks fall due.
    const int late = static_cast<int>(entry.schedule.lateness(now_));
    entry.schedule.advancePast(now_);
    if (const auto wait = timer->msToNextSecond()) entry.schedule.setDue(now_ + *wait);
    // The lambda copies the pointer instead of referring into the map entry, which the tick's
    // handler may remove.
    Timer* t = timer;
    dispatch([t, late] { t->tick(late); });
    return true;
  }
  return false;
}

void HeadlessApplication::runUntil(std::int64_t ms) {
  while (!terminated() && runOneDue(ms)) {
  }
  // After a termination the clock stays at the moment the program ended.
  if (!terminated()) now_ = std::max(now_, ms);
}

void HeadlessApplication::processPendingMessages() {
  // With the limit at now_, only events already due run; the clock never moves.
  while (runOneDue(now_)) {
  }
}

// Runs nothing; a negative ms counts as 0. At now 1000 with ms 50, an event due at 1020 gives now
// 1020 and true; one due at 1100 gives now 1050 and false.
bool HeadlessApplication::waitForInputOrTimeout(int ms) {
  const auto next = nextEvent();
  const std::int64_t limit = now_ + std::max(ms, 0);
  if (next && next->due <= limit) {
    now_ = std::max(now_, next->due);
    return true;
  }
  now_ = limit;
  return false;
}

void HeadlessApplication::modalLoop(std::int64_t untilMs) {
  while (runOneDue(untilMs)) {
  }
  // Unlike runUntil, termination does not stop the clock from reaching untilMs.
  now_ = std::max(now_, untilMs);
}

int HeadlessApplication::showMessageBox(const Text& text, const Text& caption, unsigned flags) {
  MessageBoxRecord record{text, caption, flags, now_};
  messageBoxes.push_back(record);
  // Without a callback, the default answer applies: kIdOk, closed at once.
  const MessageBoxAnswer answer = answerMessageBox ? answerMessageBox(record) : MessageBoxAnswer{};
  modalLoop(now_ + answer.afterMs);
  return answer.result;
}

bool HeadlessApplication::executeOpenDialog(OpenDialog& dialog) {
  openDialogStarts.push_back(dialog.fileName);
  // With no callback, the dialog counts as cancelled; the starting name is recorded either way.
  const std::optional<Text> chosen = answerOpenDialog ? answerOpenDialog() : std::nullopt;
  if (!chosen) return false;
  dialog.fileName = *chosen;
  return true;
}

bool HeadlessApplication::sendMessage(Form& form, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  if (form.handleMessage(message, wParam, lParam)) return true;
  defaultHandled.push_back({message, wParam, lParam});
  if (message == kWmSysCommand) {
    // The system looks at the command without its four low bits.
    const std::uintptr_t command = wParam & 0xFFF0;
    // operator[] creates the window's state if it has none yet.
    if (command == kScMinimize) windows_[&form].minimized = true;
    if (command == kScRestore) windows_[&form].minimized = false;
    if (command == kScClose) terminate();
  }
  return false;
}

void HeadlessApplication::taskbarCreated(Form& form) {
  if (form.onTaskbarCreated) dispatch(form.onTaskbarCreated);
}

bool HeadlessApplication::minimized(const Form& form) const {
  const auto found = windows_.find(&form);
  return found != windows_.end() && found->second.minimized;
}

bool HeadlessApplication::formVisible(const Form& form) const {
  const auto found = windows_.find(&form);
  return found != windows_.end() && found->second.visible;
}

void HeadlessApplication::setFormVisible(Form& form, bool visible) { windows_[&form].visible = visible; }

void HeadlessApplication::timerStarted(Timer& timer) {
  // The first tick is due one interval from now, or at the next second boundary for a timer that
  // follows a clock's seconds.
  TimerSchedule schedule(now_, timer.interval());
  if (const auto wait = timer.msToNextSecond()) schedule.setDue(now_ + *wait);
  // Starting a running timer again replaces its entry and gives it a fresh order.
  timers_[&timer] = TimerEntry{schedule, nextOrder_++};
}

void HeadlessApplication::timerStopped(Timer& timer) { timers_.erase(&timer); }

bool HeadlessApplication::tickPending(const Timer& timer) const {
  // The cast only matches the map's non-const key type; find changes nothing.
  const auto found = timers_.find(const_cast<Timer*>(&timer));
  return found != timers_.end() && found->second.schedule.isDue(now_);
}

void typeKeys(Edit& edit, const Text& keys) {
  for (char typed : keys) {
    // If a handler disables the field, the remaining keys are dropped.
    if (!edit.enabled()) return;
    const char key = edit.userKeyPress(typed);
    if (key == 0 || key == '\r' || key == 27) continue;
    Text text = edit.text();
    if (key == '\b') {
      if (!text.empty()) text.pop_back();
    } else {
      // The limit counts bytes. At the limit the character is dropped, but backspace still works.
      if (edit.maxLength > 0 && static_cast<int>(text.size()) >= edit.maxLength) continue;
      text += key;
    }
    edit.nativeTextChanged(text);
  }
}

void pasteText(Edit& edit, const Text& text) {
  if (!edit.enabled()) return;
  std::size_t room = text.size();
  if (edit.maxLength > 0) {
    const auto limit = static_cast<std::size_t>(edit.maxLength);
    // With maxLength 10 and 7 bytes already typed, room is 3; at or over the limit, it is 0.
    room = edit.text().size() >= limit ? 0 : limit - edit.text().size();
  }
  const Text taken = text.substr(0, fittingPrefix(text, room));
  // When nothing fits, the text is unchanged and onChange does not run.
  if (!taken.empty()) edit.nativeTextChanged(edit.text() + taken);
}

}  // namespace cz::ui::headless
