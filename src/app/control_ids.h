// Control, menu-command and timer IDs of the main window. They are fixed: the end-to-end driver
// finds controls by them.
#pragma once

namespace cz::app {

enum class ControlId : int {
  grp1 = 1001,
  edt1 = 1002,
  edt2 = 1003,
  lbl1 = 1004,
  lbl2 = 1005,
  grp2 = 1006,
  DateTimePicker1 = 1007,
  edt3 = 1008,
  Edit1 = 1009,
  btn1 = 1010,
  chk1 = 1011,
  chk2 = 1012,
  lbl6 = 1013,
  Edit2 = 1014,
  CheckBox1 = 1015,
  Button1 = 1016,
  CheckBox2 = 1017,
  grp3 = 1018,
  lbl3 = 1019,
  lbl7 = 1020,
  chk3 = 1021,
  WebBrowser1 = 1022,
  cbb1 = 1023,
  cbb2 = 1024,
  lbl4 = 1025,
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

constexpr int id(ControlId c) { return static_cast<int>(c); }
constexpr int id(MenuId m) { return static_cast<int>(m); }
constexpr int id(TimerId t) { return static_cast<int>(t); }

// The message the shell sends to the main window for mouse activity over the tray icon.
constexpr unsigned TrayCallbackMessage = 0x07E8;

}  // namespace cz::app
