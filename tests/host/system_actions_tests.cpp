// The system actions: which calls reach the system, and the pumped pause in virtual time.
#include <gtest/gtest.h>

#include "base/datetime.h"
#include "os/recording_system.h"
#include "scheduling/system_actions.h"
#include "ui/headless/headless_application.h"

namespace cz::scheduling {
namespace {

using ui::headless::HeadlessApplication;
using ui::headless::MessageBoxAnswer;
using ui::headless::MessageBoxRecord;

// A bare form whose timer, once enabled, ticks every 1000 ms of virtual time; the tests count
// those ticks to see what runs during a pause.
class PauseForm : public ui::Form {
public:
  explicit PauseForm(ui::Application& app) : ui::Form(app) {}
  ui::Timer& timer = ownTimer(1, "timer", 1000, 0);
};

class SystemActionsTest : public ::testing::Test {
protected:
  HeadlessApplication app;
  // The recording system reads its time from the headless application, so the times it stamps on
  // calls follow the virtual clock.
  os::RecordingSystem system{encodeDate(2026, 12, 13), [this] { return app.now(); }};
  SystemActions actions{system, app};
};

// What each action text selects, and the call that reaches the system: the flags (关机 forced, the
// other two forcing only hung programs) and the planned reason 0x80000000 (major and minor "other").
struct ActionCase {
  const char* text;
  std::optional<unsigned> flags;
  const char* call;
};

class PowerActionText : public ::testing::TestWithParam<ActionCase> {};

// Checks both the flag lookup and the call it leads to; a text that selects nothing must reach the
// system with no call at all. Each case builds its own application and system, so no calls carry
// over between cases.
TEST_P(PowerActionText, SelectsItsFlagsByteForByteAndGivesAPlannedReason) {
  const ActionCase c = GetParam();
  EXPECT_EQ(powerActionFlags(c.text), c.flags) << toUtf8(c.text);

  HeadlessApplication app;
  os::RecordingSystem system(0, [&] { return app.now(); });
  SystemActions(system, app).PerformPowerAction(c.text);
  if (c.call)
    EXPECT_EQ(system.callTexts(), std::vector<Text>{c.call});
  else
    EXPECT_TRUE(system.calls.empty()) << toUtf8(c.text);
}

// Texts match byte for byte: a trailing or leading space, the empty text, a near spelling and an
// English word all select nothing. 1|4|8 is 13 and 2|0x10 is 18, the numbers seen in the recorded
// calls.
INSTANTIATE_TEST_SUITE_P(
    Texts, PowerActionText,
    ::testing::Values(ActionCase{"关机", 1u | 4u | 8u, "ExitWindowsEx 13 0x80000000"},
                      ActionCase{"重起", 2u | 0x10u, "ExitWindowsEx 18 0x80000000"},
                      ActionCase{"注销", 0u | 0x10u, "ExitWindowsEx 16 0x80000000"},
                      ActionCase{"关机 ", std::nullopt, nullptr}, ActionCase{" 关机", std::nullopt, nullptr},
                      ActionCase{"", std::nullopt, nullptr}, ActionCase{"重启", std::nullopt, nullptr},
                      ActionCase{"shutdown", std::nullopt, nullptr}));

// The whole file path, not its folder, goes to SetCurrentDirectory, and that call comes before
// ShellExecute.
TEST_F(SystemActionsTest, RunFileOffersTheWholePathAsTheFolderThenOpensIt) {
  actions.RunFile("C:\\工具\\备份.bat");
  EXPECT_EQ(system.callTexts(),
            (std::vector<Text>{"SetCurrentDirectory C:\\工具\\备份.bat", "ShellExecute open C:\\工具\\备份.bat"}));
}

// The answer comes from system.privilegeResult; each call is recorded with its name and on or off,
// whatever the answer.
TEST_F(SystemActionsTest, EnablePrivilegeAnswersWhatTheSystemAnswers) {
  EXPECT_TRUE(actions.EnablePrivilege("SeShutdownPrivilege", true));
  system.privilegeResult = false;
  EXPECT_FALSE(actions.EnablePrivilege("NoSuchPrivilege", false));
  EXPECT_EQ(system.callTexts(),
            (std::vector<Text>{"EnablePrivilege SeShutdownPrivilege on", "EnablePrivilege NoSuchPrivilege off"}));
}

// The second tick pauses 3500 ms inside its own handler, and depth tells the ticks pumped by
// PumpedDelay apart from those of the outer loop. Ticks at 3000, 4000 and 5000 fall within 2000 to
// 5500; afterwards the timer goes on at 6000 and 7000, so no tick is lost or doubled.
TEST_F(SystemActionsTest, TicksRunNestedInsideThePause) {
  PauseForm form(app);
  std::vector<std::int64_t> ticks, nested;
  int depth = 0;
  form.timer.onTimer = [&] {
    (depth ? nested : ticks).push_back(app.now());
    if (ticks.size() == 2 && depth == 0) {
      ++depth;
      actions.PumpedDelay(3500);
      --depth;
    }
  };
  form.timer.setEnabled(true);
  app.runFor(7000);
  // The pause started at 2000 and ended at 5500; the ticks in it ran nested.
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{1000, 2000, 6000, 7000}));
  EXPECT_EQ(nested, (std::vector<std::int64_t>{3000, 4000, 5000}));
}

TEST_F(SystemActionsTest, ABoxOpenedDuringThePauseHoldsItUntilTheBoxIsClosed) {
  // Every box is answered with OK after 10000 ms of virtual time.
  app.answerMessageBox = [](const MessageBoxRecord&) { return MessageBoxAnswer{ui::kIdOk, 10'000}; };
  std::int64_t pauseEnded = -1;
  app.at(100, [&] {
    actions.PumpedDelay(8000);
    pauseEnded = app.now();
  });
  app.at(500, [&] { app.showMessage("时间输入错误！"); });
  app.runFor(20'000);
  // The box opens at 500 and closes at 10500, after the pause's planned end at 8100, and the pause
  // returns only then.
  EXPECT_EQ(pauseEnded, 10'500);
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].openedAtMs, 500);
}

// A pause of 0 or less, down to INT32_MIN, neither moves the clock nor runs the callback that is
// due at 0.
TEST_F(SystemActionsTest, AZeroOrNegativePauseReturnsAtOnceWithoutHandlingAnything) {
  int ran = 0;
  app.at(0, [&] { ++ran; });
  actions.PumpedDelay(0);
  actions.PumpedDelay(-5);
  actions.PumpedDelay(INT32_MIN);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(app.now(), 0);
}

TEST_F(SystemActionsTest, AQuitRequestDuringThePauseDoesNotShortenIt) {
  std::int64_t pauseEnded = -1;
  app.at(100, [&] {
    actions.PumpedDelay(8000);
    pauseEnded = app.now();
  });
  app.at(1000, [&] { app.terminate(); });
  app.runFor(60'000);
  // terminate() at 1000 does not cut the pause short: it still ends at 100 + 8000 = 8100.
  EXPECT_EQ(pauseEnded, 8100);
  EXPECT_TRUE(app.terminated());
  EXPECT_EQ(app.now(), 8100) << "the main loop ends as soon as the handler returns";
}

// The tick count wraps to 0 every 49.7 days; a pause across the wrap keeps its length, whether the
// wrap comes early, in the middle or at the last moment.
TEST_F(SystemActionsTest, ThePauseKeepsItsLengthAcrossTheTickCountsWrap) {
  // The start count sits msBeforeWrap ms below the wrap: 4000 gives 0xFFFFFFFF - 4000 + 1 =
  // 0xFFFFF060, so the count wraps to 0 halfway through the 8000 ms pause; 1 wraps after the first
  // millisecond and 8000 exactly at the end.
  for (const std::uint32_t msBeforeWrap : {1u, 4000u, 7999u, 8000u}) {
    HeadlessApplication local;
    local.tickCountAtStart = 0xFFFFFFFFu - msBeforeWrap + 1;
    os::RecordingSystem sys(0, [&] { return local.now(); });
    PauseForm form(local);
    int ticks = 0;
    form.timer.onTimer = [&] { ++ticks; };
    form.timer.setEnabled(true);
    SystemActions(sys, local).PumpedDelay(8000);
    EXPECT_EQ(local.now(), 8000) << msBeforeWrap << " ms before the wrap";
    // Eight ticks of the 1000 ms timer run during the pause, the last at 8000.
    EXPECT_EQ(ticks, 8) << msBeforeWrap << " ms before the wrap";
  }
}

}  // namespace
}  // namespace cz::scheduling
