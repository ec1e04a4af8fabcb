#include "base/errors.h"
#include "widget_contract.h"

#include <string>

namespace cz::contract {

TEST_P(WidgetContract, SettingAnEqualTextRunsNothing) {
  int changes = 0;
  form->edit.onChange = [&] { ++changes; };
  form->edit.setText("12");
  backend->realize(*form);
  form->edit.setText("12");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(backend->shownText(form->edit), "12");
}

TEST_P(WidgetContract, SettingANewTextBeforeTheWindowExistsRunsOneChange) {
  std::vector<Text> seen;
  form->edit.onChange = [&] { seen.push_back(form->edit.text()); };
  form->edit.setText("7");
  ASSERT_EQ(seen, std::vector<Text>{"7"});
  backend->realize(*form);
  EXPECT_EQ(backend->shownText(form->edit), "7");
  EXPECT_EQ(seen.size(), 1u) << "making the native window must not report a change";
}

TEST_P(WidgetContract, SettingANewTextOnALiveControlRunsOneChangeBeforeReturning) {
  backend->realize(*form);
  std::vector<Text> seen;
  form->edit.onChange = [&] { seen.push_back(form->edit.text()); };
  form->edit.setText("关机");
  EXPECT_EQ(seen, std::vector<Text>{"关机"});
  backend->pump(50);
  EXPECT_EQ(seen.size(), 1u) << "the native control's own notification must not run it again";
  EXPECT_EQ(backend->shownText(form->edit), "关机");
}

TEST_P(WidgetContract, ATypedCharacterPassesTheKeyFilterFirst) {
  backend->realize(*form);
  std::vector<Text> textsSeenByFilter;
  std::vector<Text> changes;
  form->edit.onKeyPress = [&](char& key) {
    textsSeenByFilter.push_back(form->edit.text());
    if (key == 'a') key = 0;
  };
  form->edit.onChange = [&] { changes.push_back(form->edit.text()); };
  backend->typeChar(form->edit, '1');
  backend->typeChar(form->edit, 'a');
  backend->typeChar(form->edit, '2');
  EXPECT_EQ(textsSeenByFilter, (std::vector<Text>{"", "1", "1"}));
  EXPECT_EQ(changes, (std::vector<Text>{"1", "12"}));
  EXPECT_EQ(form->edit.text(), "12");
  EXPECT_EQ(backend->shownText(form->edit), "12");
}

TEST_P(WidgetContract, TheLengthLimitHoldsForTypingOnly) {
  backend->realize(*form);
  for (char c : Text("12345")) backend->typeChar(form->edit, c);
  EXPECT_EQ(form->edit.text(), "123");
  form->edit.setText("12345");
  EXPECT_EQ(form->edit.text(), "12345");
}

// The limit counts the program's code page 936 bytes: a Chinese character takes two, and none is
// cut in half.
TEST_P(WidgetContract, TheLengthLimitCountsBytesForTypedAndPastedText) {
  backend->realize(*form);
  std::vector<Text> changes;
  form->edit.onChange = [&] { changes.push_back(form->edit.text()); };
  backend->paste(form->edit, "关机关机");
  EXPECT_EQ(form->edit.text(), "关");
  backend->paste(form->edit, "12");
  EXPECT_EQ(form->edit.text(), "关1");
  backend->typeChar(form->edit, '3');
  backend->paste(form->edit, "4");
  EXPECT_EQ(form->edit.text(), "关1");
  EXPECT_EQ(backend->shownText(form->edit), "关1");
  EXPECT_EQ(changes, (std::vector<Text>{"关", "关1"}));
}

// However a text arrives otherwise than typed (another program, the clipboard, the input method,
// the list), the widget holds what the control shows and runs its change once. No key filter sees
// it, but for the input method's characters, which Windows may hand over as typed ones (WM_CHAR).
TEST_P(WidgetContract, AnUntypedTextReachesTheWidgetOnceWithoutTheKeyFilter) {
  backend->realize(*form);
  int filtered = 0;
  form->other.onKeyPress = [&](char&) { ++filtered; };
  std::vector<Text> changes;
  form->other.onChange = [&] { changes.push_back(form->other.text()); };
  form->combo.onChange = [&] { changes.push_back(form->combo.text()); };
  auto widgetText = [&](ui::Control& control) {
    return &control == &form->combo ? form->combo.text() : form->other.text();
  };
  const struct {
    ui::Control& control;
    TextPath path;
    Text text;
  } cases[] = {
      {form->other, TextPath::SetText, "18:30"},
      {form->other, TextPath::ReplaceSelection, "关机"},
      {form->other, TextPath::Paste, "C:\\运行.bat"},
      {form->other, TextPath::InputMethod, "注"},
      {form->combo, TextPath::SetText, "注销"},
      {form->combo, TextPath::SetTextOfEditPart, "重起"},
      {form->combo, TextPath::ReplaceSelection, "关机 "},
      {form->combo, TextPath::Paste, "注销"},
      {form->combo, TextPath::InputMethod, "关"},
      {form->combo, TextPath::SelectItem, "重起"},
      {form->combo, TextPath::SelectString, "注销"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control.name() + " path " + std::to_string(static_cast<int>(c.path)));
    changes.clear();
    const int filteredBefore = filtered;
    backend->changeText(c.control, c.path, c.text);
    backend->pump(20);
    EXPECT_EQ(backend->shownText(c.control), c.text);
    EXPECT_EQ(widgetText(c.control), c.text);
    EXPECT_EQ(changes, std::vector<Text>{c.text});
    if (c.path != TextPath::InputMethod) {
      EXPECT_EQ(filtered, filteredBefore);
    }
  }
}

TEST_P(WidgetContract, ACheckBoxSetFromCodeRunsItsClickWithTheNewState) {
  backend->realize(*form);
  std::vector<bool> seen;
  form->box.onClick = [&] {
    seen.push_back(form->box.checked());
    // A handler that unticks its own box runs itself again in its unticked branch.
    if (form->box.checked()) form->box.setChecked(false);
  };
  form->box.setChecked(true);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  form->box.setChecked(false);
  EXPECT_EQ(seen.size(), 2u) << "an unchanged state runs nothing";
  EXPECT_FALSE(backend->shownChecked(form->box));
}

TEST_P(WidgetContract, AUsersClickTogglesOnceAndShows) {
  backend->realize(*form);
  int clicks = 0;
  form->box.onClick = [&] { ++clicks; };
  backend->click(form->box);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(form->box.checked());
  EXPECT_TRUE(backend->shownChecked(form->box));
  backend->click(form->box);
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(form->box.checked());
}

TEST_P(WidgetContract, EnabledStateIsMirroredAndADisabledEditKeepsItsText) {
  form->edit.setText("42");
  backend->realize(*form);
  form->edit.setEnabled(false);
  EXPECT_FALSE(backend->shownEnabled(form->edit));
  form->edit.setText("43");
  EXPECT_EQ(form->edit.text(), "43");
  EXPECT_EQ(backend->shownText(form->edit), "43");
  form->edit.setEnabled(true);
  EXPECT_TRUE(backend->shownEnabled(form->edit));
}

TEST_P(WidgetContract, AButtonClickRunsItsHandler) {
  backend->realize(*form);
  int clicks = 0;
  form->button.onClick = [&] { ++clicks; };
  backend->click(form->button);
  EXPECT_EQ(clicks, 1);
}

TEST_P(WidgetContract, AnErrorInAHandlerBecomesOneReportAndTheLoopGoesOn) {
  backend->realize(*form);
  int clicks = 0;
  form->button.onClick = [&] {
    ++clicks;
    throw ConvertError("'1.' is not a valid integer value");
  };
  backend->click(form->button);
  backend->click(form->button);
  EXPECT_EQ(clicks, 2);
  const auto boxes = backend->boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "'1.' is not a valid integer value.");
  EXPECT_EQ(boxes[0].caption, "Contract");
  EXPECT_EQ(boxes[0].flags, ui::kMbOk | ui::kMbIconError);
}

TEST_P(WidgetContract, AnAbortIsSilent) {
  backend->realize(*form);
  form->button.onClick = [] { throw Abort(); };
  backend->click(form->button);
  EXPECT_TRUE(backend->boxes().empty());
}

TEST_P(WidgetContract, AFailingTickIsReportedAndTheTimerStaysEnabled) {
  backend->realize(*form);
  int ticks = 0;
  // The first two ticks fail: the second shows that a failed tick leaves the timer ticking. The later
  // ones succeed, since each report's box keeps dispatching: where answering a box takes longer than
  // an interval, ticks that all failed would open box under box for as long as they came.
  form->timer.onTimer = [&] {
    ++ticks;
    if (ticks <= 2) throw Error("List index out of bounds (" + std::to_string(ticks) + ")");
  };
  form->timer.setEnabled(true);
  for (int waited = 0; ticks < 3 && waited < 20'000; waited += 50) backend->pump(50);
  form->timer.setEnabled(false);
  EXPECT_GE(ticks, 3);
  EXPECT_FALSE(form->timer.enabled());
  const auto boxes = backend->boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "List index out of bounds (1)");
  EXPECT_EQ(boxes[1].text, "List index out of bounds (2)");
}

TEST_P(WidgetContract, EnablingStartsAFreshIntervalAndReEnablingKeepsTheRhythm) {
  backend->realize(*form);
  std::vector<int> ticks;
  int elapsed = 0;
  form->timer.onTimer = [&] { ticks.push_back(elapsed); };
  // Enabled at 0: ticks about 100, 200, 300 ms later. Enabling it again at 150 ms changes nothing.
  form->timer.setEnabled(true);
  backend->pump(150);
  elapsed = 150;
  form->timer.setEnabled(true);
  backend->pump(100);
  elapsed = 250;
  const size_t beforeRestart = ticks.size();
  EXPECT_GE(beforeRestart, 2u) << "re-enabling an enabled timer must not restart its interval";
  // Disabled and enabled again: the next tick comes a full interval later.
  form->timer.setEnabled(false);
  form->timer.setEnabled(true);
  backend->pump(100 - backend->timerSlackMs() - 1);
  EXPECT_EQ(ticks.size(), beforeRestart) << "a restarted timer must wait a full interval";
  backend->pump(2 * backend->timerSlackMs() + 20);
  EXPECT_EQ(ticks.size(), beforeRestart + 1);
  form->timer.setEnabled(false);
  backend->pump(250);
  EXPECT_EQ(ticks.size(), beforeRestart + 1) << "a disabled timer does not tick";
}

// The system hands input and posted messages over before a timer's tick: a click made while the
// thread was held runs before the tick that fell due meanwhile, and its handler sees that tick
// waiting.
TEST_P(WidgetContract, AClickMadeWhileTheThreadWasHeldRunsBeforeTheTickThatFellDue) {
  backend->realize(*form);
  std::vector<std::string> seen;
  form->timer.onTimer = [&] { seen.push_back("tick"); };
  form->box.onClick = [&] { seen.push_back(form->timer.tickPending() ? "click, a tick waiting" : "click"); };
  form->timer.setEnabled(true);
  backend->clickWhileHeld(form->box, 350);
  EXPECT_TRUE(seen.empty()) << "nothing runs while the thread is held";
  backend->app().processPendingMessages();
  form->timer.setEnabled(false);
  EXPECT_EQ(seen, (std::vector<std::string>{"click, a tick waiting", "tick"}));
  EXPECT_FALSE(form->timer.tickPending()) << "a stopped timer has no tick waiting";
}

TEST_P(WidgetContract, PendingInputIsProcessedAndTheWaitReportsIt) {
  backend->realize(*form);
  int ticks = 0;
  form->timer.onTimer = [&] { ++ticks; };
  form->timer.setEnabled(true);
  ui::Application& app = backend->app();
  // No input for 30 ms: the wait times out.
  EXPECT_FALSE(app.waitForInputOrTimeout(30));
  // A tick falls due within the next 200 ms: the wait returns early, and processing runs it.
  bool arrived = false;
  for (int i = 0; i < 10 && !arrived; ++i) arrived = app.waitForInputOrTimeout(200);
  EXPECT_TRUE(arrived);
  app.processPendingMessages();
  EXPECT_GE(ticks, 1);
  form->timer.setEnabled(false);
}

TEST_P(WidgetContract, AQuitRequestDuringAPauseOnlyMarksTheProgramToEnd) {
  backend->realize(*form);
  ui::Application& app = backend->app();
  form->button.onClick = [&] { app.terminate(); };
  backend->click(form->button);
  app.processPendingMessages();
  EXPECT_TRUE(app.terminated());
  EXPECT_EQ(backend->shownText(form->edit), form->edit.text()) << "the window lives on until the main loop ends";
}

// The form's own window messages. What its handler does with a minimise command decides what the
// window shows: taken, the window stays as it was; left, the default handling minimises it; a
// handler that fails is reported and has taken the message all the same.
TEST_P(WidgetContract, AWindowMessageGoesToTheFormsHandlerAndWhatItLeavesToTheDefault) {
  enum class Handler { None, Takes, Leaves, Fails };
  const struct {
    Handler handler;
    bool minimised;
    std::vector<Text> reports;
  } rows[] = {{Handler::None, true, {}},
              {Handler::Takes, false, {}},
              {Handler::Leaves, true, {}},
              {Handler::Fails, false, {"minimise."}}};
  std::vector<std::uintptr_t> commands;
  auto handlerFor = [&](Handler h) -> ui::Form::MessageHandler {
    if (h == Handler::None) return nullptr;
    return [&commands, h](std::uintptr_t command, std::intptr_t) {
      commands.push_back(command);
      if (h == Handler::Fails) throw Error("minimise");
      return h == Handler::Takes;
    };
  };
  backend->realize(*form);
  size_t reportsBefore = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.handler));
    form->setMessageHandler(ui::kWmSysCommand, handlerFor(row.handler));
    commands.clear();
    backend->sendMessage(*form, ui::kWmSysCommand, ui::kScMinimize, 0);
    EXPECT_EQ(commands.size(), row.handler == Handler::None ? 0u : 1u);
    EXPECT_EQ(backend->shownMinimized(*form), row.minimised);
    std::vector<Text> reports;
    const auto boxes = backend->boxes();
    for (size_t i = reportsBefore; i < boxes.size(); ++i) reports.push_back(boxes[i].text);
    reportsBefore = boxes.size();
    EXPECT_EQ(reports, row.reports);
    form->setMessageHandler(ui::kWmSysCommand, nullptr);
    if (backend->shownMinimized(*form)) backend->sendMessage(*form, ui::kWmSysCommand, ui::kScRestore, 0);
    ASSERT_FALSE(backend->shownMinimized(*form));
  }
}

// A private message, such as a tray icon's callback, reaches its handler with both parameters; the
// handler was set before the window existed.
TEST_P(WidgetContract, APrivateMessageReachesItsHandlerWithItsParameters) {
  constexpr unsigned kCallback = 0x07E8;
  std::vector<std::pair<std::uintptr_t, std::intptr_t>> seen;
  form->setMessageHandler(kCallback, [&](std::uintptr_t wParam, std::intptr_t lParam) {
    seen.emplace_back(wParam, lParam);
    return true;
  });
  backend->realize(*form);
  backend->sendMessage(*form, kCallback, 1, ui::kWmLButtonUp);
  backend->sendMessage(*form, kCallback, 1, ui::kWmRButtonUp);
  const std::vector<std::pair<std::uintptr_t, std::intptr_t>> expected{{1, ui::kWmLButtonUp}, {1, ui::kWmRButtonUp}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(backend->boxes().empty());
}

TEST_P(WidgetContract, TheShellsNewTaskbarReachesTheFormThroughTheDispatcher) {
  int announced = 0;
  form->onTaskbarCreated = [&] {
    if (++announced == 2) throw Error("taskbar");
  };
  backend->realize(*form);
  backend->announceTaskbarCreated(*form);
  backend->announceTaskbarCreated(*form);
  EXPECT_EQ(announced, 2);
  const auto boxes = backend->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "taskbar.");
}

// Hidden is not minimised: the window leaves the screen and its timers run on.
TEST_P(WidgetContract, AFormHidesAndShowsItsWindowAndItsTimersRunOnWhileHidden) {
  backend->realize(*form);
  EXPECT_TRUE(form->visible());
  EXPECT_TRUE(backend->shownVisible(*form));
  EXPECT_NE(form->handle(), 0u);
  int ticks = 0;
  form->timer.onTimer = [&] { ++ticks; };
  form->setVisible(false);
  EXPECT_FALSE(form->visible());
  EXPECT_FALSE(backend->shownVisible(*form));
  EXPECT_FALSE(backend->shownMinimized(*form));
  form->timer.setEnabled(true);
  backend->pump(350);
  form->timer.setEnabled(false);
  EXPECT_GE(ticks, 2);
  form->setVisible(true);
  EXPECT_TRUE(form->visible());
  EXPECT_TRUE(backend->shownVisible(*form));
  EXPECT_FALSE(backend->shownMinimized(*form));
}

}  // namespace cz::contract
