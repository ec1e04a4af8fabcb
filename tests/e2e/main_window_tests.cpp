// The main window as a user meets it: caption, controls, their first texts and places, the numeric
// fields' key filter, the menus, and closing.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstring>
#include <regex>

#include "app/control_ids.h"
#include "driver.h"

namespace cz::e2e {
namespace {

using app::ControlId;
using app::id;

enum class Kind { Group, Label, Edit, Button, Check, Combo, Picker, Browser };

// Where and what each control is when the window opens, at 96 DPI. Written down here on its own rather
// than read from the program's layout table, so a slip in either shows up.
struct Expected {
  ControlId control;
  const char* name;
  Kind kind;
  std::optional<ControlId> parent;  // none: the window's client area
  int left, top, width, height;     // from the parent's top-left corner
  const wchar_t* text;              // nullptr: checked by its own test
};

const std::vector<Expected>& expectedControls() {
  using C = ControlId;
  static const std::vector<Expected> rows{
      {C::grp1, "grp1", Kind::Group, {}, 8, 0, 258, 102, L"计算关机"},
      {C::lbl1, "lbl1", Kind::Label, C::grp1, 39, 20, 12, 13, L"时"},
      {C::lbl2, "lbl2", Kind::Label, C::grp1, 92, 20, 15, 13, L"分 "},
      {C::lbl4, "lbl4", Kind::Label, C::grp1, 128, 20, 48, 13, L"倒计时："},
      {C::lbl6, "lbl6", Kind::Label, C::grp1, 175, 17, 72, 19, L"00:00:00"},
      {C::edt1, "edt1", Kind::Edit, C::grp1, 10, 17, 20, 21, L"00"},
      {C::edt2, "edt2", Kind::Edit, C::grp1, 61, 17, 24, 21, L"00"},
      {C::Edit1, "Edit1", Kind::Edit, C::grp1, 10, 44, 156, 21, L""},
      {C::btn1, "btn1", Kind::Button, C::grp1, 173, 44, 74, 21, L"选择文件"},
      {C::chk1, "chk1", Kind::Check, C::grp1, 131, 77, 56, 17, L"执行"},
      {C::chk2, "chk2", Kind::Check, C::grp1, 39, 77, 71, 17, L"运行文件"},
      {C::cbb1, "cbb1", Kind::Combo, C::grp1, 176, 74, 52, 21, L"关机"},
      {C::grp2, "grp2", Kind::Group, {}, 8, 115, 258, 104, L"定时关机"},
      {C::DateTimePicker1, "DateTimePicker1", Kind::Picker, C::grp2, 10, 23, 109, 21, nullptr},
      {C::edt3, "edt3", Kind::Edit, C::grp2, 144, 23, 103, 21, nullptr},
      {C::Edit2, "Edit2", Kind::Edit, C::grp2, 13, 50, 156, 21, L""},
      {C::CheckBox1, "CheckBox1", Kind::Check, C::grp2, 36, 77, 71, 17, L"运行文件"},
      {C::Button1, "Button1", Kind::Button, C::grp2, 175, 50, 72, 21, L"选择文件"},
      {C::CheckBox2, "CheckBox2", Kind::Check, C::grp2, 133, 77, 42, 17, L"执行"},
      {C::cbb2, "cbb2", Kind::Combo, C::grp2, 176, 75, 52, 21, L"关机"},
      {C::grp3, "grp3", Kind::Group, {}, 8, 227, 258, 80, L"校时及其它"},
      {C::lbl3, "lbl3", Kind::Label, C::grp3, 5, 24, 144, 13, L"服务器时间：等待获取......"},
      {C::lbl7, "lbl7", Kind::Label, C::grp3, 5, 43, 144, 13, nullptr},
      {C::chk3, "chk3", Kind::Check, C::grp3, 180, 33, 66, 17, L"自动校时"},
      {C::WebBrowser1, "WebBrowser1", Kind::Browser, {}, 8, 313, 258, 77, nullptr},
  };
  return rows;
}

const Expected& expected(ControlId c) {
  for (const Expected& row : expectedControls())
    if (row.control == c) return row;
  throw E2eError("no expected row for a control");
}

// The control's place in the window's client area at 96 DPI: its own offset plus its parents'.
std::pair<int, int> absoluteOrigin96(const Expected& row) {
  int left = row.left, top = row.top;
  for (auto parent = row.parent; parent; parent = expected(*parent).parent) {
    left += expected(*parent).left;
    top += expected(*parent).top;
  }
  return {left, top};
}

std::string u8(std::wstring_view w) { return narrow(w); }

#define EXPECT_TEXT(actual, expectedWide)                                                                       \
  do {                                                                                                           \
    const std::wstring a_ = (actual);                                                                            \
    const std::wstring e_ = (expectedWide);                                                                      \
    EXPECT_TRUE(a_ == e_) << "  actual: \"" << u8(a_) << "\"\nexpected: \"" << u8(e_) << "\"";                   \
  } while (0)

// A started program whose main window is shown and whose start-up (FormCreate) has run: lbl7 has then
// been rewritten with the client's time.
class MainWindow : public ::testing::Test {
protected:
  void SetUp() override {
    program_ = std::make_unique<Program>();
    main_ = program_->mainWindow();
    HWND lbl7 = program_->control(id(ControlId::lbl7));
    ASSERT_TRUE(waitUntil([&] { return windowText(lbl7).rfind(L"客户机时间：", 0) == 0; }))
        << "lbl7 never showed the client time; it reads \"" << u8(windowText(lbl7)) << "\"";
  }
  void TearDown() override {
    // Whatever a scenario did, the window must still close cleanly; after a failure the destructor
    // just ends the run.
    if (program_ && program_->running() && !HasFailure()) {
      EXPECT_EQ(program_->closeAndWait(), 0u) << "exit code after closing the window";
    }
    program_.reset();
  }

  HWND control(ControlId c) { return program_->control(id(c)); }

  std::unique_ptr<Program> program_;
  HWND main_ = nullptr;
};

TEST_F(MainWindow, OpensWithItsCaptionMenuBarAndFixedBorder) {
  // Found by its caption already; this reads it the ordinary way, through the window.
  EXPECT_TEXT(windowText(main_), L"晨钟守时 v1.0");
  EXPECT_NE(GetMenu(main_), nullptr) << "no menu bar";

  const LONG_PTR style = GetWindowLongPtrW(main_, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX) << "the window has a fixed size and offers no maximise";
  EXPECT_FALSE(style & WS_THICKFRAME) << "the border must not be sizable";

  RECT client{};
  ASSERT_TRUE(GetClientRect(main_, &client));
  EXPECT_NEAR(client.right, scaled(274), 1);
  EXPECT_NEAR(client.bottom, scaled(398), 1);
}

TEST_F(MainWindow, EveryControlExistsWithItsKindAndStartText) {
  for (const Expected& row : expectedControls()) {
    SCOPED_TRACE(row.name);
    HWND w = findDescendant(main_, id(row.control));
    ASSERT_NE(w, nullptr) << "no control with ID " << id(row.control);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(IsWindowEnabled(w));

    const std::wstring cls = className(w);
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    switch (row.kind) {
      case Kind::Group:
        EXPECT_EQ(_wcsicmp(cls.c_str(), L"Button"), 0) << u8(cls);
        EXPECT_EQ(style & BS_TYPEMASK, BS_GROUPBOX);
        break;
      case Kind::Label: EXPECT_EQ(_wcsicmp(cls.c_str(), L"Static"), 0) << u8(cls); break;
      case Kind::Edit: EXPECT_EQ(_wcsicmp(cls.c_str(), L"Edit"), 0) << u8(cls); break;
      case Kind::Button:
        EXPECT_EQ(_wcsicmp(cls.c_str(), L"Button"), 0) << u8(cls);
        EXPECT_TRUE((style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        break;
      case Kind::Check:
        EXPECT_EQ(_wcsicmp(cls.c_str(), L"Button"), 0) << u8(cls);
        EXPECT_TRUE((style & BS_TYPEMASK) == BS_CHECKBOX || (style & BS_TYPEMASK) == BS_AUTOCHECKBOX);
        EXPECT_EQ(sendWithLimit(w, BM_GETCHECK), BST_UNCHECKED) << "check boxes start cleared";
        break;
      case Kind::Combo:
        EXPECT_EQ(_wcsicmp(cls.c_str(), L"ComboBox"), 0) << u8(cls);
        EXPECT_EQ(style & 3, CBS_DROPDOWN) << "an editable drop-down list";
        break;
      case Kind::Picker: EXPECT_EQ(_wcsicmp(cls.c_str(), DATETIMEPICK_CLASSW), 0) << u8(cls); break;
      case Kind::Browser: break;  // a host window; what it holds depends on the system's browser control
    }
    if (row.text) EXPECT_TEXT(windowText(w), row.text);
  }
}

TEST_F(MainWindow, NumericFieldsCarryTheirLengthLimits) {
  EXPECT_EQ(sendWithLimit(control(ControlId::edt1), EM_GETLIMITTEXT), 2);
  EXPECT_EQ(sendWithLimit(control(ControlId::edt2), EM_GETLIMITTEXT), 3);
  EXPECT_EQ(sendWithLimit(control(ControlId::edt3), EM_GETLIMITTEXT), 8);
}

TEST_F(MainWindow, ActionListsOfferShutdownRestartLogOff) {
  for (ControlId c : {ControlId::cbb1, ControlId::cbb2}) {
    SCOPED_TRACE(expected(c).name);
    HWND combo = control(c);
    ASSERT_EQ(sendWithLimit(combo, CB_GETCOUNT), 3);
    const wchar_t* items[] = {L"关机", L"重起", L"注销"};
    for (int i = 0; i < 3; ++i) {
      wchar_t item[64] = {};
      ASSERT_LT(sendWithLimit(combo, CB_GETLBTEXTLEN, i), 64);
      sendWithLimit(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
      EXPECT_TEXT(item, items[i]);
    }
  }
}

TEST_F(MainWindow, ControlsSitWhereTheLayoutPutsThem) {
  const int dpi = systemDpi();
  RecordProperty("dpi", dpi);
  for (const Expected& row : expectedControls()) {
    SCOPED_TRACE(row.name);
    HWND w = findDescendant(main_, id(row.control));
    ASSERT_NE(w, nullptr);
    const Box box = rectInClient(main_, w);
    const auto [left, top] = absoluteOrigin96(row);
    EXPECT_NEAR(box.left, scaled(left), 2);
    EXPECT_NEAR(box.top, scaled(top), 2);
    // Labels size themselves to their text, so only their corner is fixed.
    if (row.kind == Kind::Label) continue;
    EXPECT_NEAR(box.width, scaled(row.width), 2);
    // A drop-down's window is as tall as its edit field, which the system sizes from the font.
    if (row.kind != Kind::Combo) {
      EXPECT_NEAR(box.height, scaled(row.height), 2);
    }
  }
}

// Seconds since midnight from "H:mm:ss" (or "HH:mm:ss").
std::optional<int> secondsOfDay(const std::wstring& text) {
  static const std::wregex form(LR"(^([0-9]{1,2}):([0-9]{2}):([0-9]{2})$)");
  std::wsmatch m;
  if (!std::regex_match(text, m, form)) return std::nullopt;
  return std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
}

TEST_F(MainWindow, StartShowsTheClientTimeOfDayAndTodaysDate) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const int nowSeconds = now.wHour * 3600 + now.wMinute * 60 + now.wSecond;

  const std::wstring startTime = windowText(control(ControlId::edt3));
  const std::optional<int> started = secondsOfDay(startTime);
  ASSERT_TRUE(started) << "edt3 should hold the time of day as H:mm:ss, holds \"" << u8(startTime) << "\"";
  // The program started moments ago on the same clock; allow for a very slow start and midnight.
  const int apart = (nowSeconds - *started + 86400) % 86400;
  EXPECT_LE(apart, 300) << "edt3 \"" << u8(startTime) << "\" is far from the local time";

  const std::wstring client = windowText(control(ControlId::lbl7));
  const std::wstring prefix = L"客户机时间：";
  ASSERT_EQ(client.rfind(prefix, 0), 0u) << u8(client);
  // The date, then (unless the clock stands exactly at midnight) a blank and the time.
  const std::wstring shown = client.substr(prefix.size());
  const std::wstring date = shown.substr(0, shown.find(L' '));
  const std::wstring time = date.size() < shown.size() ? shown.substr(date.size() + 1) : L"";
  EXPECT_NE(date.find(std::to_wstring(now.wYear)), std::wstring::npos)
      << "lbl7 should show the client's date, reads \"" << u8(client) << "\"";
  const bool nearMidnight = nowSeconds < 300 || nowSeconds > 86100;
  EXPECT_TRUE(time.empty() ? nearMidnight : std::regex_search(time, std::wregex(LR"(^[0-9]{1,2}:[0-9]{2}:[0-9]{2})")))
      << "lbl7 should end with the client's time, reads \"" << u8(client) << "\"";

  // The picker starts on today's date.
  const std::vector<unsigned char> answer =
      program_->sendForStruct(control(ControlId::DateTimePicker1), DTM_GETSYSTEMTIME, 0, sizeof(SYSTEMTIME));
  SYSTEMTIME picked{};
  std::memcpy(&picked, answer.data(), sizeof picked);
  SYSTEMTIME after{};
  GetLocalTime(&after);
  const bool today = (picked.wYear == now.wYear && picked.wMonth == now.wMonth && picked.wDay == now.wDay) ||
                     (picked.wYear == after.wYear && picked.wMonth == after.wMonth && picked.wDay == after.wDay);
  EXPECT_TRUE(today) << "the picker shows " << picked.wYear << "-" << picked.wMonth << "-" << picked.wDay;
}

// ---------------------------------------------------------------------------------------------------------------
// The numeric fields' key filter.

struct Field {
  ControlId id;
};
void PrintTo(const Field& f, std::ostream* os) { *os << expected(f.id).name; }

class KeyFilter : public MainWindow, public ::testing::WithParamInterface<Field> {};

TEST_P(KeyFilter, RefusesALetterWithABoxAndLeavesTheFieldAlone) {
  HWND field = control(GetParam().id);
  const std::wstring before = windowText(field);
  ASSERT_FALSE(before.empty());
  // Caret at the end: a letter that slipped through would be appended.
  sendWithLimit(field, EM_SETSEL, before.size(), before.size());

  program_->typeChar(field, L'a');
  HWND box = program_->waitDialog(L"输入错误");
  EXPECT_TEXT(Program::messageBoxText(box), L"请输入数字");
  EXPECT_EQ(GetWindow(box, GW_OWNER), main_) << "the box should belong to the main window";
  EXPECT_TEXT(windowText(field), before);

  program_->pressOk(box);
  program_->settleEdit(field);
  EXPECT_TEXT(windowText(field), before);
  EXPECT_TRUE(program_->dialogs().empty()) << "a second box came up";
}

// Typing a text over the whole field, then one character more than the field's limit allows.
struct Typing {
  ControlId field;
  const wchar_t* typed;
  const wchar_t* shown;  // the limit cuts the rest
};

void PrintTo(const Typing& t, std::ostream* os) { *os << expected(t.field).name << " \"" << u8(t.typed) << "\""; }

class NumericTyping : public MainWindow, public ::testing::WithParamInterface<Typing> {};

TEST_P(NumericTyping, TakesDigitsAndPointUpToTheLimitAndBackspace) {
  const Typing& t = GetParam();
  HWND field = control(t.field);
  sendWithLimit(field, EM_SETSEL, 0, -1);  // typing replaces the start text
  for (const wchar_t* c = t.typed; *c; ++c) program_->typeChar(field, *c);
  program_->settleEdit(field);
  EXPECT_TRUE(program_->dialogs().empty()) << "a digit or point was refused with a box";
  EXPECT_TEXT(windowText(field), t.shown);

  // Backspace is an editing key and passes the filter.
  const std::wstring shown = t.shown;
  sendWithLimit(field, EM_SETSEL, shown.size(), shown.size());
  program_->typeChar(field, L'\b');
  program_->settleEdit(field);
  EXPECT_TRUE(program_->dialogs().empty());
  EXPECT_TEXT(windowText(field), shown.substr(0, shown.size() - 1));
}

INSTANTIATE_TEST_SUITE_P(NumericFields, KeyFilter,
                         ::testing::Values(Field{ControlId::edt1}, Field{ControlId::edt2}, Field{ControlId::edt3}),
                         [](const auto& info) { return std::string(expected(info.param.id).name); });

INSTANTIATE_TEST_SUITE_P(NumericFields, NumericTyping,
                         ::testing::Values(Typing{ControlId::edt1, L"123", L"12"},
                                           Typing{ControlId::edt2, L"1.59", L"1.5"},
                                           Typing{ControlId::edt3, L"12.30.456", L"12.30.45"}),
                         [](const auto& info) { return std::string(expected(info.param.field).name); });

// ---------------------------------------------------------------------------------------------------------------
// Menus and closing.

TEST_F(MainWindow, MenuBarCarriesUpdateHelpAboutWithTheirItems) {
  const std::vector<MenuItem> bar = program_->menuBar();
  struct Want {
    const wchar_t* menu;
    const wchar_t* item;
    app::MenuId command;
  };
  const Want want[] = {{L"更新", L"查看版本", app::MenuId::N2},
                       {L"帮助", L"在线帮助", app::MenuId::N4},
                       {L"关于", L"关于我们", app::MenuId::N6}};
  ASSERT_EQ(bar.size(), std::size(want));
  for (size_t i = 0; i < bar.size(); ++i) {
    SCOPED_TRACE(u8(want[i].menu));
    EXPECT_TEXT(bar[i].caption, want[i].menu);
    ASSERT_EQ(bar[i].items.size(), 1u);
    EXPECT_TEXT(bar[i].items[0].caption, want[i].item);
    EXPECT_EQ(bar[i].items[0].id, static_cast<UINT>(app::id(want[i].command)));
    EXPECT_FALSE(bar[i].items[0].state & (MF_GRAYED | MF_DISABLED));
  }
}

TEST_F(MainWindow, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
  EXPECT_EQ(program_->closeAndWait(), 0u);
}

}  // namespace
}  // namespace cz::e2e
