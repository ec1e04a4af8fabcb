/*
 * Holds the main window's layout as tables built on first call and kept in function-local statics,
 * so every returned reference stays valid for the whole program. TForm1 builds its window from
 * mainWindowLayout, then each control, timer and menu by looking up its row by ID. A child is
 * found under its parent by ID, so the parent must already exist; that follows TForm1's member
 * order, not the order of the rows here. A missing row throws logic_error, which ends the window's
 * construction.
 */
#include "app/main_form_layout.h"

#include <stdexcept>

namespace cz::app {

using ui::ControlKind;
using C = ControlId;

namespace {
// Only lbl6, lbl3 and lbl7 carry one of these fonts; every other row leaves its font empty and
// takes the window's.
const ui::Font kCountdownFont{"Tahoma", -16, true, ui::kRed};
const ui::Font kServerTimeFont{"Tahoma", -11, false, ui::kBlue};
const ui::Font kClientTimeFont{"Tahoma", -11, false, ui::kRed};
// Shared by cbb1 and cbb2; both rows start on "关机", the first item.
const std::vector<Text> kActions{"关机", "重起", "注销"};
}  // namespace

const WindowLayout& mainWindowLayout() {
  // TForm1 passes this to ui::Form before any control is made, so the controls can take its font.
  static const WindowLayout layout{"晨钟守时 v1.0", 274, 398, ui::Font{"Tahoma", -11, false, ui::kDefaultColor}};
  return layout;
}

// Tab orders count within each parent: grp1's children run 0 to 6, grp2's 0 to 6, and the
// top-level grp1, grp2, grp3 and WebBrowser1 take 0 to 3. As an example, edt1's row puts it in
// grp1 at left 10, top 17, 20 wide and 21 high, first in tab order, limited to 2 bytes so its "00"
// fills it.
const std::vector<ControlLayout>& mainControlLayout() {
  // Left and top from the parent's top-left corner, at 96 DPI. Labels size themselves to their text;
  // the widths here are those of their first texts. The fields and lists carry the name a screen
  // reader says for them (their labels lie below them in the z-order, where the system does not look).
  static const std::vector<ControlLayout> layout{
      // id               name               kind                         parent    left top  w    h    text                          tab maxLen font items accessible name
      {C::grp1,            "grp1",            ControlKind::GroupBox,       {},       {8, 0, 258, 102},   "计算关机",                   0},
      {C::lbl1,            "lbl1",            ControlKind::Label,          C::grp1,  {39, 20, 12, 13},   "时",                         -1},
      {C::lbl2,            "lbl2",            ControlKind::Label,          C::grp1,  {92, 20, 15, 13},   "分 ",                        -1},
      {C::lbl4,            "lbl4",            ControlKind::Label,          C::grp1,  {128, 20, 48, 13},  "倒计时：",                   -1},
      {C::lbl6,            "lbl6",            ControlKind::Label,          C::grp1,  {175, 17, 72, 19},  "00:00:00",                   -1, 0, kCountdownFont},
      {C::edt1,            "edt1",            ControlKind::Edit,           C::grp1,  {10, 17, 20, 21},   "00",                         0, 2, {}, {}, "倒计时小时"},
      {C::edt2,            "edt2",            ControlKind::Edit,           C::grp1,  {61, 17, 24, 21},   "00",                         1, 3, {}, {}, "倒计时分钟"},
      {C::Edit1,           "Edit1",           ControlKind::Edit,           C::grp1,  {10, 44, 156, 21},  "",                           2, 0, {}, {}, "倒计时运行文件路径"},
      {C::btn1,            "btn1",            ControlKind::Button,         C::grp1,  {173, 44, 74, 21},  "选择文件",                   3},
      {C::chk1,            "chk1",            ControlKind::CheckBox,       C::grp1,  {131, 77, 56, 17},  "执行",                       4},
      {C::chk2,            "chk2",            ControlKind::CheckBox,       C::grp1,  {39, 77, 71, 17},   "运行文件",                   5},
      {C::cbb1,            "cbb1",            ControlKind::ComboBox,       C::grp1,  {176, 74, 52, 21},  "关机",                       6, 0, {}, kActions, "倒计时动作"},
      {C::grp2,            "grp2",            ControlKind::GroupBox,       {},       {8, 115, 258, 104}, "定时关机",                   1},
      {C::DateTimePicker1, "DateTimePicker1", ControlKind::DateTimePicker, C::grp2,  {10, 23, 109, 21},  "",                           0, 0, {}, {}, "定时关机日期"},
      {C::edt3,            "edt3",            ControlKind::Edit,           C::grp2,  {144, 23, 103, 21}, "",                           1, 8, {}, {}, "定时关机时间"},
      {C::Edit2,           "Edit2",           ControlKind::Edit,           C::grp2,  {13, 50, 156, 21},  "",                           2, 0, {}, {}, "定时运行文件路径"},
      {C::CheckBox1,       "CheckBox1",       ControlKind::CheckBox,       C::grp2,  {36, 77, 71, 17},   "运行文件",                   3},
      {C::Button1,         "Button1",         ControlKind::Button,         C::grp2,  {175, 50, 72, 21},  "选择文件",                   4},
      {C::CheckBox2,       "CheckBox2",       ControlKind::CheckBox,       C::grp2,  {133, 77, 42, 17},  "执行",                       5},
      {C::cbb2,            "cbb2",            ControlKind::ComboBox,       C::grp2,  {176, 75, 52, 21},  "关机",                       6, 0, {}, kActions, "定时关机动作"},
      {C::grp3,            "grp3",            ControlKind::GroupBox,       {},       {8, 227, 258, 80},  "校时及其它",                 2},
      {C::lbl3,            "lbl3",            ControlKind::Label,          C::grp3,  {5, 24, 144, 13},   "服务器时间：等待获取......", -1, 0, kServerTimeFont},
      {C::lbl7,            "lbl7",            ControlKind::Label,          C::grp3,  {5, 43, 144, 13},   "客户机时间：等待获取......", -1, 0, kClientTimeFont},
      {C::chk3,            "chk3",            ControlKind::CheckBox,       C::grp3,  {180, 33, 66, 17},  "自动校时",                   0},
      {C::WebBrowser1,     "WebBrowser1",     ControlKind::WebBrowser,     {},       {8, 313, 258, 77},  "",                           3},
  };
  return layout;
}

const std::vector<MenuLayout>& mainMenuLayout() {
  // Each submenu names its top-level menu. makeMenu finds that parent with findMenuItem, so N1, N3
  // and N5 must be made before N2, N4 and N6.
  static const std::vector<MenuLayout> layout{
      {MenuId::N1, "N1", "更新", {}},         {MenuId::N2, "N2", "查看版本", MenuId::N1},
      {MenuId::N3, "N3", "帮助", {}},         {MenuId::N4, "N4", "在线帮助", MenuId::N3},
      {MenuId::N5, "N5", "关于", {}},         {MenuId::N6, "N6", "关于我们", MenuId::N5},
  };
  return layout;
}

const std::vector<TimerLayout>& mainTimerLayout() {
  // The fields run id, name, tag, interval, so Timer1 has tag 60 and ticks every 1000 ms. Timer3
  // ticks every 10000 ms, which is once every 10 s.
  static const std::vector<TimerLayout> layout{
      {TimerId::Timer1, "Timer1", 60, 1000},
      {TimerId::Timer2, "Timer2", 0, 1000},
      {TimerId::Timer3, "Timer3", 0, 10000},
  };
  return layout;
}

// This is a linear search over the 25 rows on every call. The first row with the ID wins, so a
// duplicated ID would hide the later row.
const ControlLayout& controlLayout(ControlId id) {
  for (const ControlLayout& row : mainControlLayout())
    if (row.id == id) return row;
  // make() does not catch this, so an unlisted control aborts TForm1's construction.
  throw std::logic_error("control missing from the layout");
}

}  // namespace cz::app
