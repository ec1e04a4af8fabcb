// The headless loop: virtual time, pauses that keep dispatching, modal boxes, and the error report.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "ui/headless/headless_application.h"

namespace cz::ui::headless {
namespace {

class LoopForm : public Form {
public:
  explicit LoopForm(Application& app) : Form(app) {}
  Timer& timer = ownTimer(1, "timer", 1000, 0);
  Button& button = own<Button>(1, "button", nullptr);
};

// A pause as the firing sequences make it: wait for input or the deadline, handle what came in.
void pause(Application& app, HeadlessApplication& clock, int ms) {
  const std::int64_t deadline = clock.now() + ms;
  std::int64_t remaining = ms;
  while (remaining > 0) {
    if (!app.waitForInputOrTimeout(static_cast<int>(remaining))) break;
    app.processPendingMessages();
    remaining = deadline - clock.now();
  }
}

TEST(HeadlessLoop, TicksFallDueOnTheirScheduleAndRunNestedInsideAPause) {
  HeadlessApplication app;
  LoopForm form(app);
  std::vector<std::int64_t> ticks;
  std::vector<std::int64_t> nested;
  int depth = 0;
  form.timer.onTimer = [&] {
    (depth ? nested : ticks).push_back(app.now());
    if (ticks.size() == 2 && depth == 0) {
      ++depth;
      pause(app, app, 3500);
      --depth;
    }
  };
  form.timer.setEnabled(true);
  app.runFor(7000);
  // The pause started at 2000 and ended at 5500; the ticks in it ran nested.
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{1000, 2000, 6000, 7000}));
  EXPECT_EQ(nested, (std::vector<std::int64_t>{3000, 4000, 5000}));
}

TEST(HeadlessLoop, ABoxOpenedDuringAPauseHoldsThePauseUntilItIsClosed) {
  HeadlessApplication app;
  LoopForm form(app);
  app.answerMessageBox = [](const MessageBoxRecord&) { return MessageBoxAnswer{kIdOk, 10'000}; };
  std::int64_t pauseEnded = -1;
  app.at(100, [&] {
    pause(app, app, 8000);
    pauseEnded = app.now();
  });
  app.at(500, [&] { app.showMessage("时间输入错误！"); });
  app.runFor(20'000);
  EXPECT_EQ(pauseEnded, 10'500);
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].flags, kMbOk);
  EXPECT_EQ(app.messageBoxes[0].openedAtMs, 500);
}

TEST(HeadlessLoop, AZeroOrNegativePauseReturnsAtOnceWithoutHandlingAnything) {
  HeadlessApplication app;
  int ran = 0;
  app.at(0, [&] { ++ran; });
  pause(app, app, 0);
  pause(app, app, -5);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(app.now(), 0);
}

TEST(HeadlessLoop, AQuitRequestDuringAPauseDoesNotShortenIt) {
  HeadlessApplication app;
  std::int64_t pauseEnded = -1;
  app.at(100, [&] {
    pause(app, app, 8000);
    pauseEnded = app.now();
  });
  app.at(1000, [&] { app.terminate(); });
  app.runFor(60'000);
  EXPECT_EQ(pauseEnded, 8100);
  EXPECT_TRUE(app.terminated());
  EXPECT_EQ(app.now(), 8100) << "the main loop ends as soon as the handler returns";
}

TEST(HeadlessLoop, ATimerRestartedInsideItsOwnTickStartsAFreshInterval) {
  HeadlessApplication app;
  LoopForm form(app);
  std::vector<std::int64_t> ticks;
  form.timer.onTimer = [&] {
    ticks.push_back(app.now());
    if (ticks.size() == 1) {
      form.timer.setEnabled(false);
      app.runFor(300);  // busy for a while
      form.timer.setEnabled(true);
    }
  };
  form.timer.setEnabled(true);
  app.runFor(3500);
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{1000, 2300, 3300}));
}

TEST(HeadlessLoop, TicksThatFellDueWhileBusyRunOnceAndTheRhythmHolds) {
  HeadlessApplication app;
  LoopForm form(app);
  std::vector<std::int64_t> ticks;
  form.timer.onTimer = [&] { ticks.push_back(app.now()); };
  form.timer.setEnabled(true);
  // A handler that holds the thread for 2.7 s without handling messages, as a blocking request does.
  app.at(500, [&] { app.busy(2700); });
  app.runFor(4500);
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{3200, 4000}));
}

struct ReportCase {
  const char* message;
  const char* shown;
};

class DefaultErrorReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(DefaultErrorReport, AppendsAFullStopOnlyAfterBytesThatSortAfterIt) {
  HeadlessApplication app;
  app.setTitle("晨钟守时");
  app.dispatch([&] { throw Error(GetParam().message); });
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].text, GetParam().shown);
  EXPECT_EQ(app.messageBoxes[0].caption, "晨钟守时");
  EXPECT_EQ(app.messageBoxes[0].flags, kMbOk | kMbIconError);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, DefaultErrorReport,
    ::testing::Values(ReportCase{"List index out of bounds (1)", "List index out of bounds (1)"},
                      ReportCase{"'1.' is not a valid integer value", "'1.' is not a valid integer value."},
                      ReportCase{"Connection Closed Gracefully.", "Connection Closed Gracefully."},
                      ReportCase{"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found."},
                      ReportCase{"Socket Error # 10061\r\nConnection refused.", "Socket Error # 10061\r\nConnection refused."},
                      ReportCase{"done!", "done!"}, ReportCase{"a-", "a-"}, ReportCase{"x/", "x/."},
                      ReportCase{"错误", "错误."}, ReportCase{"", ""}));

TEST(DefaultErrorReportTest, AnAbortIsSilentAndOtherExceptionsAreReported) {
  HeadlessApplication app;
  app.dispatch([] { throw Abort(); });
  EXPECT_TRUE(app.messageBoxes.empty());
  app.dispatch([] { throw std::runtime_error("boom"); });
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].text, "boom.");
}

}  // namespace
}  // namespace cz::ui::headless
