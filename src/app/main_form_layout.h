// The main window's stored layout, as data: window, controls, menus and timers.
#pragma once

#include <optional>
#include <vector>

#include "app/control_ids.h"
#include "ui/control.h"
#include "ui/form.h"

namespace cz::app {

using WindowLayout = ui::FormSettings;

struct ControlLayout {
  ControlId id;
  Text name;
  ui::ControlKind kind;
  std::optional<ControlId> parent;  // none: the window itself
  ui::Rect bounds;
  Text text;
  int tabOrder;                   // -1: no tab stop (labels)
  int maxLength = 0;              // edits: bytes, 0 = no limit
  std::optional<ui::Font> font = {};  // none: the window's font
  std::vector<Text> items = {};   // drop-down lists
  Text accessibleName = {};       // what a screen reader says; none: the caption
};

struct MenuLayout {
  MenuId id;
  Text name;
  Text caption;
  std::optional<MenuId> parent;  // none: a menu of the menu bar
};

struct TimerLayout {
  TimerId id;
  Text name;
  int tag;
  int intervalMs;
};

const WindowLayout& mainWindowLayout();
const std::vector<ControlLayout>& mainControlLayout();
const std::vector<MenuLayout>& mainMenuLayout();
const std::vector<TimerLayout>& mainTimerLayout();

const ControlLayout& controlLayout(ControlId id);

}  // namespace cz::app
