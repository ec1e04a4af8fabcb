// A random user against the real program: a seeded list of what a user can do from outside (type,
// paste, pick, click, choose menu commands, go to the tray and back, answer or leave boxes open,
// close the window), mixed with what the world does (the time page and the maker's server answering
// well, late, wrongly or not at all), played against the call-log build under Wine. After every step
// it checks what can be seen from outside:
//   - the program is alive and answers a message within the request's bound (8 s) and some slack;
//   - a power action comes only while an execute box can be ticked, a file opens only while a
//     run-file box can be ticked (through the firing's own SetCurrentDirectory), help and about only
//     after their commands; each clock setting is followed by one broadcast and sets the page's
//     other day, never the time of a page that was right;
//   - a countdown never fires before its total has passed since the arming the driver saw, nor after
//     it was stopped; a timed shutdown never fires before its target second;
//   - every box is one the program's own texts make: the plain boxes and the default error report
//     with its messages (conversion, list index, HTTP status, socket, closed connection, and the
//     client's own texts for answers that are not HTTP).
//
//   random_user.exe <the harness's options, as e2e_driver.exe takes them>
//                   [--seed N] [--minutes M] [--steps K]
//
// The steps come from the seed alone (std::mt19937_64, whose output the standard fixes, mapped to
// choices by plain remainders), so a seed lists the same steps everywhere; each step is carried out
// only when a user could (a click on a disabled control or a hidden window lands nowhere), which
// depends on the program's state at that moment. A failure prints the seed, the rule and the steps
// before it; `--seed N --steps K` plays the same steps again.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "call_log.h"
#include "driver.h"
#include "maker_server.h"
#include "os/system.h"
#include "time_page_server.h"

namespace cz::e2e {
namespace {

using app::ControlId;
using app::MenuId;

// The client's bound on a whole request; a message waits at most one request, and the slack is for
// a loaded machine under Wine.
constexpr Millis kRequestBound = 8'000;
constexpr Millis kAnswerBound = kRequestBound + 7'000;
// A step's posted input is handled within this, however many requests it queued behind.
constexpr Millis kSettleLimit = 90'000;
// Closing during a pause ends the program once the firing sequences (nested ones too) are done.
constexpr Millis kExitLimit = 60'000;
constexpr Stamp kMs = kSecond / 1000;
// Stamps in the log and the driver's come from the same clock, at whole milliseconds.
constexpr Stamp kStampSlack = 20 * kMs;

const std::wstring kFile = L"C:\\运行 文件\\备份.bat";
const std::wstring kFolder = L"C:\\windows";

struct Violation : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------------
// The generator: each step is three draws, whatever the program does, so a seed's steps are fixed.

enum class Kind {
  wait, longWait, typeHours, typeMinutes, pasteTarget, typeTarget, setPath, pickAction, typeAction, clickBox,
  chooseMenu, chooseFile, minimise, trayIcon, newTaskbar, answerBox, burst, close, timePage, makersServer,
  armCountdown, armTimed,
};

struct Weighted {
  Kind kind;
  unsigned weight;
};
// Waits dominate, so that a one-minute count often lives to fire; boxes are answered about as often
// as they open, so some stay open across counts and firings.
constexpr Weighted kWeights[] = {
    {Kind::wait, 30},      {Kind::longWait, 6},   {Kind::typeHours, 3},  {Kind::typeMinutes, 5},
    {Kind::pasteTarget, 7}, {Kind::typeTarget, 1}, {Kind::setPath, 4},    {Kind::pickAction, 4},
    {Kind::typeAction, 2}, {Kind::clickBox, 12},  {Kind::chooseMenu, 4}, {Kind::chooseFile, 1},
    {Kind::minimise, 3},   {Kind::trayIcon, 4},   {Kind::newTaskbar, 1}, {Kind::answerBox, 14},
    {Kind::burst, 3},      {Kind::close, 1},      {Kind::timePage, 4},   {Kind::makersServer, 3},
    {Kind::armCountdown, 3}, {Kind::armTimed, 4},
};

struct Step {
  Kind kind;
  std::uint64_t a, b;
};

class Generator {
public:
  explicit Generator(std::uint64_t seed) : engine_(seed) {}
  Step next() {
    unsigned total = 0;
    for (const Weighted& w : kWeights) total += w.weight;
    unsigned pick = static_cast<unsigned>(engine_() % total);
    Kind kind = Kind::wait;
    for (const Weighted& w : kWeights) {
      if (pick < w.weight) {
        kind = w.kind;
        break;
      }
      pick -= w.weight;
    }
    const std::uint64_t a = engine_(), b = engine_();
    return {kind, a, b};
  }

private:
  std::mt19937_64 engine_;
};

template <typename T, size_t N>
const T& choose(const T (&table)[N], std::uint64_t draw) {
  return table[draw % N];
}

// What each step's draws mean.
const wchar_t* const kHours[] = {L"0", L"00", L"0", L"1", L"", L".", L"a", L"01"};
const wchar_t* const kMinutes[] = {L"1", L"1", L"1", L"2", L"1", L"0", L"", L"1.", L"x", L"01"};
const wchar_t* const kTypedTargets[] = {L"1", L"23", L"7", L"123"};
const wchar_t* const kActionTexts[] = {L"关机 ", L"", L"重启", L"注销"};
const ControlId kBoxes[] = {ControlId::chk1,      ControlId::chk2,
                            ControlId::CheckBox1, ControlId::CheckBox1,
                            ControlId::CheckBox2, ControlId::CheckBox2, ControlId::CheckBox2,
                            ControlId::chk3,      ControlId::chk3};
const MenuId kMenus[] = {MenuId::N2, MenuId::N2, MenuId::N4, MenuId::N6};
const LPARAM kTrayMessages[] = {WM_LBUTTONUP, os::kNinSelect, os::kNinKeySelect, os::kNinBalloonUserClick,
                                WM_RBUTTONUP};
const Millis kHolds[] = {0, 0, 0, 0, 300, 2'000, 5'000, 7'000, 12'000};
const PageAnswer kPageAnswers[] = {PageAnswer::now,     PageAnswer::now,     PageAnswer::now,
                                   PageAnswer::now,     PageAnswer::otherDay, PageAnswer::otherDay,
                                   PageAnswer::noTime,  PageAnswer::notFound, PageAnswer::interim,
                                   PageAnswer::close,   PageAnswer::garbage};
struct MakerAnswer {
  const char* name;
  Misbehaviour how;
  const char* status;
  const char* body;
};
const MakerAnswer kMakerAnswers[] = {
    {"bata1", Misbehaviour::none, "HTTP/1.1 200 OK", "bata1"},
    {"bata1", Misbehaviour::none, "HTTP/1.1 200 OK", "bata1"},
    {"bata2", Misbehaviour::none, "HTTP/1.1 200 OK", "bata2"},
    {"404", Misbehaviour::none, "HTTP/1.1 404 Not Found", ""},
    {"silent", Misbehaviour::silent, "", ""},
    {"trickling", Misbehaviour::trickle, "", ""},
    {"reset mid-body", Misbehaviour::resetMidBody, "", ""},
    {"garbage", Misbehaviour::garbage, "", ""},
};
// A burst: input queued without waiting, often behind a version check that holds the thread.
const ControlId kBurstBoxes[] = {ControlId::chk1, ControlId::chk2, ControlId::CheckBox1, ControlId::CheckBox2,
                                 ControlId::chk3};

const char* boxName(ControlId c) {
  switch (c) {
    case ControlId::chk1: return "chk1";
    case ControlId::chk2: return "chk2";
    case ControlId::CheckBox1: return "CheckBox1";
    case ControlId::CheckBox2: return "CheckBox2";
    case ControlId::chk3: return "chk3";
    case ControlId::edt1: return "edt1";
    case ControlId::edt2: return "edt2";
    case ControlId::edt3: return "edt3";
    case ControlId::Edit1: return "Edit1";
    case ControlId::Edit2: return "Edit2";
    case ControlId::cbb1: return "cbb1";
    case ControlId::cbb2: return "cbb2";
    case ControlId::btn1: return "btn1";
    case ControlId::Button1: return "Button1";
    default: return "?";
  }
}

const char* menuName(MenuId m) {
  switch (m) {
    case MenuId::N2: return "N2 (version check)";
    case MenuId::N4: return "N4 (help)";
    case MenuId::N6: return "N6 (about)";
    default: return "?";
  }
}

const char* pageAnswerName(PageAnswer a) {
  switch (a) {
    case PageAnswer::now: return "the right time";
    case PageAnswer::otherDay: return "another day's time";
    case PageAnswer::noTime: return "a page without the time";
    case PageAnswer::notFound: return "404";
    case PageAnswer::interim: return "100 Continue first";
    case PageAnswer::close: return "a close";
    case PageAnswer::garbage: return "garbage";
  }
  return "?";
}

std::string quoted(const std::wstring& w) { return "\"" + narrow(w) + "\""; }

std::string describe(const Step& s) {
  switch (s.kind) {
    case Kind::wait: return "wait " + std::to_string(200 + s.a % 1300) + " ms";
    case Kind::longWait: return "wait " + std::to_string(3000 + s.a % 9000) + " ms";
    case Kind::typeHours: return "type " + quoted(choose(kHours, s.a)) + " into edt1";
    case Kind::typeMinutes: return "type " + quoted(choose(kMinutes, s.a)) + " into edt2";
    case Kind::pasteTarget: {
      const unsigned k = s.a % 10;
      if (k < 7) return "paste the time of day " + std::to_string(3 + s.b % 18) + " s ahead into edt3";
      return "paste " + quoted(k == 7 ? L"25" : k == 8 ? L"" : L"0:00:01") + " into edt3";
    }
    case Kind::typeTarget: return "type " + quoted(choose(kTypedTargets, s.a)) + " into edt3";
    case Kind::setPath: {
      const wchar_t* const paths[] = {kFile.c_str(), kFile.c_str(), kFolder.c_str(), L""};
      return std::string("paste ") + quoted(choose(paths, s.b)) + " into " + (s.a % 2 ? "Edit1" : "Edit2");
    }
    case Kind::pickAction:
      return std::string("pick item ") + std::to_string(s.b % 3) + " of " + (s.a % 2 ? "cbb1" : "cbb2");
    case Kind::typeAction:
      return "write " + quoted(choose(kActionTexts, s.b)) + " into " + (s.a % 2 ? "cbb1" : "cbb2");
    case Kind::clickBox: return std::string("click ") + boxName(choose(kBoxes, s.a));
    case Kind::chooseMenu: return std::string("choose ") + menuName(choose(kMenus, s.a));
    case Kind::chooseFile: return std::string("click ") + (s.a % 2 ? "btn1" : "Button1") + " (file dialog)";
    case Kind::minimise: return "minimise (to the tray)";
    case Kind::trayIcon: {
      const char* const names[] = {"WM_LBUTTONUP", "NIN_SELECT", "NIN_KEYSELECT", "NIN_BALLOONUSERCLICK",
                                   "WM_RBUTTONUP"};
      return std::string("tray icon: ") + names[s.a % 5];
    }
    case Kind::newTaskbar: return "a new taskbar (TaskbarCreated)";
    case Kind::answerBox: return "answer the box in front";
    case Kind::burst: {
      std::string d = "burst without waiting:";
      if (s.b & 1) d += " N2";
      const unsigned n = 2 + s.a % 4;
      for (unsigned i = 0; i < n; ++i) d += std::string(" ") + boxName(kBurstBoxes[(s.b >> (1 + 3 * i)) % 5]);
      return d;
    }
    case Kind::close: return "close the window";
    case Kind::timePage: {
      const Millis hold = choose(kHolds, s.b);
      return std::string("time page: ") + pageAnswerName(choose(kPageAnswers, s.a)) +
             (hold ? " after " + std::to_string(hold) + " ms" : "") + ((s.b >> 8) & 1 ? ", kept alive" : "");
    }
    case Kind::makersServer: return std::string("maker's server: ") + choose(kMakerAnswers, s.a).name;
    case Kind::armCountdown:
      return s.a % 3 == 0 ? "arm a one-minute countdown that opens a file only (unless chk2 is ticked): answer the "
                            "boxes, untick chk1, \"0\" into edt1, \"1\" into edt2, a path into Edit1, tick chk2"
                          : "arm a one-minute countdown (unless chk1 is ticked): answer the boxes, \"0\" into edt1, "
                            "\"1\" into edt2, tick chk1";
    case Kind::armTimed: {
      const bool file = s.a % 3 == 0, fileOnly = file && (s.a / 3) % 2 == 0;
      return "arm a timed shutdown " + std::to_string(5 + s.b % 15) + " s ahead: answer the boxes, " +
             (fileOnly ? "untick CheckBox1 and CheckBox2, a path into Edit2, "
              : file   ? "untick CheckBox1, a path into Edit2, "
                       : "untick CheckBox2, ") +
             "paste the time into edt3, tick " + (file ? "CheckBox1" : "CheckBox2");
    }
  }
  return "?";
}

// ---------------------------------------------------------------------------------------------------
// What the driver saw.

// The boxes and fields, read after the program has handled every earlier input.
struct Sample {
  Stamp start = 0, end = 0;
  std::map<ControlId, bool> ticked;
  std::wstring hours, minutes, target, path1;
};

// A click on a countdown box, and what it certainly did to the count.
struct CountClick {
  enum What { arming, stop, unknown } what = unknown;
  Stamp posted = 0, settled = 0;
  int total = 0;  // seconds, for an arming
  bool fired = false;
};

bool digitsOnly(const std::wstring& t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

std::wstring hhmmss(Stamp at) {
  FILETIME ft{static_cast<DWORD>(at), static_cast<DWORD>(at >> 32)};
  SYSTEMTIME t;
  FileTimeToSystemTime(&ft, &t);
  wchar_t text[40];
  swprintf(text, 40, L"%02u:%02u:%02u.%03u", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

Stamp dayOf(Stamp at) {
  constexpr Stamp day = 86'400 * kSecond;
  return at / day * day;
}

// The target second of a time-of-day text on `day`: a moment, never (a time the parse refuses, or an
// empty field, which cannot be armed), or unknown (forms this reading does not follow).
struct Target {
  enum { at, never, unknown } kind = unknown;
  Stamp moment = 0;
};
Target targetOf(const std::wstring& text, Stamp day) {
  if (text.empty()) return {Target::never, 0};
  std::vector<std::wstring> parts{L""};
  for (wchar_t c : text) {
    if (c == L':')
      parts.emplace_back();
    else if (c >= L'0' && c <= L'9')
      parts.back() += c;
    else
      return {};
  }
  if (parts.size() > 3) return {};
  long v[3] = {0, 0, 0};
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty() || parts[i].size() > 4) return {};
    v[i] = std::stol(parts[i]);
  }
  if (v[0] > 23 || v[1] > 59 || v[2] > 59) return {Target::never, 0};
  return {Target::at, day + (v[0] * 3600 + v[1] * 60 + v[2]) * kSecond};
}

struct Stats {
  unsigned steps = 0, skipped = 0, copies = 0, countdownFirings = 0, timedFirings = 0, powerActions = 0,
           filesOpened = 0, clockSettings = 0, boxes = 0, checkedFirings = 0;
  Millis slowestAnswer = 0;
  std::map<std::string, unsigned> boxTexts;
};

// ---------------------------------------------------------------------------------------------------

class RandomUser {
public:
  RandomUser(std::uint64_t seed, double minutes, long steps) : seed_(seed), minutes_(minutes), maxSteps_(steps) {}

  int run() {
    std::printf("random user: seed %llu, %s\n", static_cast<unsigned long long>(seed_),
                maxSteps_ > 0 ? (std::to_string(maxSteps_) + " steps").c_str()
                              : (std::to_string(minutes_) + " minutes").c_str());
    std::fflush(stdout);
    Generator generator(seed_);
    runStart_ = GetTickCount64();
    std::thread watch([this] { watchdog(); });
    struct Join {
      RandomUser* self;
      std::thread& t;
      ~Join() {
        self->stopWatch_ = true;
        t.join();
      }
    } join{this, watch};
    try {
      maker_ = std::make_unique<MakerServer>();
      page_ = std::make_unique<TimePageServer>();
      startCopy();
      for (long i = 0;; ++i) {
        if (maxSteps_ > 0 ? i >= maxSteps_ : (GetTickCount64() - runStart_) >= minutes_ * 60'000) break;
        stepIndex_ = i;
        const Step step = generator.next();
        const std::string what = describe(step);
        std::printf("%8.1f s  %s  #%ld %s\n", elapsed(), narrow(hhmmss(localNow())).c_str(), i, what.c_str());
        std::fflush(stdout);
        const std::string note = play(step);
        if (!note.empty()) std::printf("            (%s)\n", note.c_str());
        std::fflush(stdout);
        ++stats_.steps;
        if (!note.empty() && note.rfind("skipped", 0) == 0) ++stats_.skipped;
        afterStep();
      }
      stepIndex_ = -1;
      std::printf("%8.1f s  closing at the end of the run\n", elapsed());
      closeCopy();
    } catch (const Violation& v) {
      return fail("rule broken", v.what());
    } catch (const E2eError& e) {
      return fail("the driver could not go on (the program hung or went away)", e.what());
    }
    page_.reset();
    maker_.reset();
    summary();
    std::printf("random user: passed (seed %llu)\n", static_cast<unsigned long long>(seed_));
    return 0;
  }

private:
  double elapsed() const { return (GetTickCount64() - runStart_) / 1000.0; }

  int fail(const char* kind, const std::string& what) {
    std::printf("\n\nrandom user: FAILED, seed %llu, %s%s:\n  %s\n", static_cast<unsigned long long>(seed_),
                kind, stepIndex_ >= 0 ? (" at step #" + std::to_string(stepIndex_)).c_str() : " while closing",
                what.c_str());
    std::printf("the steps before it are listed above; to play them again:\n  scripts/random-user --seed %llu --steps %ld\n",
                static_cast<unsigned long long>(seed_), stepIndex_ >= 0 ? stepIndex_ + 1 : stats_.steps);
    summary();
    std::fflush(stdout);
    return 1;
  }

  void summary() {
    std::printf(
        "random user: %u steps (%u could not be made), %u copies of the program, %u countdown and %u timed "
        "firings (%u checked against their arming), %u power actions, %u files opened, %u clock settings, %u "
        "boxes, slowest answer %lu ms\n",
        stats_.steps, stats_.skipped, stats_.copies, stats_.countdownFirings, stats_.timedFirings,
        stats_.checkedFirings, stats_.powerActions, stats_.filesOpened, stats_.clockSettings, stats_.boxes,
        static_cast<unsigned long>(stats_.slowestAnswer));
    for (const auto& [text, n] : stats_.boxTexts) std::printf("  %3u x box %s\n", n, text.c_str());
    std::fflush(stdout);
  }

  // --- The program --------------------------------------------------------------------------------

  void startCopy() {
    ++stats_.copies;
    copy_.reset();
    copy_ = std::make_unique<Copy>(L"random-user-" + std::to_wstring(stats_.copies));
    copyStart_ = localNow();
    copyStarted_ = GetTickCount64();
    samples_.clear();
    clicks_.clear();
    countClicks_.clear();
    menuPosts_.clear();
    seenDialogs_.clear();
    longestBox_ = 0;
    callsDone_ = 0;
    paths_ = {};
    marker_ = 0;
    edit2_ = copy_->control(ControlId::Edit2);
    watched_ = program().mainWindow();
    std::printf("%8.1f s  started copy %u of the call-log build\n", elapsed(), stats_.copies);
    takeSample();
  }

  Program& program() { return copy_->program(); }
  HWND main() { return program().mainWindow(); }
  HWND control(ControlId c) { return copy_->control(c); }

  // A user reaches a control only in a shown window that no box holds.
  bool reachable(HWND w) {
    return IsWindowVisible(main()) && IsWindowEnabled(main()) && IsWindowEnabled(w) && IsWindowVisible(w);
  }

  void postClick(ControlId box) {
    clicks_[box].push_back(localNow());
    program().click(control(box));
  }

  // Posts a marker behind all input so far and waits until the program has handled it (in a box's
  // loop or a pause, where it handles input, as much as in the main loop); then reads the state.
  void settle() {
    marker_ = marker_ == 0x7FFFFFF0 ? 0x7FFFFFF1 : 0x7FFFFFF0;
    PostMessageW(edit2_, EM_SETLIMITTEXT, marker_, 0);
    if (!waitUntil([&] { return static_cast<unsigned>(sendWithLimit(edit2_, EM_GETLIMITTEXT)) == marker_; },
                   kSettleLimit, 20))
      throw Violation("the program did not get through its input within " + std::to_string(kSettleLimit / 1000) + " s");
    takeSample();
  }

  void takeSample() {
    Sample s;
    s.start = localNow();
    for (ControlId b : {ControlId::chk1, ControlId::chk2, ControlId::CheckBox1, ControlId::CheckBox2, ControlId::chk3})
      s.ticked[b] = sendWithLimit(control(b), BM_GETCHECK) == BST_CHECKED;
    s.hours = windowText(control(ControlId::edt1));
    s.minutes = windowText(control(ControlId::edt2));
    s.target = windowText(control(ControlId::edt3));
    s.path1 = windowText(control(ControlId::Edit1));
    s.end = localNow();
    samples_.push_back(std::move(s));
  }

  // A thread of its own asks the window for an answer every fifth of a second, whatever the steps
  // wait for: the program's thread may be in one request, but never longer.
  void watchdog() {
    while (!stopWatch_) {
      HWND w = watched_.load();
      if (w) {
        const ULONGLONG start = GetTickCount64();
        DWORD_PTR result = 0;
        const bool answered = SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerBound, &result) != 0;
        const Millis took = static_cast<Millis>(GetTickCount64() - start);
        std::lock_guard<std::mutex> lock(watchMutex_);
        if (w == watched_.load()) {
          slowest_ = std::max(slowest_, took);
          if (!answered && IsWindow(w) && watchFailure_.empty())
            watchFailure_ = "the window gave no answer to a message for " + std::to_string(took) +
                            " ms, beyond a request's bound";
        }
      }
      Sleep(200);
    }
  }

  void checkAlive() {
    if (!program().running()) {
      const auto code = program().waitExit(0);
      throw Violation("the program ended by itself, exit code " + std::to_string(code ? *code : 0));
    }
    std::lock_guard<std::mutex> lock(watchMutex_);
    stats_.slowestAnswer = slowest_;
    if (!watchFailure_.empty()) throw Violation(watchFailure_);
  }

  // --- Steps ---------------------------------------------------------------------------------------

  std::string play(const Step& s) {
    switch (s.kind) {
      case Kind::wait: watch(200 + s.a % 1300); return {};
      case Kind::longWait: watch(3000 + s.a % 9000); return {};
      case Kind::typeHours: return type(ControlId::edt1, choose(kHours, s.a));
      case Kind::typeMinutes: return type(ControlId::edt2, choose(kMinutes, s.a));
      case Kind::typeTarget: return type(ControlId::edt3, choose(kTypedTargets, s.a));
      case Kind::pasteTarget: {
        const unsigned k = s.a % 10;
        const std::wstring text = k < 7   ? timeOfDayField(localNow() + (3 + s.b % 18) * kSecond)
                                  : k == 7 ? L"25"
                                  : k == 8 ? L""
                                           : L"0:00:01";
        return paste(control(ControlId::edt3), text);
      }
      case Kind::setPath: {
        const std::wstring paths[] = {kFile, kFile, kFolder, L""};
        const std::wstring& path = choose(paths, s.b);
        if (!path.empty()) paths_.insert(path);
        return paste(control(s.a % 2 ? ControlId::Edit1 : ControlId::Edit2), path);
      }
      case Kind::pickAction: {
        HWND combo = control(s.a % 2 ? ControlId::cbb1 : ControlId::cbb2);
        if (!reachable(combo)) return "skipped: out of reach";
        program().chooseItem(combo, static_cast<int>(s.b % 3));
        settle();
        return {};
      }
      case Kind::typeAction: {
        HWND combo = control(s.a % 2 ? ControlId::cbb1 : ControlId::cbb2);
        if (!reachable(combo)) return "skipped: out of reach";
        program().setText(FindWindowExW(combo, nullptr, L"Edit", nullptr), choose(kActionTexts, s.b));
        settle();
        return {};
      }
      case Kind::clickBox: return clickBox(choose(kBoxes, s.a));
      case Kind::chooseMenu: {
        if (!IsWindowVisible(main()) || !IsWindowEnabled(main())) return "skipped: out of reach";
        const MenuId m = choose(kMenus, s.a);
        menuPosts_[m].push_back(localNow());
        program().chooseMenu(app::id(m));
        settle();
        return {};
      }
      case Kind::chooseFile: {
        const ControlId button = s.a % 2 ? ControlId::btn1 : ControlId::Button1;
        if (!reachable(control(button))) return "skipped: out of reach";
        program().click(control(button));
        settle();
        return {};
      }
      case Kind::minimise:
        if (!IsWindowVisible(main()) || !IsWindowEnabled(main())) return "skipped: out of reach";
        program().post(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        settle();
        return {};
      case Kind::trayIcon:
        // The icon is there only while the window is hidden.
        if (IsWindowVisible(main())) return "skipped: no icon";
        program().post(app::kTrayCallbackMessage, app::kTrayIconId, choose(kTrayMessages, s.a));
        settle();
        return {};
      case Kind::newTaskbar:
        program().post(RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        settle();
        return {};
      case Kind::answerBox: return answerBox() ? std::string() : "skipped: no box";
      case Kind::burst: return burst(s);
      case Kind::close: {
        if (GetTickCount64() - copyStarted_ < 20'000) return "skipped: the copy is young";
        if (!IsWindowVisible(main()) || !IsWindowEnabled(main())) return "skipped: out of reach";
        closeCopy();
        startCopy();
        return {};
      }
      case Kind::timePage:
        page_->setMode({choose(kPageAnswers, s.a), choose(kHolds, s.b), ((s.b >> 8) & 1) != 0});
        return {};
      case Kind::armCountdown: {
        // A user set on arming answers the boxes first; a count already running is left to run. One
        // in three opens a file only, with "执行" unticked.
        const bool fileOnly = s.a % 3 == 0;
        const ControlId box = fileOnly ? ControlId::chk2 : ControlId::chk1;
        clearBoxes();
        if (samples_.back().ticked.at(box)) return std::string(boxName(box)) + " already ticked";
        std::string note;
        const auto add = [&](const std::string& n) { note += (note.empty() || n.empty() ? "" : ", ") + n; };
        if (fileOnly && samples_.back().ticked.at(ControlId::chk1)) add(clickBox(ControlId::chk1));
        const std::string hours = type(ControlId::edt1, L"0"), minutes = type(ControlId::edt2, L"1");
        if (!hours.empty() || !minutes.empty()) add("fields out of reach");
        if (fileOnly) {
          paths_.insert(kFile);
          add(paste(control(ControlId::Edit1), kFile));
        }
        add(clickBox(box));
        return note;
      }
      case Kind::armTimed: {
        // One in three opens a file, half of those without "执行".
        const bool file = s.a % 3 == 0, fileOnly = file && (s.a / 3) % 2 == 0;
        const ControlId box = file ? ControlId::CheckBox1 : ControlId::CheckBox2;
        clearBoxes();
        std::string note;
        const auto add = [&](const std::string& n) { note += (note.empty() || n.empty() ? "" : ", ") + n; };
        if (samples_.back().ticked.at(box)) add(clickBox(box));
        if (fileOnly && samples_.back().ticked.at(ControlId::CheckBox2)) add(clickBox(ControlId::CheckBox2));
        if (file) {
          paths_.insert(kFile);
          add(paste(control(ControlId::Edit2), kFile));
        }
        add(paste(control(ControlId::edt3), timeOfDayField(localNow() + (5 + s.b % 15) * kSecond)));
        add(clickBox(box));
        return note;
      }
      case Kind::makersServer: {
        const MakerAnswer& m = choose(kMakerAnswers, s.a);
        if (m.how == Misbehaviour::none)
          maker_->answerVersion(m.status, m.body);
        else
          maker_->misbehave(m.how);
        return {};
      }
    }
    return {};
  }

  void clearBoxes() {
    for (int i = 0; i < 4 && answerBox(); ++i) {
    }
  }

  // Time passes; boxes that open meanwhile are seen as they come.
  void watch(Millis ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
      Sleep(std::min<ULONGLONG>(250, end - GetTickCount64()));
      checkDialogs();
    }
  }

  std::string type(ControlId field, const std::wstring& text) {
    HWND edit = control(field);
    if (!reachable(edit)) return "skipped: out of reach";
    sendWithLimit(edit, EM_SETSEL, 0, -1);
    if (text.empty())
      program().typeChar(edit, L'\b');
    else
      for (wchar_t c : text) program().typeChar(edit, c);
    settle();
    return {};
  }

  // Text put in as a paste puts it, past the key filter.
  std::string paste(HWND edit, const std::wstring& text) {
    if (!reachable(edit)) return "skipped: out of reach";
    program().setText(edit, text);
    settle();
    return {};
  }

  std::string clickBox(ControlId box) {
    if (!reachable(control(box))) return "skipped: out of reach";
    const Sample before = samples_.back();
    const size_t boxesBefore = program().dialogs().size();
    const Stamp posted = localNow();
    postClick(box);
    settle();
    if (box != ControlId::chk1 && box != ControlId::chk2) return {};
    // What the click certainly did to the count, when that can be told from outside.
    const Sample& after = samples_.back();
    CountClick c;
    c.posted = posted;
    c.settled = after.end;
    const bool quiet = boxesBefore == 0 && program().dialogs().empty();
    if (quiet && before.ticked.at(box) && !after.ticked.at(box)) c.what = CountClick::stop;
    if (quiet && !before.ticked.at(box) && after.ticked.at(box) && digitsOnly(after.hours) &&
        digitsOnly(after.minutes) && (box == ControlId::chk1 || !after.path1.empty())) {
      c.total = std::stoi(after.hours) * 3600 + std::stoi(after.minutes) * 60;
      if (c.total > 0) c.what = CountClick::arming;
    }
    countClicks_.push_back(c);
    return c.what == CountClick::arming ? "armed " + std::to_string(c.total) + " s"
           : c.what == CountClick::stop ? "stopped"
                                        : std::string();
  }

  std::string burst(const Step& s) {
    if (!IsWindowVisible(main()) || !IsWindowEnabled(main())) return "skipped: out of reach";
    std::string note;
    if (s.b & 1) {
      menuPosts_[MenuId::N2].push_back(localNow());
      program().chooseMenu(app::id(MenuId::N2));
    }
    const unsigned n = 2 + s.a % 4;
    for (unsigned i = 0; i < n; ++i) {
      const ControlId box = kBurstBoxes[(s.b >> (1 + 3 * i)) % 5];
      // The window as the user sees it: a hung window still looks the same, and takes the click later.
      if (!IsWindowEnabled(control(box)) || !IsWindowEnabled(main())) {
        note += std::string(note.empty() ? "" : ", ") + boxName(box) + " out of reach";
        continue;
      }
      const Stamp posted = localNow();
      postClick(box);
      if (box == ControlId::chk1 || box == ControlId::chk2) countClicks_.push_back({CountClick::unknown, posted, 0, 0});
    }
    settle();
    for (CountClick& c : countClicks_)
      if (c.settled == 0) c.settled = samples_.back().end;
    return note;
  }

  // The box in front, answered as a user answers it: OK for a message, Cancel for the file dialog.
  bool answerBox(bool settleAfter = true) {
    const std::vector<HWND> boxes = program().dialogs();
    if (boxes.empty()) return false;
    checkDialogs();
    HWND box = boxes.front();
    const bool message = GetDlgItem(box, 0xFFFF) != nullptr;
    const int button = message ? IDOK : IDCANCEL;
    PostMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0);
    if (!waitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kAnswerBound)) {
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
      if (!waitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kAnswerBound))
        throw Violation("a box did not close when answered: " + quoted(windowText(box)));
    }
    if (settleAfter) settle();
    return true;
  }

  // Closing: the user answers every box that comes until the program has gone.
  void closeCopy() {
    checkAlive();
    watched_ = nullptr;
    const ULONGLONG end = GetTickCount64() + kExitLimit;
    bool asked = false;
    while (program().running()) {
      if (GetTickCount64() >= end)
        throw Violation("the program did not end within " + std::to_string(kExitLimit / 1000) + " s of closing");
      checkDialogs();
      if (!program().dialogs().empty()) {
        // The window may go as soon as the last box does.
        answerBox(false);
        continue;
      }
      if (!asked && IsWindow(main()) && IsWindowEnabled(main())) {
        PostMessageW(main(), WM_CLOSE, 0, 0);
        asked = true;
      }
      Sleep(100);
    }
    const auto code = program().waitExit(0);
    if (!code || *code != 0) throw Violation("the program ended with exit code " + std::to_string(code ? *code : 0));
    checkCalls(true);
  }

  void afterStep() {
    checkAlive();
    checkDialogs();
    checkCalls(false);
  }

  // --- Boxes ---------------------------------------------------------------------------------------

  void checkDialogs() {
    for (HWND box : program().dialogs()) {
      const Stamp now = localNow();
      const auto [seen, fresh] = seenDialogs_.emplace(box, now);
      longestBox_ = std::max(longestBox_, now - seen->second);
      if (!fresh) continue;
      std::wstring caption, text;
      HWND textControl = GetDlgItem(box, 0xFFFF);
      try {
        caption = windowText(box);
        if (textControl) text = windowText(textControl);
      } catch (const E2eError&) {
        // Gone as it was read: the program ending after a close takes its boxes with it.
        if (!IsWindow(box)) continue;
        throw;
      }
      ++stats_.boxes;
      std::string shown = narrow(caption) + ": " + narrow(text);
      for (size_t p; (p = shown.find("\r\n")) != std::string::npos;) shown.replace(p, 2, "\\r\\n");
      ++stats_.boxTexts[textControl ? shown : narrow(caption) + " (file dialog)"];
      std::printf("            box %s\n", shown.c_str());
      if (!textControl) {
        // The file dialog: the system's own, with its file name field.
        if (!GetDlgItem(box, 0x47C) && !GetDlgItem(box, 0x480))
          throw Violation("a dialog that is neither a message box nor the file dialog: " + quoted(caption));
        continue;
      }
      if (!allowedBox(caption, text)) throw Violation("a box the program has no business showing: " + shown);
    }
  }

  static bool allowedBox(const std::wstring& caption, const std::wstring& text) {
    if (caption == L"输入错误") return text == L"请输入数字";
    if (caption != L"晨钟守时") return false;
    static const std::set<std::wstring> plain = {
        L"时间输入错误！", L"文件路径不可为空！", L"已经是最新版本了！", L"有最新版本请到官方下载最新版本！",
        L"如果钩上了运行文件!\r到时间后会先运行文件 然后执行关机或是其他的操作"};
    if (plain.count(text)) return true;
    // The default error report: the message, with "." after a last character that sorts after it.
    if (text.empty()) return false;
    if (text.back() != L'.' && text.back() > L'.') return false;
    static const std::wregex reports[] = {
        std::wregex(LR"(^'[^']*' is not a valid integer value\.$)"),
        std::wregex(LR"(^'.*' is not a valid date and time\.$)"),
        std::wregex(LR"(^List index out of bounds \([0-9]+\)$)"),
        std::wregex(LR"(^HTTP/1\.[01] [0-9]{3}( .*)?$)"),
        std::wregex(L"^Socket Error # [0-9]+\r\n.+$"),
        std::wregex(LR"(^Connection Closed Gracefully\.$)"),
        // The client's own words for an answer that is not HTTP/1.x, or too large.
        std::wregex(LR"(^(Invalid HTTP (status line|chunk size|Content-Length): .*|Invalid HTTP chunk: .*|HTTP response (header|body) longer than [0-9]+ bytes\.)$)"),
    };
    for (const std::wregex& r : reports)
      if (std::regex_match(text, r)) return true;
    return false;
  }

  // --- The log -------------------------------------------------------------------------------------

  // A box that cannot have been ticked at `at`: a sample that ended before shows it unticked, and no
  // click on it was posted since that sample began (the program itself only ever unticks).
  bool surelyUnticked(ControlId box, Stamp at) {
    const Sample* last = nullptr;
    for (const Sample& s : samples_)
      if (s.end + kStampSlack < at) last = &s;
    if (!last || last->ticked.at(box)) return false;
    for (Stamp c : clicks_[box])
      if (c + kStampSlack >= last->start && c <= at + kStampSlack) return false;
    return true;
  }

  // Why a box may have been ticked at `at`, for the trace.
  std::string tickedBecause(ControlId box, Stamp at) {
    const Sample* last = nullptr;
    for (const Sample& s : samples_)
      if (s.end + kStampSlack < at) last = &s;
    if (!last) return "no reading before";
    if (last->ticked.at(box)) return "read ticked at " + narrow(hhmmss(last->start));
    for (Stamp c : clicks_[box])
      if (c + kStampSlack >= last->start && c <= at + kStampSlack) return "clicked at " + narrow(hhmmss(c));
    return "surely unticked";
  }

  void checkCalls(bool final) {
    const std::vector<LoggedCall> calls = copy_->calls();
    const Stamp stable = localNow() - 2 * kSecond;
    for (; callsDone_ < calls.size(); ++callsDone_) {
      const size_t i = callsDone_;
      const LoggedCall& c = calls[i];
      // A line is judged with the one after it, once that has had time to come.
      if (!final && c.at > stable) break;
      const LoggedCall* next = i + 1 < calls.size() ? &calls[i + 1] : nullptr;
      const LoggedCall* prev = i > 0 ? &calls[i - 1] : nullptr;
      const auto starts = [](const LoggedCall* l, const char* text) { return l && l->what.rfind(text, 0) == 0; };
      const std::string at = narrow(hhmmss(c.at));
      if (c.what == "EnablePrivilege SeShutdownPrivilege on") {
        if (starts(next, "ExitWindowsEx ") && next->at - c.at < 4 * kSecond) {
          // The timed shutdown's, right before its action, after its pause.
          ++stats_.timedFirings;
          checkTimed(c.at - 8 * kSecond, c.at, "power action at " + at);
        } else {
          ++stats_.countdownFirings;
          checkCountdown(c.at, !starts(next, "SetCurrentDirectory ") || next->at - c.at >= 50 * kMs);
        }
      } else if (starts(&c, "SetCurrentDirectory ")) {
        ++stats_.filesOpened;
        const std::wstring path = wide(c.what.substr(20));
        // An empty field counts: unticking the other box unlocks the path field while the run-file box
        // stays ticked, and ticking "执行" again arms with whatever it then holds.
        if (!path.empty() && !paths_.count(path)) throw Violation("opened a path the user never gave: " + c.what);
        if (!starts(next, "ShellExecute open ") || next->what.substr(18) != c.what.substr(20))
          throw Violation("the file's directory was tried but the file not opened: " + c.what);
        // The countdown opens its file right after its privilege, in the same tick; the timed
        // shutdown's file comes first in its sequence.
        // A busy machine may part the countdown's privilege and its file: then the line is either's.
        if (starts(prev, "EnablePrivilege ") && c.at - prev->at >= 50 * kMs) {
          if (surelyUnticked(ControlId::chk2, c.at) && surelyUnticked(ControlId::CheckBox1, c.at))
            throw Violation("a file opened at " + at + " with both run-file boxes unticked");
        } else if (starts(prev, "EnablePrivilege ")) {
          if (surelyUnticked(ControlId::chk2, c.at))
            throw Violation("the countdown opened a file at " + at + " with chk2 " + narrow(L"(运行文件)") + " unticked");
        } else {
          if (surelyUnticked(ControlId::CheckBox1, c.at))
            throw Violation("the timed shutdown opened a file at " + at + " with CheckBox1 " + narrow(L"(运行文件)") + " unticked");
          ++stats_.timedFirings;
          checkTimed(c.at, c.at, "file opened at " + at);
        }
      } else if (starts(&c, "ShellExecute open ")) {
        const std::string target = c.what.substr(18);
        if (target.rfind("http://", 0) == 0) {
          const bool help = target.size() > 9 && target.compare(target.size() - 9, 9, "/faq.html") == 0;
          const MenuId m = help ? MenuId::N4 : MenuId::N6;
          const size_t chosen = std::count_if(menuPosts_[m].begin(), menuPosts_[m].end(), [&](Stamp p) { return p <= c.at + kStampSlack; });
          const size_t opened = std::count_if(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                              [&](const LoggedCall& l) { return l.what == c.what; });
          if (opened > chosen)
            throw Violation("a page opened at " + at + " without its command (" + std::to_string(opened) +
                            " opened, " + std::to_string(chosen) + " chosen before): " + c.what);
        } else if (!starts(prev, "SetCurrentDirectory ") || prev->what.substr(20) != target) {
          throw Violation("a file opened outside a firing sequence: " + c.what);
        }
      } else if (starts(&c, "ExitWindowsEx ")) {
        ++stats_.powerActions;
        static const std::set<std::string> actions = {"ExitWindowsEx 13 0x80000000", "ExitWindowsEx 18 0x80000000",
                                                      "ExitWindowsEx 16 0x80000000"};
        if (!actions.count(c.what)) throw Violation("a power action no list text names: " + c.what);
        // The timed shutdown's action comes right after its privilege; the countdown's comes after its
        // pause, so right after anything but its own privilege. Only a countdown whose pause held a
        // timed firing's (for a text that names no action) can end right after another privilege: a
        // countdown that fired within the longest a pause can have been held makes the line either's.
        // Seconds may part the two on a busy machine, never the countdown's pause of 8 s.
        const bool afterPrivilege = starts(prev, "EnablePrivilege ") && c.at - prev->at < 4 * kSecond;
        const bool either = starts(prev, "EnablePrivilege ") && !afterPrivilege;
        bool countdownOutstanding = false;
        const Stamp heldAtMost = 30 * kSecond + longestBox_;
        for (size_t j = 0; j + 1 < i; ++j)
          if (calls[j].what == "EnablePrivilege SeShutdownPrivilege on" && calls[j].at + heldAtMost >= c.at &&
              !(calls[j + 1].what.rfind("ExitWindowsEx ", 0) == 0 && calls[j + 1].at - calls[j].at < 4 * kSecond))
            countdownOutstanding = true;
        const bool chk1Off = surelyUnticked(ControlId::chk1, c.at), cb2Off = surelyUnticked(ControlId::CheckBox2, c.at);
        std::printf("            log %s %s: %s; chk1 %s, CheckBox2 %s\n", at.c_str(), c.what.c_str(),
                    either ? "either firing's"
                    : afterPrivilege ? (countdownOutstanding ? "the timed shutdown's or a countdown's" : "the timed shutdown's")
                                     : "the countdown's",
                    tickedBecause(ControlId::chk1, c.at).c_str(), tickedBecause(ControlId::CheckBox2, c.at).c_str());
        if (either && chk1Off && cb2Off)
          throw Violation("a power action at " + at + " with both execute boxes unticked: " + c.what);
        if (!afterPrivilege && !either && chk1Off)
          throw Violation("the countdown's power action at " + at + " with chk1 " + narrow(L"(执行)") + " unticked: " + c.what);
        if (afterPrivilege && cb2Off && (!countdownOutstanding || chk1Off))
          throw Violation("the timed shutdown's power action at " + at + " with CheckBox2 " + narrow(L"(执行)") + " unticked: " + c.what);
      } else if (starts(&c, "SetLocalTime ")) {
        ++stats_.clockSettings;
        if (!starts(next, "Broadcast WM_TIMECHANGE")) throw Violation("a clock setting without its broadcast at " + at);
        // Only the page's other day differs from the clock; a right page leaves it alone.
        const std::string value = c.what.substr(13);
        if (value < "2009-10-23 16:26:40.500" || value > "2009-10-23 16:26:50")
          throw Violation("the clock set to " + value + ", not to the page's other day corrected by half the round trip");
      } else if (starts(&c, "Broadcast WM_TIMECHANGE")) {
        if (!starts(prev, "SetLocalTime ")) throw Violation("a broadcast without a setting at " + at);
      }
    }
  }

  static std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
  }

  // The countdown fired at `at`. `maybeTimed`: the line could also be a timed shutdown's privilege
  // for an action text that names no action, unless its execute box was surely unticked.
  void checkCountdown(Stamp at, bool maybeTimed) {
    if (maybeTimed && !surelyUnticked(ControlId::CheckBox2, at) && timedCouldFire(at - 8 * kSecond, at)) return;
    CountClick* last = nullptr;
    for (CountClick& c : countClicks_) {
      if (c.posted > at + kStampSlack) break;
      if (c.settled + kStampSlack >= at) return;  // still being handled as it fired
      last = &c;
    }
    const std::string when = narrow(hhmmss(at));
    if (!last) {
      // A click the driver did not see as one of the count's (before the first sample) cannot be.
      throw Violation("the countdown fired at " + when + " though no box ever armed it");
    }
    if (last->what == CountClick::unknown) return;
    if (last->what == CountClick::stop)
      throw Violation("the countdown fired at " + when + " after its box was unticked at " + narrow(hhmmss(last->posted)));
    if (last->fired) throw Violation("the countdown fired twice for its arming at " + narrow(hhmmss(last->posted)));
    last->fired = true;
    ++stats_.checkedFirings;
    // Re-arming while counting counts from the latest tick's due moment, up to a second before.
    const Stamp earliest = last->posted + last->total * kSecond - kSecond - 100 * kMs;
    if (at < earliest)
      throw Violation("the countdown of " + std::to_string(last->total) + " s armed at " + narrow(hhmmss(last->posted)) +
                      " fired at " + when + ", " + std::to_string((earliest - at) / kMs) + " ms before it could");
  }

  // Whether a timed shutdown's tick at or before `tickAtMost` (and a pause held at most as long as
  // the longest box) could have met a target the field held: at most 60 s after it.
  bool timedCouldFire(Stamp tickAtMost, Stamp lineAt) {
    if (dayOf(tickAtMost) != dayOf(copyStart_)) return true;
    const Stamp earliest = tickAtMost - 60 * kSecond - longestBox_ - kSecond;
    for (const Sample* s : targetsHeld(tickAtMost, lineAt)) {
      const Target t = targetOf(s->target, dayOf(copyStart_));
      if (t.kind == Target::unknown) return true;
      if (t.kind == Target::at && t.moment <= tickAtMost + kStampSlack && t.moment >= earliest) return true;
    }
    return false;
  }

  // The samples whose edt3 may have been the target at a tick up to `tickAtMost`: the latest before
  // the two minutes before it, and all since, up to the line that showed the firing.
  std::vector<const Sample*> targetsHeld(Stamp tickAtMost, Stamp lineAt) {
    const Stamp from = tickAtMost - 120 * kSecond - longestBox_;
    std::vector<const Sample*> held;
    for (const Sample& s : samples_) {
      if (s.end < from)
        held.assign(1, &s);
      else if (s.start <= lineAt)
        held.push_back(&s);
    }
    return held;
  }

  // A timed shutdown's tick at or before `tickAtMost` fired; `what` is the line that shows it.
  void checkTimed(Stamp tickAtMost, Stamp lineAt, const std::string& what) {
    if (dayOf(tickAtMost) != dayOf(copyStart_)) return;  // the picker's date is the start's
    // While armed the field is locked, so the target at the tick is what the latest reading before
    // it showed, or what a step being made as it came put there (the first reading after); a pause
    // held by a box moves the tick back by as long.
    const Stamp from = tickAtMost - longestBox_ - kSecond;
    std::vector<const Sample*> held;
    for (const Sample& s : samples_) {
      if (s.end < from) {
        held.assign(1, &s);
      } else {
        held.push_back(&s);
        if (s.start > tickAtMost) break;
      }
    }
    (void)lineAt;
    std::string seen;
    bool ok = false;
    for (const Sample* s : held) {
      const Target t = targetOf(s->target, dayOf(copyStart_));
      if (t.kind == Target::unknown) return;
      if (t.kind == Target::at && t.moment <= tickAtMost + kStampSlack) ok = true;
      seen += " " + quoted(s->target);
    }
    ++stats_.checkedFirings;
    if (ok) return;
    throw Violation("the timed shutdown fired before its target second (" + what + ", its tick at " +
                    narrow(hhmmss(tickAtMost)) + " or before; the field held" + seen + ")");
  }

  std::uint64_t seed_;
  double minutes_;
  long maxSteps_;
  long stepIndex_ = -1;
  ULONGLONG runStart_ = 0, copyStarted_ = 0;
  Stats stats_;
  std::unique_ptr<MakerServer> maker_;
  std::unique_ptr<TimePageServer> page_;
  std::unique_ptr<Copy> copy_;
  Stamp copyStart_ = 0;
  HWND edit2_ = nullptr;
  unsigned marker_ = 0;
  std::vector<Sample> samples_;
  std::map<ControlId, std::vector<Stamp>> clicks_;
  std::vector<CountClick> countClicks_;
  std::map<MenuId, std::vector<Stamp>> menuPosts_;
  std::map<HWND, Stamp> seenDialogs_;  // with the moment each was first seen
  Stamp longestBox_ = 0;
  std::set<std::wstring> paths_;
  size_t callsDone_ = 0;
  std::atomic<HWND> watched_{nullptr};
  std::atomic<bool> stopWatch_{false};
  std::mutex watchMutex_;
  Millis slowest_ = 0;
  std::string watchFailure_;
};

}  // namespace
}  // namespace cz::e2e

int wmain(int argc, wchar_t** argv) {
  using namespace cz::e2e;
  SetProcessDPIAware();
  Options o;
  std::uint64_t seed = 0;
  bool seeded = false;
  double minutes = 3;
  long steps = 0;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == L"--program" && hasValue)
      o.program = argv[++i];
    else if (arg == L"--call-log-program" && hasValue)
      o.callLogProgram = argv[++i];
    else if (arg == L"--server-log" && hasValue)
      o.serverLog = argv[++i];
    else if (arg == L"--workdir" && hasValue)
      o.workDir = argv[++i];
    else if (arg == L"--probe" && hasValue)
      o.probeDll = argv[++i];
    else if (arg == L"--maker-host" && hasValue)
      o.makerHost = argv[++i];
    else if (arg == L"--maker-host-on-loopback")
      o.makerHostOnLoopback = true;
    else if (arg == L"--silent-resolver")
      o.silentResolver = true;
    else if (arg == L"--shot-dir" && hasValue)
      o.shotDir = argv[++i];
    else if (arg == L"--seed" && hasValue)
      seed = std::wcstoull(argv[++i], nullptr, 10), seeded = true;
    else if (arg == L"--minutes" && hasValue)
      minutes = std::wcstod(argv[++i], nullptr);
    else if (arg == L"--steps" && hasValue)
      steps = std::wcstol(argv[++i], nullptr, 10);
    else {
      std::fprintf(stderr, "unknown argument: %s\n", narrow(arg).c_str());
      return 2;
    }
  }
  if (o.callLogProgram.empty() || o.workDir.empty() || !o.makerHostOnLoopback) {
    std::fprintf(stderr,
                 "random user: needs the call-log build (--call-log-program), a work folder (--workdir) and the "
                 "maker's host on loopback (--maker-host-on-loopback); run it through scripts/random-user\n");
    return 2;
  }
  if (!seeded) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    seed = static_cast<std::uint64_t>(counter.QuadPart) ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
  }
  setOptions(o);
  return RandomUser(seed, minutes, steps).run();
}
