// The whole main window without windows: the headless backend, a recording system whose clock
// starts at a chosen moment, and the form after its start-up. Scenarios script the user at virtual
// moments and read what the window shows and which system calls were made.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/main_form.h"
#include "base/datetime.h"
#include "base/locale_formats.h"
#include "net/memory_stream.h"
#include "os/recording_system.h"
#include "ui/headless/headless_application.h"
#include "ui/headless/scripted_browser.h"

namespace cz::app {

inline DateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return encodeDate(y, mo, d) + encodeTime(h, mi, s, ms);
}

// The in-memory connector behind a network that takes time: each connection holds the thread for
// roundTripMs of virtual time before the scripted peer answers, as a blocking request does.
class HeldConnector : public net::Connector {
public:
  HeldConnector(net::Connector& inner, ui::headless::HeadlessApplication& app) : inner_(inner), app_(app) {}
  std::unique_ptr<net::Stream> connect(const std::string& host, std::uint16_t port, net::Deadline deadline) override {
    app_.busy(roundTripMs);
    return inner_.connect(host, port, deadline);
  }
  int roundTripMs = 0;

private:
  net::Connector& inner_;
  ui::headless::HeadlessApplication& app_;
};

class FormScenario : public ::testing::Test {
protected:
  void SetUp() override { setCurrentLocaleFormats(chineseSimplifiedFormats()); }

  // As the program starts: the form, its banner's browser, the creation handler, then the window is
  // shown.
  void start(DateTime clockAtStart) {
    system = std::make_unique<os::RecordingSystem>(clockAtStart, [this] { return app.now(); });
    form = std::make_unique<TForm1>(app, *system, heldConnector);
    banner = std::make_unique<ui::headless::ScriptedBrowser>(form->WebBrowser1);
    app.setTitle("晨钟守时");
    app.setMainForm(form.get());
    app.dispatch(form->onCreate);
    form->setVisible(true);
  }

  // The user's actions, each through the dispatcher as input arrives.
  void click(ui::CheckBox& box) {
    app.dispatch([&] { box.userClick(); });
  }
  void clickAt(std::int64_t ms, ui::CheckBox& box) {
    app.at(ms, [&box] { box.userClick(); });
  }
  void typeInto(ui::Edit& edit, const Text& text) {
    app.dispatch([&] { edit.nativeTextChanged(text); });
  }
  void chooseAction(ui::ComboBox& list, const Text& text) {
    app.dispatch([&] { list.nativeTextChanged(text); });
  }
  void chooseMenu(ui::MenuItem& item) {
    app.dispatch([&] { item.click(); });
  }

  // The machine sleeps for ms: the wall clock and the time since start go on, the awake clock
  // stands, and nothing runs meanwhile.
  void sleep(int ms) {
    system->slept(ms);
    app.busy(ms);
  }

  std::vector<Text> boxTexts() const {
    std::vector<Text> texts;
    for (const auto& b : app.messageBoxes) texts.push_back(b.text);
    return texts;
  }
  // The moment a recorded call was made, or -1.
  std::int64_t momentOf(const Text& call) const {
    for (const os::SystemCall& c : system->calls)
      if (c.what == call) return c.atMs;
    return -1;
  }

  ui::headless::HeadlessApplication app;
  std::unique_ptr<os::RecordingSystem> system;
  // Every connection the window makes; beyond the peers a case scripts, each is refused (10061).
  net::MemoryConnector connector;
  // What the form connects through: the connector above, each connection taking the round trip.
  HeldConnector heldConnector{connector, app};
  std::unique_ptr<TForm1> form;
  // Goes before the form it is attached to.
  std::unique_ptr<ui::headless::ScriptedBrowser> banner;
};

}  // namespace cz::app
