/*
 * Plays one scripted day against a headless main window and reports whether the rules held. World
 * builds the backend, the system double and the network double, creates the form, and wraps every
 * box, timer and date handler so Rules sees each begin and end. Each event is then scheduled at
 * its summed moment on the virtual clock. The doubles report power actions, clock settings,
 * broadcasts and page requests to Rules as they happen, and a broken rule ends the loop. If
 * nothing broke, the window is destroyed and Rules checks what is still requested; the outcome
 * carries the first broken rule and the trace's tail.
 */
#include "world.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <sstream>

#include "app/main_form.h"
#include "base/datetime.h"
#include "base/datetime_format.h"
#include "net/memory_stream.h"
#include "online/makers_server.h"
#include "os/recording_system.h"
#include "rules.h"
#include "ui/headless/headless_application.h"
#include "ui/headless/scripted_browser.h"

namespace cz::explorer {

namespace {

// The clock at the start of every day: a few minutes before midnight, so days cross a date.
const DateTime kStart = encodeDate(2010, 3, 14) + encodeTime(23, 56, 30);

// Days as a double to whole ms, rounded: 0.5 gives 43,200,000. timeOf is the inverse, without
// rounding.
std::int64_t msOf(DateTime t) { return std::llround(t * 86'400'000.0); }
DateTime timeOf(std::int64_t ms) { return static_cast<double>(ms) / 86'400'000.0; }

// Content-Length comes from body.size(), and "Connection: close" follows, so the reader's answer
// ends where the body does.
Text answer(const Text& status, const Text& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The backend, telling when the loop is first asked to wait inside a firing: its pause begins.
class WorldApp : public ui::headless::HeadlessApplication {
public:
  std::function<void(int)> onWait;
  // Runs before the real wait, so Rules can see a pause begin and World can schedule in-pause
  // events from the current moment, before time moves on.
  bool waitForInputOrTimeout(int ms) override {
    if (onWait) onWait(ms);
    return HeadlessApplication::waitForInputOrTimeout(ms);
  }
};

// The system double, telling the rules of the calls that matter as they are made.
class WorldSystem : public os::RecordingSystem {
public:
  // The local clock starts at kStart and advances by the elapsed function, which World binds to
  // app.now().
  WorldSystem(std::function<std::int64_t()> elapsed) : RecordingSystem(kStart, std::move(elapsed)) {}
  Rules* rules = nullptr;
  std::function<void()> timeChanged;

  // Rules hears of the action before the recording base handles it.
  bool exitWindows(unsigned flags, unsigned reason) override {
    if (rules) rules->powerAction(flags, reason);
    return RecordingSystem::exitWindows(flags, reason);
  }
  bool setLocalTime(const DateTimeParts& t) override {
    if (rules) rules->clockSet(msOf(encodeDateTime(t)));
    return RecordingSystem::setLocalTime(t);
  }
  // The broadcast is recorded and counted first; only then is the window's own time-change message
  // sent, so Rules has the broadcast before the program reacts to it.
  void broadcastTimeChange() override {
    RecordingSystem::broadcastTimeChange();
    if (rules) rules->broadcast();
    // The broadcast reaches the program's own window too.
    if (timeChanged) timeChanged();
  }
};

// The network: every connection holds the thread for the round trip the day chose, then the
// scripted peer answers as the day said.
class WorldConnector : public net::Connector {
public:
  WorldConnector(ui::headless::HeadlessApplication& app, WorldSystem& system) : app_(app), system_(system) {}
  Rules* rules = nullptr;
  std::function<void(const std::string&)> trace;
  std::string pages = "good";
  int pageHoldMs = 300;
  int pageAheadMs = 0;
  std::string maker = "bata1";

  // The peer's whole answer is scripted through inner_.expect() before the thread is held;
  // inner_.connect then hands back that peer's stream.
  std::unique_ptr<net::Stream> connect(const std::string& host, std::uint16_t port, net::Deadline deadline) override {
    net::MemoryPeer& peer = inner_.expect();
    if (host == online::makerHost()) {
      // Every maker's-server connection holds the thread 150 ms, whatever the page settings.
      app_.busy(150);
      if (maker == "refused") peer.refuse(10061);
      else if (maker == "404") peer.send(answer("404 Not Found", "gone")).close();
      else peer.send(answer("200 OK", maker == "bata1" ? "bata1" : "bata2")).close();
      if (trace) trace("maker's server: " + maker);
      return inner_.connect(host, port, deadline);
    }
    // "hang" holds 5000 ms, ignoring pageHoldMs.
    app_.busy(pages == "hang" ? 5000 : pageHoldMs);
    PageServed served;
    const std::int64_t local = msOf(system_.localNow());
    // The local time is read after the hold, so the page reflects the arrival moment. Example:
    // local 1,234,567 ms with pageAheadMs 500 gives 1,235,067, second 1235 and secondMs 1,235,000.
    // A negative sum clamps to second 0.
    const std::int64_t second = (local + pageAheadMs) >= 0 ? (local + pageAheadMs) / 1000 : 0;
    const DateTimeParts p = decodeDateTime(timeOf(second * 1000));
    char time[16];
    std::snprintf(time, sizeof time, "%d:%02d:%02d", p.hour, p.minute, p.second);
    const Text page = "<html>香港天文台 标准时间: " + std::to_string(p.day) + "/" + std::to_string(p.month) + "/" +
                      std::to_string(p.year) + " " + time + " </html>";
    // Only "good" and "continue" produce a well-formed page; "continue" first sends an interim 100
    // response. Every other mode leaves wellFormed false and lbl3 empty.
    if (pages == "good" || pages == "continue") {
      served.wellFormed = true;
      served.secondMs = second * 1000;
      served.lbl3 = "服务器时间: " + std::to_string(p.year) + "-" + std::to_string(p.month) + "-" +
                    std::to_string(p.day) + " " + time;
      if (pages == "continue") peer.send("HTTP/1.1 100 Continue\r\n\r\n");
      peer.send(answer("200 OK", page)).close();
    } else if (pages == "404") {
      peer.send(answer("404 Not Found", page)).close();
    } else if (pages == "nomarker") {
      peer.send(answer("200 OK", "busy")).close();
    } else if (pages == "close") {
      peer.close();
    } else if (pages == "reset") {
      peer.fail(10054);
    } else if (pages == "nolookup") {
      peer.refuse(11001);
    } else {
      peer.refuse(11002);
    }
    if (trace) trace("time page: " + pages + (served.wellFormed ? " " + served.lbl3 : ""));
    // The arrival times are taken after the hold and before the stream is returned, so the round
    // trip Rules sees includes pageHoldMs.
    if (rules) rules->requestMade(served, system_.sinceStartMs(), msOf(system_.localNow()));
    return inner_.connect(host, port, deadline);
  }

private:
  ui::headless::HeadlessApplication& app_;
  WorldSystem& system_;
  net::MemoryConnector inner_;
};

// Member order matters: app comes before system, whose clock reads app.now(), and connector holds
// both. Form, banner and rules are built in the constructor.
class World {
public:
  World() {
    // The locale is set before the form exists, so the form is created under the Chinese formats
    // that Rules is then told of.
    setCurrentLocaleFormats(chineseSimplifiedFormats());
    form = std::make_unique<app::TForm1>(app, system, connector);
    banner = std::make_unique<ui::headless::ScriptedBrowser>(form->WebBrowser1);
    // Rules needs the form, so it comes after it. It is wired into the doubles before onCreate
    // runs, so nothing the window does at creation goes unseen.
    rules = std::make_unique<Rules>(app, system, *form);
    rules->localeUsed(chineseSimplifiedFormats());
    system.rules = rules.get();
    connector.rules = rules.get();
    connector.trace = [this](const std::string& s) { note(s); };
    // Echoes each broadcast to the form as a time-change message.
    system.timeChanged = [this] { app.sendMessage(*form, ui::kWmTimeChange, 0, 0); };
    // Each box is answered OK after boxAfterMs, and Rules is given the same delay.
    app.answerMessageBox = [this](const ui::headless::MessageBoxRecord& box) {
      note("box [" + box.text + "] open for " + std::to_string(boxAfterMs) + " ms");
      rules->messageBox(box, boxAfterMs);
      return ui::headless::MessageBoxAnswer{ui::kIdOk, boxAfterMs};
    };
    app.answerOpenDialog = [this] { return chosenFile; };
    // Handlers are wrapped before onCreate is dispatched, so timer and box changes made during
    // creation reach Rules.
    wrapHandlers();
    app.setTitle("晨钟守时");
    app.setMainForm(form.get());
    app.dispatch(form->onCreate);
    form->setVisible(true);
  }

  ~World() {
    // The window goes first, while the rules it reports to still stand.
    banner.reset();
    // Members are destroyed in reverse order and rules is declared after form, so without these
    // resets Rules would be gone before the window.
    form.reset();
  }

  void note(const std::string& line) {
    if (std::getenv("EXPLORER_TRACE")) std::fprintf(stderr, "%lld ms  %s\n", static_cast<long long>(app.now()), line.c_str());
    // The size check runs before the push, so at most 61 lines are kept.
    if (trace_.size() > 60) trace_.pop_front();
    trace_.push_back(std::to_string(app.now()) + " ms  " + line);
  }
  std::string trace() const {
    std::string t;
    for (const std::string& l : trace_) t += "  " + l + "\n";
    return t;
  }

  ui::CheckBox* box(const std::string& name) {
    if (name == "chk1") return &form->chk1;
    if (name == "chk2") return &form->chk2;
    if (name == "chk3") return &form->chk3;
    if (name == "CheckBox1") return &form->CheckBox1;
    if (name == "CheckBox2") return &form->CheckBox2;
    // An unknown name gives null; act skips such events.
    return nullptr;
  }
  ui::Edit* field(const std::string& name) {
    if (name == "edt1") return &form->edt1;
    if (name == "edt2") return &form->edt2;
    if (name == "edt3") return &form->edt3;
    if (name == "Edit1") return &form->Edit1;
    if (name == "Edit2") return &form->Edit2;
    return nullptr;
  }

  // Every handler the window bound, wrapped so that the rules see it begin and end.
  void wrapHandlers() {
    // If a click handler throws, boxClickEnds gets an empty name, so Rules sees the click end
    // without crediting a box, and the exception is rethrown.
    for (const char* name : {"chk1", "chk2", "chk3", "CheckBox1", "CheckBox2"}) {
      ui::CheckBox* b = box(name);
      auto original = b->onClick;
      const std::string n = name;
      b->onClick = [this, original, n, b] {
        note(std::string("  ") + n + (b->checked() ? " ticked" : " unticked"));
        rules->boxClickBegins();
        try {
          original();
        } catch (...) {
          rules->boxClickEnds("");
          throw;
        }
        rules->boxClickEnds(n);
      };
    }
    wrapTimer(form->Timer1, TimerKind::Countdown);
    wrapTimer(form->Timer2, TimerKind::Timed);
    wrapTimer(form->Timer3, TimerKind::Clock);
    // Only a wait that Rules takes as the start of a pause schedules the queued in-pause events,
    // at offsets from that moment. The queue is then cleared, so they play once.
    app.onWait = [this](int ms) {
      if (!rules->waitBegins(ms)) return;
      note("  the pause begins: " + std::to_string(ms) + " ms");
      // What the day meant to do inside the next pause.
      for (const auto& [offset, e] : inPause) app.at(app.now() + offset, [this, e] { play(e); });
      inPause.clear();
    };
    auto date = form->DateTimePicker1.onChange;
    // Rules checks the date only after the form's own handler has run.
    form->DateTimePicker1.onChange = [this, date] {
      date();
      rules->dateChanged();
    };
  }

  void wrapTimer(ui::Timer& timer, TimerKind kind) {
    auto original = timer.onTimer;
    // tickEnds runs on both the normal and the throwing path. After a tick, a broken rule
    // terminates the loop.
    timer.onTimer = [this, original, kind, &timer] {
      rules->tickBegins(kind, timer.tickLateMs());
      try {
        original();
      } catch (...) {
        rules->tickEnds(kind);
        throw;
      }
      rules->tickEnds(kind);
      if (kind == TimerKind::Countdown) note("  Timer1 tick, late " + std::to_string(timer.tickLateMs()) + ": lbl6 " + form->lbl6.caption());
      if (!rules->broken().empty()) app.terminate();
    };
    // The Clock timer's enable changes are not reported to Rules.
    if (kind == TimerKind::Clock) return;
    auto enabled = timer.onEnabledChange;
    timer.onEnabledChange = [this, enabled, kind, &timer] {
      note(std::string("  ") + (kind == TimerKind::Countdown ? "Timer1" : "Timer2") + (timer.enabled() ? " on" : " off"));
      rules->timerEnabledChanged(kind, timer.enabled());
      if (enabled) enabled();
    };
  }

  // One event of the day, as a handler of its own at its moment.
  void play(const Event& e) {
    note(toText(e));
    rules->handlerBegins();
    // End's destructor ensures handlerEnds, quiet and the termination check happen even when act
    // throws.
    struct End {
      World& w;
      ~End() {
        w.rules->handlerEnds();
        w.rules->quiet();
        if (!w.rules->broken().empty()) w.app.terminate();
      }
    } end{*this};
    act(e);
  }

  void act(const Event& e) {
    // The text splits at its first space; with no space, first is the whole text and rest is
    // empty.
    const std::string first = e.text.substr(0, e.text.find(' '));
    const std::string rest = e.text.find(' ') == std::string::npos ? "" : e.text.substr(e.text.find(' ') + 1);
    switch (e.kind) {
      case Kind::Wait:
        break;
      case Kind::Click:
        if (ui::CheckBox* b = box(e.text)) b->userClick();
        break;
      case Kind::Type:
        if (ui::Edit* f = field(first)) {
          std::string keys = rest;
          // '~' in a Type event stands for backspace.
          for (char& c : keys)
            if (c == '~') c = '\b';
          ui::headless::typeKeys(*f, keys);
        }
        break;
      case Kind::Fill:
        // A Fill on a disabled field is dropped.
        if (ui::Edit* f = field(first); f && f->enabled()) f->nativeTextChanged(rest);
        break;
      case Kind::Action:
        (e.a == 1 ? form->cbb1 : form->cbb2).nativeTextChanged(e.text);
        break;
      case Kind::File: {
        // "-" makes the open dialog return nothing, as if cancelled.
        chosenFile = e.text == "-" ? std::nullopt : std::optional<Text>(e.text);
        ui::Button& b = e.a == 1 ? form->btn1 : form->Button1;
        if (b.enabled()) b.userClick();
        break;
      }
      case Kind::Date: {
        const DateTime today = std::floor(system.localNow());
        // e.a of 9999 picks a fixed earlier date; otherwise it counts days from today's local
        // date, so 1 is tomorrow.
        form->DateTimePicker1.nativeDateChanged(e.a == 9999 ? encodeDate(2009, 10, 22) : today + e.a);
        break;
      }
      case Kind::TargetIn: {
        // e.a is in seconds, divided by 86,400 to give days. Near midnight, 90 puts the target in
        // the next day, and the picker gets the target's own date.
        const DateTime target = system.localNow() + e.a / 86'400.0;
        if (form->edt3.enabled()) form->edt3.nativeTextChanged(timeOfDayText(target, currentLocaleFormats()));
        form->DateTimePicker1.nativeDateChanged(std::floor(target));
        break;
      }
      case Kind::Menu:
        if (e.text == "N2") form->N2.click();
        if (e.text == "N4") form->N4.click();
        if (e.text == "N6") form->N6.click();
        break;
      case Kind::Tray: {
        const unsigned tray = app::kTrayCallbackMessage;
        if (e.text == "minimise") app.sendMessage(*form, ui::kWmSysCommand, ui::kScMinimize, 0);
        if (e.text == "restore") app.sendMessage(*form, tray, app::kTrayIconId, ui::kWmLButtonUp);
        if (e.text == "select") app.sendMessage(*form, tray, app::kTrayIconId, os::kNinSelect);
        if (e.text == "keyselect") app.sendMessage(*form, tray, app::kTrayIconId, os::kNinKeySelect);
        if (e.text == "dblclick") app.sendMessage(*form, tray, app::kTrayIconId, ui::kWmLButtonDblClk);
        if (e.text == "taskbar") app.taskbarCreated(*form);
        break;
      }
      case Kind::BoxesAfter:
        boxAfterMs = e.a;
        break;
      case Kind::Hold:
        if (ui::CheckBox* b = box(e.text)) {
          const std::string n = e.text;
          // The click is scheduled min(e.b, e.a) ms ahead, so it falls due while busy holds the
          // thread for e.a ms.
          app.at(app.now() + std::min(e.b, e.a), [this, n] { play(Event{Kind::Click, 0, 0, n}); });
        }
        app.busy(e.a);
        break;
      case Kind::Pages:
        connector.pages = e.text;
        connector.pageHoldMs = e.a;
        connector.pageAheadMs = e.b;
        break;
      case Kind::Maker:
        connector.maker = e.text;
        break;
      case Kind::Step:
        // The user sets the clock; Windows tells every window.
        system.setStart(system.localNow() + e.a / 86'400'000.0 - timeOf(app.now()));
        app.sendMessage(*form, ui::kWmTimeChange, 0, 0);
        break;
      case Kind::Sleep:
        // The system double is told of the sleep first, then the thread is held for its length,
        // then Rules is told.
        system.slept(e.a);
        app.busy(e.a);
        rules->slept();
        break;
      case Kind::Locale: {
        const LocaleFormats formats = e.text == "en" ? englishUsFormats() : chineseSimplifiedFormats();
        setCurrentLocaleFormats(formats);
        rules->localeUsed(formats);
        // onSettingChange may be unset, so it is called only when bound.
        if (form->onSettingChange) form->onSettingChange();
        break;
      }
      case Kind::Close:
        app.sendMessage(*form, ui::kWmSysCommand, ui::kScClose, 0);
        break;
      case Kind::InPause: {
        const Day inner = dayFromText(e.text);
        // Only the inner day's first event is kept, and a nested InPause is dropped, so pauses
        // cannot chain.
        if (!inner.empty() && inner[0].kind != Kind::InPause) inPause.emplace_back(e.a, inner[0]);
        break;
      }
    }
  }

  Outcome run(const Day& day) {
    // Each event falls due at its moment, the waits before it added up: so events land inside
    // pauses, under open boxes and behind held threads, as a user's do.
    std::int64_t at = 0;
    // Waits only advance the moment, and every other event is scheduled at the sum so far, so two
    // events with no Wait between them share a moment.
    for (const Event& e : day) {
      if (e.kind == Kind::Wait) {
        at += e.a;
        continue;
      }
      app.at(at, [this, e] { play(e); });
    }
    // The loop runs 20 s past the last event, so pauses and held threads begun near the end can
    // finish.
    app.runUntil(at + 20'000);
    Outcome out;
    out.events = static_cast<long>(day.size());
    // The window is closed here only when nothing broke; a broken day leaves it to the destructor.
    if (rules->broken().empty()) {
      banner.reset();
      form.reset();
      rules->windowGone();
    }
    out.broken = rules->broken();
    out.trace = trace();
    return out;
  }

  WorldApp app;
  // The system's elapsed time is app.now(), so its local clock follows the virtual one.
  WorldSystem system{[this] { return app.now(); }};
  WorldConnector connector{app, system};
  std::unique_ptr<app::TForm1> form;
  std::unique_ptr<ui::headless::ScriptedBrowser> banner;
  std::unique_ptr<Rules> rules;
  int boxAfterMs = 0;
  std::optional<Text> chosenFile;
  std::vector<std::pair<int, Event>> inPause;
  std::deque<std::string> trace_;
};

}  // namespace

Outcome playDay(const Day& day) {
  // Each day gets a fresh World, so no state carries from one day to the next.
  World world;
  return world.run(day);
}

}  // namespace cz::explorer
