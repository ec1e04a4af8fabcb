// A top-level window with its controls, menus, timers and dialogs. It owns them all.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui/control.h"
#include "ui/timer.h"

namespace cz::ui {

class Application;

// Window messages and their parameters that the program's own handlers look at, with Windows' values.
constexpr unsigned kWmSysCommand = 0x0112;
constexpr unsigned kWmTimeChange = 0x001E;
constexpr std::uintptr_t kScMinimize = 0xF020;
constexpr std::uintptr_t kScRestore = 0xF120;
constexpr std::uintptr_t kScClose = 0xF060;
constexpr std::intptr_t kWmMouseMove = 0x0200;
constexpr std::intptr_t kWmLButtonDown = 0x0201;
constexpr std::intptr_t kWmLButtonUp = 0x0202;
constexpr std::intptr_t kWmLButtonDblClk = 0x0203;
constexpr std::intptr_t kWmRButtonDown = 0x0204;
constexpr std::intptr_t kWmRButtonUp = 0x0205;

// A menu of the menu bar (parent null) or one of its commands.
class MenuItem {
public:
  MenuItem(int id, Text name, Text caption, MenuItem* parent)
      : id_(id), name_(std::move(name)), caption_(std::move(caption)), parent_(parent) {}
  int id() const { return id_; }
  const Text& name() const { return name_; }
  const Text& caption() const { return caption_; }
  MenuItem* parent() const { return parent_; }
  std::function<void()> onClick;
  void click() {
    if (onClick) onClick();
  }

private:
  int id_;
  Text name_;
  Text caption_;
  MenuItem* parent_;
};

// The file-open dialog: no filter, the system's title; the chosen file need not exist.
class OpenDialog {
public:
  explicit OpenDialog(Form& owner) : owner_(owner) {}
  // Shows the modal dialog, starting from fileName. True with the chosen full path in fileName;
  // false, fileName unchanged, when the user cancels.
  bool execute();
  Text fileName;

private:
  Form& owner_;
};

// What a window is made with; its controls take its font unless they have their own.
struct FormSettings {
  Text caption;
  int clientWidth = 0;  // below the menu bar, at 96 DPI
  int clientHeight = 0;
  Font font;
};

class Form {
public:
  explicit Form(Application& app, const FormSettings& settings = {});
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;
  virtual ~Form();

  Application& app() const { return app_; }

  Text caption;
  int clientWidth = 0;   // below the menu bar, at 96 DPI
  int clientHeight = 0;
  Font font;

  // Every control in creation order (parents before their children).
  const std::vector<Control*>& controls() const { return controlList_; }
  Control* findControl(int id) const;
  const std::vector<Timer*>& timers() const { return timerList_; }
  const std::vector<MenuItem*>& menuItems() const { return menuList_; }
  MenuItem* findMenuItem(int id) const;

  std::function<void()> onCreate;   // once, after every component exists, before the window is shown
  std::function<void()> onDestroy;  // once, while the window is being destroyed
  // The system announced a change of its settings.
  std::function<void()> onSettingChange;
  // The shell's taskbar was made anew (the shell started again): the icons it showed are gone.
  std::function<void()> onTaskbarCreated;

  // A window message the program takes itself (a system command, a private callback message). The
  // handler gets the message's two parameters and returns true when it took the message, false to
  // leave it to the window's default handling. Handlers may be set before the window exists.
  using MessageHandler = std::function<bool(std::uintptr_t wParam, std::intptr_t lParam)>;
  void setMessageHandler(unsigned message, MessageHandler handler);
  bool handlesMessage(unsigned message) const { return messageHandlers_.count(message) != 0; }
  // The messages that have a handler, in ascending order.
  std::vector<unsigned> handledMessages() const;
  // What a backend calls for each message of the window: runs the message's handler through the
  // dispatcher and says whether it took the message. A handler that fails took it: it ended where
  // it failed, its error is reported, and the default handling does not follow.
  bool handleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

  // Shown or hidden, as distinct from minimised: a hidden window has no taskbar button.
  bool visible() const;
  void setVisible(bool visible);
  // The native window's handle (0 while there is none), for the system calls that name the window.
  std::uintptr_t handle() const;

protected:
  template <typename T, typename... Args>
  T& own(Args&&... args) {
    auto p = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T& ref = *p;
    controlList_.push_back(&ref);
    controls_.push_back(std::move(p));
    return ref;
  }
  Timer& ownTimer(int id, Text name, int intervalMs, int tag);
  MenuItem& ownMenuItem(int id, Text name, Text caption, MenuItem* parent);

private:
  friend class Timer;
  Application& app_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<Control*> controlList_;
  std::vector<std::unique_ptr<Timer>> timers_;
  std::vector<Timer*> timerList_;
  std::vector<std::unique_ptr<MenuItem>> menus_;
  std::vector<MenuItem*> menuList_;
  std::map<unsigned, MessageHandler> messageHandlers_;
};

}  // namespace cz::ui
