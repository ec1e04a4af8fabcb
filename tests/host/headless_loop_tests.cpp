// The headless loop: virtual time, timers that restart or fall due while busy, and the error report.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "ui/headless/headless_application.h"

namespace cz::ui::headless {
namespace {

// A minimal form whose one timer first ticks at 1000 ms and whose one button give the loop
// something to drive.
class LoopForm : public Form {
public:
  explicit LoopForm(Application& app) : Form(app) {}
  Timer& timer = ownTimer(1, "timer", 1000, 0);
  Button& button = own<Button>(1, "button", nullptr);
};

TEST(HeadlessLoop, ATimerRestartedInsideItsOwnTickStartsAFreshInterval) {
  HeadlessApplication app;
  LoopForm form(app);
  std::vector<std::int64_t> ticks;
  form.timer.onTimer = [&] {
    ticks.push_back(app.now());
    if (ticks.size() == 1) {
      form.timer.setEnabled(false);
      // The nested run moves virtual time to 1300 inside the tick, and re-enabling there starts a
      // new 1000 ms interval, so the later ticks fall at 2300 and 3300 rather than 2000 and 3000.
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
  // The hold lasts from 500 to 3200 and covers the ticks due at 1000, 2000 and 3000. They run only
  // once, at 3200. The next tick still comes at 4000, on the first rhythm, not at 4200.
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{3200, 4000}));
}

struct ReportCase {
  const char* message;
  const char* shown;
};

class DefaultErrorReport : public ::testing::TestWithParam<ReportCase> {};

// A full stop is added only when the last byte sorts above '.' (0x2E). So 'd', '/' and the UTF-8
// bytes of 错误 gain one. ')', '!', '-' and a closing '.' do not. An empty message stays empty.
TEST_P(DefaultErrorReport, AppendsAFullStopOnlyAfterBytesThatSortAfterIt) {
  HeadlessApplication app;
  app.setTitle("晨钟守时");
  // The exception does not reach the test: the loop catches it and shows one box with the
  // application title as its caption.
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
  // Any other std::exception is reported by the same rule, so "boom", which ends in 'm', gains a
  // full stop.
  app.dispatch([] { throw std::runtime_error("boom"); });
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].text, "boom.");
}

}  // namespace
}  // namespace cz::ui::headless
