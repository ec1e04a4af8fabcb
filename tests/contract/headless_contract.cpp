// The contract cases against the headless backend.
#include "ui/headless/headless_application.h"
#include "widget_contract.h"

namespace cz::contract {
namespace {

// Runs the shared widget contract against a headless application that it owns, turning each user
// action into a direct call on the widget.
class HeadlessBackend : public ContractBackend {
public:
  ui::Application& app() override { return app_; }
  void realize(ContractForm& form) override { form.setVisible(true); }
  void typeChar(ui::Edit& edit, char key) override {
    // The one key becomes a one-character Text, and dispatch sends any handler error through the
    // application's own reporting.
    app_.dispatch([&] { ui::headless::typeKeys(edit, Text(1, key)); });
  }
  void paste(ui::Edit& edit, const Text& text) override {
    app_.dispatch([&] { ui::headless::pasteText(edit, text); });
  }
  void click(ui::CheckBox& box) override {
    app_.dispatch([&] { box.userClick(); });
  }
  void click(ui::Button& button) override {
    app_.dispatch([&] { button.userClick(); });
  }
  // The click is queued before busy starts, so it lands halfway through the hold, e.g. holdMs 400
  // puts it at 200 inside busy(400).
  void clickWhileHeld(ui::CheckBox& box, int holdMs) override {
    app_.after(holdMs / 2, [&box] { box.userClick(); });
    app_.busy(holdMs);
  }
  // Edit and ComboBox report their text, and any other control reports its caption.
  Text shownText(ui::Control& control) override {
    if (auto* edit = dynamic_cast<ui::Edit*>(&control)) return edit->text();
    if (auto* combo = dynamic_cast<ui::ComboBox*>(&control)) return combo->text();
    return control.caption();
  }
  // Whatever the path, the control ends up showing text and reports it; nothing is typed.
  void changeText(ui::Control& control, TextPath, const Text& text) override {
    app_.dispatch([&] {
      // Controls that are neither an Edit nor a ComboBox are left unchanged.
      if (auto* edit = dynamic_cast<ui::Edit*>(&control)) edit->nativeTextChanged(text);
      if (auto* combo = dynamic_cast<ui::ComboBox*>(&control)) combo->nativeTextChanged(text);
    });
  }
  bool shownChecked(ui::CheckBox& box) override { return box.checked(); }
  bool shownEnabled(ui::Control& control) override { return control.enabled(); }
  void pump(int ms) override { app_.runFor(ms); }
  // Copies the text, caption and flags of each recorded message box, in the order they were
  // recorded.
  std::vector<SeenBox> boxes() override {
    std::vector<SeenBox> seen;
    for (const auto& b : app_.messageBoxes) seen.push_back({b.text, b.caption, b.flags});
    return seen;
  }
  // This backend claims no slack for timers.
  int timerSlackMs() const override { return 0; }
  void sendMessage(ui::Form& form, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
    app_.sendMessage(form, message, wParam, lParam);
  }
  void announceTaskbarCreated(ui::Form& form) override { app_.taskbarCreated(form); }
  bool shownVisible(ui::Form& form) override { return form.visible(); }
  bool shownMinimized(ui::Form& form) override { return app_.minimized(form); }

private:
  ui::headless::HeadlessApplication app_;
};

}  // namespace

// The factory builds a new HeadlessBackend on each call.
INSTANTIATE_TEST_SUITE_P(Headless, WidgetContract,
                         ::testing::Values(BackendFactory([] { return std::make_unique<HeadlessBackend>(); })));

}  // namespace cz::contract
