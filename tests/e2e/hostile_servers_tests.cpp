// The real program against a maker's server that misbehaves: the version check fails with a clear
// report within the request's bound of 8 s, the window takes up its ticking again as soon as the
// report is closed, and a hundred failed checks leave no handles or memory behind.
//
// A timed shutdown for a second hours away keeps Timer2 ticking, so lbl7 shows the client time anew
// every second while the window is free. The call-log build runs, so nothing could be switched off.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "call_log.h"
#include "driver.h"
#include "maker_server.h"

namespace cz::e2e {
namespace {

using app::ControlId;
using app::MenuId;

const std::wstring kTimedOut = L"Socket Error # 10060\r\nConnection timed out.";

class HostileServers : public ::testing::Test {
protected:
  void SetUp() override {
    if (options().callLogProgram.empty()) GTEST_SKIP() << "no call-log build given (--call-log-program)";
    if (options().makerHost.empty() || !options().makerHostOnLoopback)
      GTEST_SKIP() << "the maker's host name does not lead to 127.0.0.1 here (--maker-host-on-loopback)";
    server_ = std::make_unique<MakerServer>();
    copy_ = std::make_unique<Copy>(L"hostile");

    // A target twelve hours away is never met in the run.
    program().setText(copy_->control(ControlId::edt3), timeOfDayField(localNow() + 12 * 3600 * kSecond));
    program().click(copy_->control(ControlId::CheckBox2));
    lbl7_ = copy_->control(ControlId::lbl7);
    // The program has just started: on a slow machine its first tick can take a while.
    ASSERT_TRUE(waitUntil([&] { return windowText(lbl7_).rfind(L"客户机时间: ", 0) == 0; }))
        << "the timed shutdown is not ticking: lbl7 shows \"" << narrow(windowText(lbl7_)) << "\", "
        << openBoxes();
  }
  void TearDown() override {
    if (copy_ && program().running() && !HasFailure()) {
      EXPECT_EQ(program().closeAndWait(), 0u);
    }
    copy_.reset();
    server_.reset();
  }

  Program& program() { return copy_->program(); }
  std::string openBoxes() const {
    std::string texts;
    for (HWND box : copy_->program().dialogs()) texts += " [" + narrow(Program::messageBoxText(box)) + "]";
    return texts.empty() ? "no box open" : "open:" + texts;
  }

  // One check against the server as it now behaves: returns the report's text and how long it took
  // from the menu command to the report.
  std::wstring failingCheck(DWORD* tookMs = nullptr) {
    const ULONGLONG start = GetTickCount64();
    program().chooseMenu(app::id(MenuId::N2));
    HWND box = program().waitDialog(L"晨钟守时", 30'000);
    if (tookMs) *tookMs = static_cast<DWORD>(GetTickCount64() - start);
    const std::wstring text = Program::messageBoxText(box);
    program().pressOk(box);
    return text;
  }

  // The client time is shown anew within two ticks: the window handles its timers again.
  bool ticking() {
    const std::wstring shown = windowText(lbl7_);
    return waitUntil([&] { return windowText(lbl7_) != shown; }, 2'500, 20);
  }

  std::unique_ptr<MakerServer> server_;
  std::unique_ptr<Copy> copy_;
  HWND lbl7_ = nullptr;
};

TEST_F(HostileServers, EachFailsTheCheckWithAClearReportWithinTheBound) {
  // A body or header bound (bytes): where the machine is too slow to move that much within the request's
  // time bound, the time bound ends the request first, which is as right, provided that the server
  // could not yet have handed over what the size bound allows.
  constexpr size_t kSizeBound = 1'048'576;
  const struct {
    const char* name;
    Misbehaviour how;
    std::set<std::wstring> reports;
    size_t sizeBound = 0;
  } cases[] = {
      {"trickles a byte a second", Misbehaviour::trickle, {kTimedOut}},
      {"sends a chunked body without end", Misbehaviour::endlessChunks,
       {L"HTTP response body longer than 1048576 bytes."}, kSizeBound},
      {"sends 10 MB of header", Misbehaviour::hugeHeader, {L"HTTP response header longer than 1048576 bytes."},
       kSizeBound},
      // Wine reports a reset that came in before the read as an orderly close.
      {"resets halfway through the body", Misbehaviour::resetMidBody,
       {L"Connection Closed Gracefully.", L"Socket Error # 10054\r\nConnection reset by peer."}},
      // The report adds a full stop only after a character above it.
      {"answers garbage", Misbehaviour::garbage, {L"Invalid HTTP status line: 'SSH-2.0-OpenSSH_9.2'"}},
      {"accepts and stays silent", Misbehaviour::silent, {kTimedOut}},
  };
  size_t posts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->misbehave(c.how);
    DWORD took = 0;
    const std::wstring report = failingCheck(&took);
    const size_t sent = server_->misbehavingBytesSent();
    std::printf("%s: reported after %lu ms, %s bytes sent\n", c.name, static_cast<unsigned long>(took),
                std::to_string(sent).c_str());
    const bool timedOutShortOfTheSizeBound = c.sizeBound != 0 && report == kTimedOut && sent < c.sizeBound;
    EXPECT_TRUE(c.reports.count(report) || timedOutShortOfTheSizeBound) << narrow(report) << " after " << sent << " bytes";
    EXPECT_LT(took, 8'000u + 3'000u) << "past the request's bound";
    size_t seen = 0;
    for (const std::string& r : server_->requests()) seen += r.rfind("POST /banben/guanji.asp ", 0) == 0;
    EXPECT_EQ(seen, ++posts) << "the request did not reach the server";
    EXPECT_TRUE(ticking()) << "the window did not take up its timers again";
  }
  // A well-behaved server is understood again at once.
  server_->answerVersion("HTTP/1.1 200 OK", "bata1");
  EXPECT_EQ(narrow(failingCheck()), narrow(L"已经是最新版本了！"));
}

TEST_F(HostileServers, AHundredFailedChecksLeaveHandlesAndMemoryFlat) {
  const Misbehaviour quick[] = {Misbehaviour::resetMidBody, Misbehaviour::garbage, Misbehaviour::hugeHeader,
                                Misbehaviour::endlessChunks};
  const auto cycles = [&](int count) {
    for (int i = 0; i < count; ++i) {
      server_->misbehave(quick[i % 4]);
      const std::wstring report = failingCheck();
      ASSERT_FALSE(report.empty()) << "cycle " << i;
      ASSERT_EQ(report.find(L"最新版本"), std::wstring::npos) << "cycle " << i << " did not fail";
    }
  };
  // The first rounds load what a check needs once (the sockets' libraries, the box's resources).
  cycles(12);
  const DWORD handlesBefore = program().handleCount();
  const size_t memoryBefore = program().workingSet();
  ASSERT_GT(handlesBefore, 0u) << "the handle count cannot be read";
  cycles(100);
  ASSERT_FALSE(HasFailure());
  const DWORD handlesAfter = program().handleCount();
  const size_t memoryAfter = program().workingSet();
  std::printf("after 100 failed checks: handles %lu -> %lu, working set %.1f -> %.1f MB\n",
              static_cast<unsigned long>(handlesBefore), static_cast<unsigned long>(handlesAfter),
              memoryBefore / 1048576.0, memoryAfter / 1048576.0);
  // A leaked socket, event or thread per check would add a hundred handles; a leaked buffer of the
  // megabyte an answer may hold, a hundred megabytes.
  EXPECT_LE(handlesAfter, handlesBefore + 5);
  EXPECT_LE(memoryAfter, memoryBefore + 8 * 1048576);
  EXPECT_TRUE(ticking());
}

}  // namespace
}  // namespace cz::e2e
