// A top-level window with its controls, menus, timers and dialogs. It owns them all.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/control.h"
#include "ui/timer.h"

namespace cz::ui {

class Application;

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
};

}  // namespace cz::ui
