// The widget layer's contract, checked on every backend: the same cases run against the headless
// backend on the host and against real windows under Wine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ui/application.h"
#include "ui/control.h"
#include "ui/form.h"

namespace cz::contract {

struct SeenBox {
  Text text;
  Text caption;
  unsigned flags = 0;
};

// A small window with one control of each kind the handlers drive.
class ContractForm : public ui::Form {
public:
  explicit ContractForm(ui::Application& app) : ui::Form(app) {
    caption = "contract";
    clientWidth = 240;
    clientHeight = 160;
    edit.bounds = {8, 8, 100, 21};
    edit.tabOrder = 0;
    edit.maxLength = 3;
    other.bounds = {8, 36, 100, 21};
    other.tabOrder = 1;
    box.bounds = {8, 64, 100, 17};
    box.tabOrder = 2;
    box.setCaption("执行");
    button.bounds = {8, 90, 80, 23};
    button.tabOrder = 3;
    button.setCaption("选择文件");
    label.bounds = {120, 8, 100, 13};
    label.setCaption("倒计时：");
    combo.bounds = {120, 36, 100, 21};
    combo.tabOrder = 4;
    combo.setItems({"关机", "重起", "注销"});
    combo.setText("关机");
  }
  ui::Edit& edit = own<ui::Edit>(101, "edit", nullptr);
  ui::Edit& other = own<ui::Edit>(102, "other", nullptr);
  ui::CheckBox& box = own<ui::CheckBox>(103, "box", nullptr);
  ui::Button& button = own<ui::Button>(104, "button", nullptr);
  ui::Label& label = own<ui::Label>(105, "label", nullptr);
  ui::Timer& timer = ownTimer(1, "timer", 100, 0);
  ui::ComboBox& combo = own<ui::ComboBox>(106, "combo", nullptr);
};

// The ways a control's text changes without the user typing it.
enum class TextPath {
  SetText,           // another program sends WM_SETTEXT to the control
  SetTextOfEditPart, // the same to a combo box's edit part
  ReplaceSelection,  // EM_REPLACESEL over the whole text
  Paste,             // the clipboard's text pasted over the whole text
  InputMethod,       // the input method hands over its result, character by character (WM_IME_CHAR)
  SelectItem,        // CB_SETCURSEL with the item that holds the text (combo boxes)
  SelectString,      // CB_SELECTSTRING with the text (combo boxes)
};

// What a backend offers the contract cases.
class ContractBackend {
public:
  virtual ~ContractBackend() = default;
  virtual ui::Application& app() = 0;
  // Makes the native windows of the form and shows it (nothing to make without windows).
  virtual void realize(ContractForm& form) = 0;
  // The user types one character into the edit, clicks the check box or the button.
  virtual void typeChar(ui::Edit& edit, char key) = 0;
  // The user pastes text at the end of the edit's text (through the clipboard, on Windows).
  virtual void paste(ui::Edit& edit, const Text& text) = 0;
  virtual void click(ui::CheckBox& box) = 0;
  virtual void click(ui::Button& button) = 0;
  // The thread is held for holdMs without looking at its queue (a blocking request) while the user
  // clicks the check box; nothing is handled before this returns.
  virtual void clickWhileHeld(ui::CheckBox& box, int holdMs) = 0;
  // What the native control shows; without windows, the widget's own state.
  virtual Text shownText(ui::Control& control) = 0;
  virtual bool shownChecked(ui::CheckBox& box) = 0;
  virtual bool shownEnabled(ui::Control& control) = 0;
  // Lets the loop run for about ms: virtual time headless, real time on Windows.
  virtual void pump(int ms) = 0;
  // The message boxes shown so far; each was answered with OK as soon as it appeared.
  virtual std::vector<SeenBox> boxes() = 0;
  // How many milliseconds a timer may run late or early on this backend.
  virtual int timerSlackMs() const = 0;
  // A window message reaches the form's window as the system sends it, and is handled before this
  // returns.
  virtual void sendMessage(ui::Form& form, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
  // The control's text becomes text along path, as the system or another program changes it.
  virtual void changeText(ui::Control& control, TextPath path, const Text& text) = 0;
  // The shell announces that its taskbar was made anew.
  virtual void announceTaskbarCreated(ui::Form& form) = 0;
  // What the window shows: whether it is on screen at all, and whether it is minimised.
  virtual bool shownVisible(ui::Form& form) = 0;
  virtual bool shownMinimized(ui::Form& form) = 0;
};

using BackendFactory = std::function<std::unique_ptr<ContractBackend>()>;

class WidgetContract : public ::testing::TestWithParam<BackendFactory> {
protected:
  void SetUp() override {
    backend = GetParam()();
    form = std::make_unique<ContractForm>(backend->app());
    backend->app().setTitle("Contract");
    backend->app().setMainForm(form.get());
  }
  void TearDown() override {
    form.reset();
    backend.reset();
  }
  std::unique_ptr<ContractBackend> backend;
  std::unique_ptr<ContractForm> form;
};

}  // namespace cz::contract
