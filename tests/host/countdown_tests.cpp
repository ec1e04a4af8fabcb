// The countdown in the whole window, in virtual time: arming through either box, the locks, the
// refusals, the per-second display, and the firing sequence with its nested ticks.
#include <gtest/gtest.h>

#include "form_scenario.h"

namespace cz::app {
namespace {

constexpr const char* kShutdown = "ExitWindowsEx 13 0x80000000";
constexpr const char* kPrivilege = "EnablePrivilege SeShutdownPrivilege on";

class Countdown : public FormScenario {
protected:
  void SetUp() override {
    FormScenario::SetUp();
    start(at(2026, 12, 13, 9, 0, 0));
  }
  void setTime(const Text& hours, const Text& minutes) {
    form->edt1.setText(hours);
    form->edt2.setText(minutes);
  }
  // Which of edt1, edt2, Edit1 and btn1 are locked, as "1101".
  Text locks() const {
    Text l;
    for (const ui::Control* c : std::initializer_list<const ui::Control*>{&form->edt1, &form->edt2, &form->Edit1, &form->btn1})
      l += c->enabled() ? '0' : '1';
    return l;
  }
};

TEST_F(Countdown, OneMinuteThroughTheExecuteBoxFiresOnceWithTheShutdown) {
  setTime("0", "1");
  click(form->chk1);
  EXPECT_TRUE(form->Timer1.enabled());
  EXPECT_EQ(form->Timer1.tag, 60);
  EXPECT_EQ(form->countdown.CountdownSeconds, 60);
  EXPECT_EQ(locks(), "1110");
  auto seen = std::make_shared<std::vector<Text>>();
  for (std::int64_t ms : {1'500, 59'500, 60'500, 61'500, 67'500})
    app.at(ms, [this, seen] { seen->push_back(form->lbl6.caption()); });
  app.runFor(120'000);
  // The ticks inside the pause run nested and go negative; none of them fires again.
  EXPECT_EQ(*seen, (std::vector<Text>{"0:0:59", "0:0:1", "0:0:0", "0:0:-1", "0:0:-7"}));
  EXPECT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, kShutdown}));
  EXPECT_EQ(momentOf(kPrivilege), 60'000);
  EXPECT_EQ(momentOf(kShutdown), 68'000);
  EXPECT_EQ(form->lbl6.caption(), "0 秒");
  EXPECT_FALSE(form->Timer1.enabled());
  EXPECT_TRUE(form->chk1.checked()) << "the boxes and the locks stay as they were";
  EXPECT_EQ(locks(), "1110");
  EXPECT_EQ(form->countdown.RemainingSeconds, -8);
}

struct ActionCase {
  const char* text;
  const char* call;  // nullptr: none
};

class CountdownAction : public Countdown, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(CountdownAction, TheActionIsTheListsTextAtFiring) {
  setTime("00", "01");
  chooseAction(form->cbb1, GetParam().text);
  click(form->chk1);
  app.runFor(70'000);
  std::vector<Text> expected{kPrivilege};
  if (GetParam().call) expected.push_back(GetParam().call);
  EXPECT_EQ(system->callTexts(), expected);
  // "0 秒" and the stop come whether or not the text named an action.
  EXPECT_EQ(form->lbl6.caption(), "0 秒");
  EXPECT_FALSE(form->Timer1.enabled());
}

INSTANTIATE_TEST_SUITE_P(Texts, CountdownAction,
                         ::testing::Values(ActionCase{"关机", "ExitWindowsEx 13 0x80000000"}, ActionCase{"重起", "ExitWindowsEx 18 0x80000000"},
                                           ActionCase{"注销", "ExitWindowsEx 16 0x80000000"}, ActionCase{"关机 ", nullptr},
                                           ActionCase{"reboot", nullptr}));

TEST_F(Countdown, TheLargestTypedValuesCountFromTheirFullTotal) {
  setTime("99", "999");
  click(form->chk1);
  EXPECT_EQ(form->countdown.CountdownSeconds, 99 * 3600 + 999 * 60);
  app.runFor(1000);
  EXPECT_EQ(form->lbl6.caption(), "115:38:59");
}

TEST_F(Countdown, AZeroTotalLeavesTheBoxTickedAndTheFieldsLockedAndCountsNothing) {
  setTime("00", "00");
  click(form->chk1);
  EXPECT_TRUE(form->chk1.checked());
  EXPECT_EQ(locks(), "1110");
  EXPECT_FALSE(form->Timer1.enabled());
  EXPECT_EQ(form->Timer1.tag, 0);
  app.runFor(10'000);
  EXPECT_TRUE(system->calls.empty());
  EXPECT_EQ(form->lbl6.caption(), "00:00:00");
}

TEST_F(Countdown, RunFileAloneOpensTheFileAndTakesNoActionAndTheDisplayKeepsTheLastNestedTick) {
  setTime("0", "1");
  form->Edit1.setText("C:\\工具\\备份.bat");
  click(form->chk2);
  EXPECT_EQ(locks(), "1111");
  app.runFor(90'000);
  EXPECT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, "SetCurrentDirectory C:\\工具\\备份.bat",
                                                    "ShellExecute open C:\\工具\\备份.bat"}));
  EXPECT_EQ(momentOf("ShellExecute open C:\\工具\\备份.bat"), 60'000) << "the file opens before the pause";
  EXPECT_EQ(form->lbl6.caption(), "0:0:-8");
  EXPECT_FALSE(form->Timer1.enabled());
}

TEST_F(Countdown, BothBoxesOpenTheFileFirstThenPauseThenAct) {
  setTime("0", "1");
  form->Edit1.setText("D:\\a.txt");
  click(form->chk1);
  click(form->chk2);
  app.runFor(70'000);
  EXPECT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, "SetCurrentDirectory D:\\a.txt",
                                                    "ShellExecute open D:\\a.txt", kShutdown}));
  EXPECT_EQ(momentOf(kShutdown), 68'000);
}

TEST_F(Countdown, TickingTheSecondBoxRestartsTheCountAndKeepsTheRhythm) {
  setTime("0", "1");
  form->Edit1.setText("D:\\a.txt");
  click(form->chk1);
  clickAt(30'500, form->chk2);
  app.runFor(31'000);
  EXPECT_EQ(form->lbl6.caption(), "0:0:59") << "the tick at 31 s is the first after the restart";
  EXPECT_EQ(locks(), "1111");
  app.runFor(60'000);
  EXPECT_EQ(momentOf(kPrivilege), 90'000);
}

// The tick due at 30 s runs late, as when a request held the thread until then, and chk2 is ticked
// 100 ms after it ran: the count restarts from when that tick was due, not from when it ran, so
// however late it was the next tick shows the total less one second and the count fires on the
// rhythm, 60 s after that tick was due.
class CountdownRearmAfterALateTick : public Countdown, public ::testing::WithParamInterface<int> {};

TEST_P(CountdownRearmAfterALateTick, CountsFromWhenTheTickWasDue) {
  const int late = GetParam();
  setTime("0", "1");
  form->Edit1.setText("D:\\a.txt");
  click(form->chk1);
  app.at(29'500, [this, late] { app.busy(500 + late); });
  clickAt(30'000 + late + 100, form->chk2);
  auto seen = std::make_shared<std::vector<Text>>();
  for (std::int64_t ms : {30'000 + late + 50, 31'500, 89'500})
    app.at(ms, [this, seen] { seen->push_back(form->lbl6.caption()); });
  app.runFor(100'000);
  EXPECT_EQ(*seen, (std::vector<Text>{"0:0:30", "0:0:59", "0:0:1"}));
  EXPECT_EQ(momentOf(kPrivilege), 90'000);
}

INSTANTIATE_TEST_SUITE_P(Lateness, CountdownRearmAfterALateTick, ::testing::Values(0, 90, 150, 400, 850),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "ms"; });

// A one-minute count armed at 0 through chk1, then chk2 ticked while a request or another handler
// holds the thread (from holdFromMs until holdToMs) or around it. The system hands the click over
// before a tick that fell due during the hold, so a click queued there is handled first: the
// waiting tick is then the new count's first, shows 0:0:59 whenever it runs, and the count fires
// on the rhythm 59 ticks after it. A click handled after the hold's tick restarts from that tick.
struct RearmCase {
  const char* name;
  std::int64_t holdFromMs, holdToMs;  // no hold when equal
  std::int64_t clickMs;
  std::int64_t firstTickAfterClickMs;
  std::int64_t firesAtMs;
};

class CountdownRearmAroundAHold : public Countdown, public ::testing::WithParamInterface<RearmCase> {};

TEST_P(CountdownRearmAroundAHold, TheFirstTickAfterTheClickShowsTheTotalLessOneAndTheCountFiresOnTheRhythm) {
  const RearmCase c = GetParam();
  setTime("0", "1");
  form->Edit1.setText("D:\\a.txt");
  click(form->chk1);
  if (c.holdToMs > c.holdFromMs)
    app.at(c.holdFromMs, [this, c] { app.busy(static_cast<int>(c.holdToMs - c.holdFromMs)); });
  // Each tick's moment and what it left on the display, and how many had run when chk2 was handled.
  auto ticks = std::make_shared<std::vector<std::pair<std::int64_t, Text>>>();
  form->Timer1.onTimer = [this, ticks, handler = form->Timer1.onTimer] {
    const std::int64_t ranAt = app.now();
    handler();
    ticks->emplace_back(ranAt, form->lbl6.caption());
  };
  auto ticksBeforeClick = std::make_shared<std::size_t>();
  app.at(c.clickMs, [this, ticks, ticksBeforeClick] {
    *ticksBeforeClick = ticks->size();
    form->chk2.userClick();
  });
  app.runFor(150'000);
  ASSERT_GT(ticks->size(), *ticksBeforeClick);
  EXPECT_EQ((*ticks)[*ticksBeforeClick], std::make_pair(c.firstTickAfterClickMs, Text("0:0:59")));
  EXPECT_EQ(momentOf(kPrivilege), c.firesAtMs);
  EXPECT_EQ(momentOf(kShutdown), c.firesAtMs + 8'000);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CountdownRearmAroundAHold,
    ::testing::Values(
        RearmCase{"NoHold", 0, 0, 30'500, 31'000, 90'000},
        // Clicked during a hold, before the tick due at 30 s: that tick runs at the hold's end.
        RearmCase{"QueuedBeforeTheTickDueInTheHold", 29'500, 33'000, 29'800, 33'000, 92'000},
        RearmCase{"QueuedInALongerHold", 29'500, 37'700, 29'800, 37'700, 96'000},
        // Clicked during the hold after ticks fell due: still handled before them.
        RearmCase{"QueuedAfterTheTickFellDue", 29'500, 33'000, 31'200, 33'000, 92'000},
        // The waiting tick runs 950 ms after it was due: it shows 0:0:59 all the same.
        RearmCase{"TheWaitingTickRunsAlmostASecondLate", 29'500, 30'950, 29'800, 30'950, 89'000},
        // Before the count's first tick, which the hold keeps until 3.5 s.
        RearmCase{"BeforeTheFirstTick", 500, 3'500, 600, 3'500, 62'000},
        // Clicked after the hold's tick ran: the tick after it is the first.
        RearmCase{"AfterTheHoldsTick", 29'500, 33'000, 33'400, 34'000, 93'000}),
    [](const ::testing::TestParamInfo<RearmCase>& info) { return std::string(info.param.name); });

// A tick that runs late shows what a tick on time shows: the display is worked out from when it
// was due, so no number is skipped because the thread was held just past it.
TEST_F(Countdown, ATickThatRunsLateShowsTheSecondsLeftAtItsDueMoment) {
  setTime("0", "1");
  click(form->chk1);
  app.at(29'500, [this] { app.busy(1'450); });
  auto seen = std::make_shared<std::vector<Text>>();
  for (std::int64_t ms : {29'900, 30'960, 31'500})
    app.at(ms, [this, seen] { seen->push_back(form->lbl6.caption()); });
  app.runFor(100'000);
  EXPECT_EQ(*seen, (std::vector<Text>{"0:0:31", "0:0:30", "0:0:29"}));
  EXPECT_EQ(momentOf(kPrivilege), 60'000);
}

TEST_F(Countdown, UntickingEitherBoxStopsTheCountAndUnlocksThatBoxsControls) {
  setTime("0", "5");
  form->Edit1.setText("D:\\a.txt");
  click(form->chk1);
  click(form->chk2);
  click(form->chk2);
  EXPECT_FALSE(form->Timer1.enabled()) << "though chk1 stays ticked";
  EXPECT_TRUE(form->chk1.checked());
  EXPECT_EQ(locks(), "0000");

  click(form->chk2);
  EXPECT_TRUE(form->Timer1.enabled());
  click(form->chk1);  // unticks chk1; chk2 stays ticked
  EXPECT_FALSE(form->Timer1.enabled());
  EXPECT_EQ(locks(), "0001") << "unticking chk1 leaves btn1 as chk2 locked it";
  app.runFor(400'000);
  EXPECT_TRUE(system->calls.empty());
}

struct RefusalCase {
  const char* hours;
  const char* minutes;
  const char* path;
  bool runFileBox;
  const char* message;
};

class CountdownRefusal : public Countdown, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CountdownRefusal, AnEmptyFieldIsRefusedWithABoxAndTheBoxUnticked) {
  const RefusalCase c = GetParam();
  setTime(c.hours, c.minutes);
  form->Edit1.setText(c.path);
  ui::CheckBox& box = c.runFileBox ? form->chk2 : form->chk1;
  click(box);
  EXPECT_EQ(boxTexts(), std::vector<Text>{c.message});
  EXPECT_EQ(app.messageBoxes[0].flags, 0u) << "the plain box: no icon";
  EXPECT_EQ(app.messageBoxes[0].caption, "晨钟守时");
  EXPECT_FALSE(box.checked());
  EXPECT_FALSE(form->Timer1.enabled());
  EXPECT_EQ(locks(), "0000");
}

INSTANTIATE_TEST_SUITE_P(Fields, CountdownRefusal,
                         ::testing::Values(RefusalCase{"", "1", "a", false, "时间输入错误！"},
                                           RefusalCase{"1", "", "a", false, "时间输入错误！"},
                                           RefusalCase{"", "1", "a", true, "时间输入错误！"},
                                           RefusalCase{"1", "", "a", true, "时间输入错误！"},
                                           RefusalCase{"1", "1", "", true, "文件路径不可为空！"}));

TEST_F(Countdown, AnEmptyPathWhileCountingStopsTheCountThoughTheExecuteBoxStaysTicked) {
  setTime("0", "1");
  click(form->chk1);
  app.runFor(5000);
  click(form->chk2);
  EXPECT_EQ(boxTexts(), std::vector<Text>{"文件路径不可为空！"});
  EXPECT_FALSE(form->chk2.checked());
  EXPECT_TRUE(form->chk1.checked());
  EXPECT_FALSE(form->Timer1.enabled());
  EXPECT_EQ(locks(), "0000");
}

struct ConversionCase {
  const char* hours;
  const char* minutes;
  bool runFileBox;
  const char* report;
  const char* locksAfter;
};

class CountdownConversion : public Countdown, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(CountdownConversion, ATextThatDoesNotConvertIsReportedAndTheBoxStaysTicked) {
  const ConversionCase c = GetParam();
  setTime(c.hours, c.minutes);
  form->Edit1.setText("D:\\a.txt");
  ui::CheckBox& box = c.runFileBox ? form->chk2 : form->chk1;
  click(box);
  ASSERT_EQ(boxTexts(), std::vector<Text>{c.report});
  EXPECT_EQ(app.messageBoxes[0].flags, 0x10u);
  EXPECT_TRUE(box.checked());
  EXPECT_FALSE(form->Timer1.enabled());
  EXPECT_EQ(form->Timer1.tag, 60);
  EXPECT_EQ(form->countdown.CountdownSeconds, 0);
  EXPECT_EQ(locks(), c.locksAfter);
  click(box);
  EXPECT_EQ(locks(), "0000");
}

INSTANTIATE_TEST_SUITE_P(Texts, CountdownConversion,
                         ::testing::Values(ConversionCase{"0", "1.", false, "'1.' is not a valid integer value.", "0000"},
                                           ConversionCase{".", "1", false, "'.' is not a valid integer value.", "0000"},
                                           ConversionCase{"1.", "1", true, "'1.' is not a valid integer value.", "1111"},
                                           ConversionCase{"0", ".", true, "'.' is not a valid integer value.", "1111"}));

TEST_F(Countdown, UntickingTheExecuteBoxDuringThePauseCancelsTheAction) {
  setTime("0", "1");
  click(form->chk1);
  clickAt(63'500, form->chk1);
  app.runFor(80'000);
  EXPECT_EQ(system->callTexts(), std::vector<Text>{kPrivilege});
  EXPECT_EQ(form->lbl6.caption(), "0:0:-3") << "the display keeps its last negative value";
  EXPECT_FALSE(form->Timer1.enabled());
  EXPECT_EQ(locks(), "0000");
}

TEST_F(Countdown, ReTickingTheExecuteBoxDuringThePauseBringsTheActionBackAndTheNewCountEndsWithIt) {
  setTime("0", "1");
  click(form->chk1);
  clickAt(62'000, form->chk1);
  clickAt(64'000, form->chk1);
  app.runFor(200'000);
  EXPECT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, kShutdown}));
  EXPECT_FALSE(form->Timer1.enabled()) << "the count started in the pause is ended by the firing";
}

TEST_F(Countdown, TheActionChosenDuringThePauseIsTheOneTaken) {
  setTime("0", "1");
  click(form->chk1);
  app.at(65'000, [this] { form->cbb1.nativeTextChanged("注销"); });
  app.runFor(70'000);
  EXPECT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, "ExitWindowsEx 16 0x80000000"}));
}

TEST_F(Countdown, UntickingRunFileDuringThePauseStopsTheTimerButNotTheAction) {
  setTime("0", "1");
  form->Edit1.setText("D:\\a.txt");
  click(form->chk1);
  click(form->chk2);
  clickAt(62'000, form->chk2);
  app.runFor(70'000);
  EXPECT_EQ(momentOf(kShutdown), 68'000);
  EXPECT_EQ(form->lbl6.caption(), "0 秒");
}

TEST_F(Countdown, ClosingDuringThePauseEndsTheProgramOnlyAfterTheAction) {
  setTime("0", "1");
  click(form->chk1);
  app.at(63'000, [this] { app.terminate(); });
  app.runFor(100'000);
  EXPECT_EQ(momentOf(kShutdown), 68'000);
  EXPECT_TRUE(app.terminated());
  EXPECT_EQ(app.now(), 68'000) << "the main loop ends once the firing has returned";
}

TEST_F(Countdown, ArmingAgainAfterAFiringCountsTheEnteredTimeAgain) {
  setTime("0", "1");
  click(form->chk1);
  app.runFor(70'000);
  click(form->chk1);
  click(form->chk1);
  app.runFor(70'000);
  EXPECT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, kShutdown, kPrivilege, kShutdown}));
  EXPECT_EQ(momentOf(kShutdown), 68'000);
  EXPECT_EQ(system->calls.back().atMs, 70'000 + 68'000);
}

// Handlers that hold the thread now and then (the clock correction's request, a box) do not make
// a long countdown late: the ticks keep to the schedule set when it was armed.
TEST_F(Countdown, TwoHoursFireOnTimeThoughOtherHandlersHoldTheThreadEveryTenSeconds) {
  form->Timer3.onTimer = [this] { app.busy(700); };
  form->Timer3.setEnabled(true);
  app.runFor(3'300);
  setTime("2", "0");
  click(form->chk1);
  app.runFor(3 * 3600 * 1000);
  ASSERT_NE(momentOf(kPrivilege), -1);
  const std::int64_t late = momentOf(kPrivilege) - (3'300 + 2 * 3600 * 1000);
  EXPECT_GE(late, 0);
  EXPECT_LT(late, 1000) << "within one timer period";
}

// The clock correction's request holds the thread 8 s in every 10 s, so most ticks are skipped:
// the count follows the awake time, jumping, and fires at the first tick at or after its deadline.
TEST_F(Countdown, AnHourFiresOnTimeThoughARequestHoldsTheThreadEightSecondsInEveryTen) {
  form->Timer3.onTimer = [this] { app.busy(8'000); };
  form->Timer3.setEnabled(true);
  app.runFor(8'500);
  setTime("1", "0");
  click(form->chk1);
  // Each tick shows the whole seconds left: the ones a hold swallowed are gone from the display.
  auto seen = std::make_shared<std::vector<Text>>();
  for (std::int64_t ms : {18'400, 18'600, 19'600})
    app.at(ms, [this, seen] { seen->push_back(form->lbl6.caption()); });
  app.runFor(2 * 3600 * 1000);
  EXPECT_EQ(*seen, (std::vector<Text>{"0:59:51", "0:59:50", "0:59:49"}));
  ASSERT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, kShutdown}));
  const std::int64_t late = momentOf(kPrivilege) - (8'500 + 3600 * 1000);
  EXPECT_GE(late, 0);
  EXPECT_LT(late, 1000) << "within one tick of the deadline";
}

// The deadline falls inside a hold: the firing comes at the tick the hold lets through, once,
// although the count has jumped past zero.
TEST_F(Countdown, ACountThatJumpedPastZeroFiresOnceAtTheFirstTickAfterTheHold) {
  setTime("0", "1");
  click(form->chk1);
  app.at(55'500, [this] { app.busy(7'000); });
  auto seen = std::make_shared<std::vector<Text>>();
  app.at(62'600, [this, seen] { seen->push_back(form->lbl6.caption()); });
  app.runFor(120'000);
  EXPECT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, kShutdown}));
  EXPECT_EQ(momentOf(kPrivilege), 62'500);
  EXPECT_EQ(*seen, std::vector<Text>{"0:0:-2"});
  EXPECT_EQ(momentOf(kShutdown), 70'500);
  EXPECT_EQ(form->lbl6.caption(), "0 秒");
}

// A sleep pauses the count: after waking it goes on from where it stood.
TEST_F(Countdown, ASleepOfTwoHoursPausesTheCount) {
  setTime("0", "10");
  click(form->chk1);
  app.at(300'500, [this] { sleep(2 * 3600 * 1000); });
  auto seen = std::make_shared<std::vector<Text>>();
  app.at(300'500 + 7'200'000 + 100, [this, seen] { seen->push_back(form->lbl6.caption()); });
  app.runFor(4 * 3600 * 1000);
  EXPECT_EQ(*seen, std::vector<Text>{"0:5:0"}) << "the tick at waking shows what was left";
  EXPECT_EQ(momentOf(kPrivilege), 600'000 + 7'200'000) << "two hours later than it would have, not at waking";
  EXPECT_EQ(system->callTexts(), (std::vector<Text>{kPrivilege, kShutdown}));
}

// A tick shows the seconds left rounded up, so ticks on time count down one by one from the total;
// one up to the slack early still counts as on time.
TEST(WholeSecondsLeft, CountsTicksOnTimeAndToleratesSlightlyEarlyOnes) {
  const struct {
    std::int64_t msLeft;
    std::int32_t shown;
  } cases[] = {{60'000, 60}, {59'000, 59}, {58'950, 59}, {59'050, 59}, {59'150, 60}, {1'000, 1},
               {150, 1},     {100, 0},     {0, 0},       {-850, 0},    {-1'000, -1}, {-8'000, -8}};
  for (const auto& c : cases) EXPECT_EQ(scheduling::wholeSecondsLeft(c.msLeft), c.shown) << c.msLeft;
}

}  // namespace
}  // namespace cz::app
