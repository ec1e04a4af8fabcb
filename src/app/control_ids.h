// Control, menu-command and timer IDs of the main window, and its tray icon's numbers. They are
// fixed: the end-to-end driver finds controls by them. Control IDs stay below 1000: Windows numbers
// the parts of compound controls (a combo box's edit is 1001) from there.
#pragma once

namespace cz::app {

enum class ControlId : int {
  grp1 = 101,
  edt1 = 102,
  edt2 = 103,
  lbl1 = 104,
  lbl2 = 105,
  grp2 = 106,
  DateTimePicker1 = 107,
  edt3 = 108,
  Edit1 = 109,
  btn1 = 110,
  chk1 = 111,
  chk2 = 112,
  lbl6 = 113,
  Edit2 = 114,
  CheckBox1 = 115,
  Button1 = 116,
  CheckBox2 = 117,
  grp3 = 118,
  lbl3 = 119,
  lbl7 = 120,
  chk3 = 121,
  WebBrowser1 = 122,
  cbb1 = 123,
  cbb2 = 124,
  lbl4 = 125,
};

enum class MenuId : int {
  N1 = 2001,
  N2 = 2002,
  N3 = 2003,
  N4 = 2004,
  N5 = 2005,
  N6 = 2006,
};

enum class TimerId : int {
  Timer1 = 1,
  Timer2 = 2,
  Timer3 = 3,
};

// The tray icon: its number among the window's icons, and the message its mouse activity arrives as
// (the mouse message in lParam).
constexpr unsigned kTrayIconId = 1;
constexpr unsigned kTrayCallbackMessage = 0x07E8;

constexpr int id(ControlId c) { return static_cast<int>(c); }
constexpr int id(MenuId m) { return static_cast<int>(m); }
constexpr int id(TimerId t) { return static_cast<int>(t); }

}  // namespace cz::app
