// The clock correction: cutting the server time out of the time page, and the ten-second cycle in
// the whole window with a scripted page source and the recording system.
#include <gtest/gtest.h>

#include <optional>

#include "base/errors.h"
#include "clock/server_time_reader.h"
#include "form_scenario.h"
#include "net/memory_stream.h"

namespace cz::app {
namespace {

using clock::ServerTimeReader;
using clock::SplitText;

struct SplitCase {
  const char* text;
  char separator;
  std::vector<Text> pieces;
};

TEST(SplitText, GivesThePiecesBetweenSeparatorsEmptyOnesIncluded) {
  const SplitCase cases[] = {
      {"", ' ', {}},
      {"abc", ' ', {"abc"}},
      {"a  b", ' ', {"a", "", "b"}},
      {" a", ' ', {"", "a"}},
      {"a b ", ' ', {"a", "b", ""}},
      {"23/10/2009", '/', {"23", "10", "2009"}},
      {"/", '/', {"", ""}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(SplitText(c.text, c.separator), c.pieces) << '"' << c.text << '"';
}

class LabelForm : public ui::Form {
public:
  explicit LabelForm(ui::Application& app) : ui::Form(app) {}
  ui::Label& lbl3 = own<ui::Label>(1, "lbl3", nullptr);
};

// A reader over a label of its own; the client is never asked.
class Reader : public ::testing::Test {
protected:
  ui::headless::HeadlessApplication app;
  LabelForm form{app};
  ui::Label& lbl3 = form.lbl3;
  net::MemoryConnector connector;
  net::HttpClient client{net::ClientSettings::timePage(), connector};
  ServerTimeReader reader{{.lbl3 = lbl3}, client};
};

TEST_F(Reader, TheSliceIsTwentyBytesAfterTheFirstMarker) {
  const struct {
    Text page;
    Text slice;
  } cases[] = {
      {"<p>时间: 23/10/2009 16:26:40 时间: 1/1/2000 0:00:00", "23/10/2009 16:26:40 "},
      {"时间: 1/2/3 4:05", "1/2/3 4:05"},
      {"标准时间: ", ""},
      // Without the marker, bytes 6 to 25 of the page.
      {"0123456789abcdefghijklmnopqrstuvwxyz", "56789abcdefghijklmno"},
      {"01234", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    reader.PageText = c.page;
    reader.SliceTime();
    EXPECT_EQ(reader.TimeSlice, c.slice) << toUtf8(c.page);
  }
}

TEST_F(Reader, ShowsTheServerTimeWithTheDateTurnedRound) {
  const struct {
    Text slice;
    Text serverTime;
  } cases[] = {
      {"23/10/2009 16:26:40 ", "2009-10-23 16:26:40"},
      {"23/10/2009 16:26:40x", "2009-10-23 16:26:40x"},
      {"1/2/3/4 5:06:07", "3-2-1 5:06:07"},
      {"23/10/2009 16:26:40 junk", "2009-10-23 16:26:40"},
  };
  for (const auto& c : cases) {
    reader.ShowServerTime(c.slice);
    EXPECT_EQ(reader.ServerTimeText, c.serverTime);
    EXPECT_EQ(lbl3.caption(), "服务器时间: " + c.serverTime);
  }
}

// The first piece missing in reading order is the one reported: fields[2], fields[1], fields[0],
// then the time.
TEST_F(Reader, AMissingPieceIsAListIndexErrorAndChangesNothing) {
  const struct {
    Text slice;
    int index;
  } cases[] = {{"", 0}, {"23/10/2009", 1}, {"10/2009 16:26:40", 2}, {"2009", 2}, {" 16:26:40", 2}};
  reader.ShowServerTime("1/1/2000 0:00:00");
  for (const auto& c : cases) {
    try {
      reader.ShowServerTime(c.slice);
      ADD_FAILURE() << "no error for " << c.slice;
    } catch (const ListIndexError& e) {
      EXPECT_EQ(e.index(), c.index) << c.slice;
      EXPECT_EQ(Text(e.what()), "List index out of bounds (" + std::to_string(c.index) + ")");
    }
    EXPECT_EQ(reader.ServerTimeText, "2000-1-1 0:00:00");
    EXPECT_EQ(lbl3.caption(), "服务器时间: 2000-1-1 0:00:00");
  }
}

// ---- the cycle in the whole window ----

Text answer(const Text& status, const Text& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}
Text timePage(const Text& dayMonthYearTime) { return "<html>香港天文台 标准时间: " + dayMonthYearTime + " </html>"; }

class ClockCorrection : public FormScenario {
protected:
  // Pages are served one connection each, in order.
  void serve(const Text& httpAnswer) { connector.expect().send(httpAnswer).close(); }
  void servePage(const Text& dayMonthYearTime) { serve(answer("200 OK", timePage(dayMonthYearTime))); }
  // A locale whose client time reads like the server's time: yyyy-M-d.
  static LocaleFormats dashedFormats() {
    LocaleFormats f = chineseSimplifiedFormats();
    f.shortDatePattern = "yyyy-M-d";
    f.dateSeparator = '-';
    return f;
  }
  std::vector<Text> clockCalls() const {
    std::vector<Text> calls;
    for (const Text& c : system->callTexts())
      if (c.rfind("SetLocalTime", 0) == 0 || c.rfind("Broadcast", 0) == 0) calls.push_back(c);
    return calls;
  }
};

TEST_F(ClockCorrection, TickingShowsTheClientTimeAtOnceAndFetchesOnlyAfterTenSeconds) {
  start(at(2009, 10, 23, 16, 26, 30));
  servePage("23/10/2009 16:26:40");
  click(form->chk3);
  EXPECT_EQ(form->chk3.caption(), "校时中...");
  EXPECT_EQ(form->lbl7.caption(), "客户机时间: 2009/10/23 16:26:30");
  app.runFor(9'999);
  EXPECT_EQ(connector.connects(), 0);
  EXPECT_EQ(form->lbl3.caption(), "服务器时间：等待获取......");
  app.runFor(1);
  EXPECT_EQ(connector.connects(), 1);
  EXPECT_EQ(form->lbl3.caption(), "服务器时间: 2009-10-23 16:26:40");
}

TEST_F(ClockCorrection, EqualTextsLeaveTheClockAlone) {
  setCurrentLocaleFormats(dashedFormats());
  start(at(2009, 10, 23, 16, 26, 30));
  servePage("23/10/2009 16:26:40");
  click(form->chk3);
  app.runFor(10'000);
  EXPECT_EQ(form->clockCorrection.LocalTimeText, "2009-10-23 16:26:40");
  EXPECT_TRUE(clockCalls().empty());
  EXPECT_EQ(form->lbl7.caption(), "客户机时间: 2009-10-23 16:26:40");
  EXPECT_TRUE(app.messageBoxes.empty());
}

TEST_F(ClockCorrection, DifferentTextsSetTheClockToTheServersSecondAndTellEveryWindow) {
  setCurrentLocaleFormats(dashedFormats());
  start(at(2009, 10, 23, 16, 20, 0, 250));
  servePage("23/10/2009 16:26:40");
  click(form->chk3);
  app.runFor(10'000);
  EXPECT_EQ(clockCalls(), (std::vector<Text>{"SetLocalTime 2009-10-23 16:26:40.500", "Broadcast WM_TIMECHANGE"}));
  EXPECT_EQ(form->clockCorrection.LocalTimeText, "2009-10-23 16:20:10");
  EXPECT_EQ(form->lbl7.caption(), "客户机时间: 2009-10-23 16:26:40") << "lbl7 shows the clock as set";
}

// The clock is set only when it cannot be right: the answer arrived at L, after the round trip R,
// and the page names second S. Under the user's locale (yyyy/M/d) the texts never match byte for
// byte; the values decide. Each case: the clock at the start, R, the page's time, what is set.
struct CorrectionCase {
  DateTime clockAtStart;  // the request goes out 10 s later
  int roundTripMs;
  const char* page;       // day/month/year time
  const char* setTo;      // nullptr: nothing set, nothing broadcast
};

class ClockCorrectionRule : public ClockCorrection, public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(ClockCorrectionRule, SetsTheClockOnlyWhenTheArrivalLiesOutsideTheServersSecondAndTheRoundTrip) {
  const CorrectionCase c = GetParam();
  start(c.clockAtStart);
  heldConnector.roundTripMs = c.roundTripMs;
  servePage(c.page);
  click(form->chk3);
  app.runFor(10'000);
  std::vector<Text> expected;
  if (c.setTo) expected = {Text("SetLocalTime ") + c.setTo, "Broadcast WM_TIMECHANGE"};
  EXPECT_EQ(clockCalls(), expected);
  EXPECT_EQ(form->lbl3.caption(), Text("服务器时间: ") + form->serverTimeReader.ServerTimeText);
  EXPECT_TRUE(app.messageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockCorrectionRule,
    ::testing::Values(
        // L = 16:26:40.250, inside [40, 41): the page agrees, though the texts differ.
        CorrectionCase{at(2009, 10, 23, 16, 26, 30, 250), 0, "23/10/2009 16:26:40", nullptr},
        // L = 16:26:41.200, inside [40, 41.3).
        CorrectionCase{at(2009, 10, 23, 16, 26, 30, 900), 300, "23/10/2009 16:26:40", nullptr},
        // L = 16:26:40.000, the first moment of S.
        CorrectionCase{at(2009, 10, 23, 16, 26, 30, 0), 0, "23/10/2009 16:26:40", nullptr},
        // L = 16:26:39.999: the clock is behind.
        CorrectionCase{at(2009, 10, 23, 16, 26, 29, 999), 0, "23/10/2009 16:26:40", "2009-10-23 16:26:40.500"},
        // L = 16:26:41.300 = S + 1 s + R: the clock is ahead.
        CorrectionCase{at(2009, 10, 23, 16, 26, 31, 0), 300, "23/10/2009 16:26:40", "2009-10-23 16:26:40.650"},
        // L = 16:26:50.450, ten seconds ahead.
        CorrectionCase{at(2009, 10, 23, 16, 26, 40, 50), 400, "23/10/2009 16:26:40", "2009-10-23 16:26:40.700"},
        // Hours off, across midnight.
        CorrectionCase{at(2009, 10, 23, 20, 0, 0), 1'000, "24/10/2009 0:00:09", "2009-10-24 00:00:10.000"}));

TEST_F(ClockCorrection, ARefusedSettingIsNotReportedAndTheBroadcastStillGoes) {
  start(at(2009, 10, 23, 16, 0, 0));
  system->clockSettable = false;
  servePage("23/10/2009 16:26:40");
  click(form->chk3);
  app.runFor(10'000);
  EXPECT_EQ(clockCalls(), (std::vector<Text>{"SetLocalTime 2009-10-23 16:26:40.500", "Broadcast WM_TIMECHANGE"}));
  EXPECT_TRUE(app.messageBoxes.empty());
  EXPECT_EQ(form->lbl7.caption(), "客户机时间: 2009/10/23 16:00:10");
}

TEST_F(ClockCorrection, AFailedRequestIsReportedLeavesTheLabelsAndTheNextCycleTriesAgain) {
  start(at(2009, 10, 23, 16, 0, 0));
  serve(answer("404 Not Found", "gone"));
  servePage("23/10/2009 16:26:40");
  click(form->chk3);
  const Text lbl7Before = form->lbl7.caption();
  app.runFor(10'000);
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].text, "HTTP/1.1 404 Not Found.");
  EXPECT_EQ(app.messageBoxes[0].flags, 0x10u);
  EXPECT_EQ(form->lbl3.caption(), "服务器时间：等待获取......");
  EXPECT_EQ(form->lbl7.caption(), lbl7Before);
  EXPECT_TRUE(clockCalls().empty());
  app.runFor(10'000);
  EXPECT_EQ(form->lbl3.caption(), "服务器时间: 2009-10-23 16:26:40");
  EXPECT_EQ(clockCalls().size(), 2u);
}

TEST_F(ClockCorrection, APageWithoutTheTimeIsAListIndexError) {
  start(at(2009, 10, 23, 16, 0, 0));
  serve(answer("200 OK", "<html>维护中</html>"));
  click(form->chk3);
  app.runFor(10'000);
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].text, "List index out of bounds (2)") << "\")\" sorts before \".\": no full stop";
}

TEST_F(ClockCorrection, UntickingStopsTheCycles) {
  start(at(2009, 10, 23, 16, 0, 0));
  servePage("23/10/2009 16:26:40");
  click(form->chk3);
  app.runFor(10'000);
  click(form->chk3);
  EXPECT_EQ(form->chk3.caption(), "自动校时");
  app.runFor(60'000);
  EXPECT_EQ(connector.connects(), 1);
  EXPECT_EQ(form->lbl3.caption(), "服务器时间: 2009-10-23 16:26:40");
}

// While a report of the cycle is open (its box keeps the timers ticking), later failures are not
// shown; once it is closed, the next failure is.
TEST_F(ClockCorrection, FailingCyclesShowOneReportAtATime) {
  start(at(2009, 10, 23, 16, 0, 0));
  app.answerMessageBox = [](const ui::headless::MessageBoxRecord&) {
    return ui::headless::MessageBoxAnswer{ui::kIdOk, 25'000};
  };
  click(form->chk3);  // nothing is served: every connection is refused
  app.runFor(60'000);
  std::vector<std::int64_t> opened;
  for (const auto& b : app.messageBoxes) opened.push_back(b.openedAtMs);
  EXPECT_EQ(opened, (std::vector<std::int64_t>{10'000, 40'000}));
  EXPECT_EQ(app.messageBoxes[0].text, "Socket Error # 10061\r\nConnection refused.");
  EXPECT_GE(connector.connects(), 5) << "the cycles went on under the open box";
}

}  // namespace
}  // namespace cz::app
