// The main window headless: its stored layout, start-up, the digit-only key filter and the file choice.
#include <gtest/gtest.h>

#include <set>

#include "form_scenario.h"

namespace cz::app {
namespace {

using ui::headless::HeadlessApplication;
using ui::headless::typeKeys;

using MainWindow = FormScenario;

// Goes by the order `form->controls()` yields, which the test takes as declaration order, and
// keeps ids in a set so that repeated ids collapse.
TEST_F(MainWindow, ComponentsAreCreatedInDeclarationOrderWithUniqueIds) {
  start(at(2026, 12, 13, 9, 5, 7));
  std::vector<Text> names;
  std::set<int> ids;
  for (const ui::Control* c : form->controls()) {
    names.push_back(c->name());
    ids.insert(c->id());
  }
  const std::vector<Text> declared{"grp1", "edt1", "edt2", "lbl1", "lbl2", "grp2", "DateTimePicker1", "edt3",
                                   "Edit1", "btn1", "chk1", "chk2", "lbl6", "Edit2", "CheckBox1", "Button1",
                                   "CheckBox2", "grp3", "lbl3", "lbl7", "chk3", "WebBrowser1", "cbb1", "cbb2", "lbl4"};
  EXPECT_EQ(names, declared);
  // The set drops repeated ids, so equal sizes mean that no two controls share an id.
  EXPECT_EQ(ids.size(), names.size());
  std::vector<Text> timers;
  // Each timer is flattened to name/interval/tag, so one vector comparison checks all three values
  // and the timers' order at once.
  for (const ui::Timer* t : form->timers()) timers.push_back(t->name() + "/" + std::to_string(t->interval()) + "/" + std::to_string(t->tag));
  EXPECT_EQ(timers, (std::vector<Text>{"Timer1/1000/60", "Timer2/1000/0", "Timer3/10000/0"}));
  // Start-up leaves every timer off; none ticks until something enables it.
  for (const ui::Timer* t : form->timers()) EXPECT_FALSE(t->enabled());
}

TEST_F(MainWindow, EveryControlLiesInsideItsParentAndTabOrdersAreDistinct) {
  start(at(2026, 12, 13, 9, 5, 7));
  std::map<const ui::Control*, std::set<int>> tabs;
  for (const ui::Control* c : form->controls()) {
    const ui::Rect& r = c->bounds;
    // A control with no parent is measured against the form's client area, otherwise against its
    // parent's bounds, so the test treats `bounds` as relative to the parent.
    const int parentWidth = c->parent() ? c->parent()->bounds.width : form->clientWidth;
    const int parentHeight = c->parent() ? c->parent()->bounds.height : form->clientHeight;
    EXPECT_GE(r.left, 0) << c->name();
    EXPECT_GE(r.top, 0) << c->name();
    EXPECT_LE(r.left + r.width, parentWidth) << c->name();
    EXPECT_LE(r.top + r.height, parentHeight) << c->name();
    // A negative tab order is not checked; otherwise the per-parent set's insert returns false on
    // a repeat, so two siblings with the same tab order fail.
    if (c->tabOrder >= 0) {
      EXPECT_TRUE(tabs[c->parent()].insert(c->tabOrder).second) << c->name();
    }
    // Right after start-up no control is disabled; the countdown's locks come only later.
    EXPECT_TRUE(c->enabled()) << c->name();
  }
}

TEST_F(MainWindow, StoredSettingsReachTheControls) {
  start(at(2026, 12, 13, 9, 5, 7));
  EXPECT_EQ(form->caption, "晨钟守时 v1.0");
  EXPECT_EQ(form->clientWidth, 274);
  EXPECT_EQ(form->clientHeight, 398);
  EXPECT_EQ(form->edt1.maxLength, 2);
  EXPECT_EQ(form->edt2.maxLength, 3);
  EXPECT_EQ(form->edt3.maxLength, 8);
  EXPECT_EQ(form->edt1.text(), "00");
  EXPECT_EQ(form->edt2.text(), "00");
  EXPECT_EQ(form->lbl2.caption(), "分 ");
  EXPECT_EQ(form->lbl3.caption(), "服务器时间：等待获取......");
  EXPECT_EQ(form->lbl6.font, (ui::Font{"Tahoma", -16, true, ui::kRed}));
  EXPECT_EQ(form->lbl3.font.color, ui::kBlue);
  EXPECT_EQ(form->lbl7.font.color, ui::kRed);
  EXPECT_EQ(form->edt1.font, (ui::Font{"Tahoma", -11, false, ui::kDefaultColor}));
  EXPECT_EQ(form->cbb1.items(), (std::vector<Text>{"关机", "重起", "注销"}));
  EXPECT_EQ(form->cbb2.text(), "关机");
  EXPECT_EQ(form->edt3.parent(), &form->grp2);
  EXPECT_EQ(form->lbl4.parent(), &form->grp1);
  std::vector<Text> menus;
  // Items are written as "parent>caption", or the caption alone at top level, so the list checks
  // both order and nesting.
  for (const ui::MenuItem* m : form->menuItems())
    menus.push_back((m->parent() ? m->parent()->caption() + ">" : Text()) + m->caption());
  EXPECT_EQ(menus, (std::vector<Text>{"更新", "更新>查看版本", "帮助", "帮助>在线帮助", "关于", "关于>关于我们"}));
}

TEST_F(MainWindow, StartUpShowsTheClientTimeAndFillsTheTimeOfDay) {
  start(at(2026, 12, 13, 9, 5, 7));
  EXPECT_EQ(form->lbl7.caption(), "客户机时间：2026/12/13 9:05:07");
  EXPECT_EQ(form->edt3.text(), "9:05:07");
  // The write into edt3 rebuilt the target before start-up went on; the picker shows today.
  EXPECT_EQ(form->timedShutdown.TargetText, "2026/12/13 9:05:07");
  // Start-up raises no box at all.
  EXPECT_TRUE(app.messageBoxes.empty());
}

TEST_F(MainWindow, StartedAtMidnightTheClientTimeIsTheDateAlone) {
  start(at(2026, 12, 13, 0, 0, 0));
  // At exactly midnight the caption drops the time part, while the time field still shows
  // "0:00:00".
  EXPECT_EQ(form->lbl7.caption(), "客户机时间：2026/12/13");
  EXPECT_EQ(form->edt3.text(), "0:00:00");
}

TEST_F(MainWindow, StartUpFollowsTheLocale) {
  setCurrentLocaleFormats(englishUsFormats());
  start(at(2026, 12, 13, 21, 5, 7));
  // With the US formats both the caption and the time field take the locale's patterns, 21:05:07
  // becoming "9:05:07 PM".
  EXPECT_EQ(form->lbl7.caption(), "客户机时间：12/13/2026 9:05:07 PM");
  EXPECT_EQ(form->edt3.text(), "9:05:07 PM");  // the locale's pattern is longer than the field's limit of 8: not filtered
}

TEST_F(MainWindow, TheTargetFollowsThePickedDateAndTheTimeField) {
  start(at(2026, 12, 13, 9, 5, 7));
  // The new date is joined with the time field's unchanged "9:05:07", giving "2027/1/2 9:05:07".
  app.dispatch([&] { form->DateTimePicker1.nativeDateChanged(encodeDate(2027, 1, 2)); });
  EXPECT_EQ(form->timedShutdown.TargetText, "2027/1/2 9:05:07");
  // Only the time part changes; the picked date stays, so "2027/1/2" + " " + "18:30".
  app.dispatch([&] { form->edt3.nativeTextChanged("18:30"); });
  EXPECT_EQ(form->timedShutdown.TargetText, "2027/1/2 18:30");
  // The field's text is taken as it stands, neither trimmed nor checked.
  form->edt3.setText("");
  // The rebuild also follows a programmatic `setText` made outside `dispatch`, which leaves a
  // trailing blank.
  EXPECT_EQ(form->timedShutdown.TargetText, "2027/1/2 ");
}

// The key is an int so that codes above 127 can be listed; `taken` says whether the filter should
// pass it unchanged.
struct KeyCase {
  int key;
  bool taken;
};

class DigitKeyFilter : public MainWindow, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DigitKeyFilter, TakesDigitsDotAndEditingKeysAndRefusesTheRestWithABox) {
  start(at(2026, 12, 13, 9, 5, 7));
  const KeyCase k = GetParam();
  for (ui::Edit* field : {&form->edt1, &form->edt2, &form->edt3}) {
    app.messageBoxes.clear();
    char key = static_cast<char>(k.key);
    const Text before = field->text();
    // `userKeyPress` returns the key after the filter; a zero means it was swallowed.
    app.dispatch([&] { key = field->userKeyPress(key); });
    if (k.taken) {
      EXPECT_EQ(static_cast<unsigned char>(key), k.key) << field->name() << " key " << k.key;
      EXPECT_TRUE(app.messageBoxes.empty()) << field->name() << " key " << k.key;
    } else {
      EXPECT_EQ(key, 0) << field->name() << " key " << k.key;
      ASSERT_EQ(app.messageBoxes.size(), 1u) << field->name() << " key " << k.key;
      EXPECT_EQ(app.messageBoxes[0].text, "请输入数字");
      EXPECT_EQ(app.messageBoxes[0].caption, "输入错误");
      EXPECT_EQ(app.messageBoxes[0].flags, 0x40u);
    }
    // The filter only passes or swallows keys; it never writes the field's text itself.
    EXPECT_EQ(field->text(), before);
  }
}

// Digits, '.', 8, 13 and 27 pass; letters, other punctuation, the blank, '-', the low codes 3, 22
// and 24, and the high bytes are refused.
INSTANTIATE_TEST_SUITE_P(Keys, DigitKeyFilter,
                         ::testing::Values(KeyCase{'0', true}, KeyCase{'5', true}, KeyCase{'9', true},
                                           KeyCase{'.', true}, KeyCase{8, true}, KeyCase{13, true},
                                           KeyCase{27, true}, KeyCase{'a', false}, KeyCase{':', false},
                                           KeyCase{'/', false}, KeyCase{' ', false}, KeyCase{'-', false},
                                           KeyCase{3, false}, KeyCase{22, false}, KeyCase{24, false},
                                           KeyCase{0xB9, false}, KeyCase{255, false}));

// Trace: edt1 (limit 2) takes '1', boxes 'a', takes '.', and the limit drops '5'; edt2 (limit 3)
// keeps "1.5", boxes 'x' and drops '9'; edt3 (limit 8) boxes three ':' and keeps "18300000". That
// gives 1+1+3 = 5 boxes.
TEST_F(MainWindow, TypedTextRespectsEachFieldsLimitAndTheFilter) {
  start(at(2026, 12, 13, 9, 5, 7));
  for (ui::Edit* field : {&form->edt1, &form->edt2, &form->edt3}) field->setText("");
  app.dispatch([&] {
    typeKeys(form->edt1, "1a.5");
    typeKeys(form->edt2, "1.5x9");
    typeKeys(form->edt3, "18:30:00:00");
  });
  EXPECT_EQ(form->edt1.text(), "1.");
  EXPECT_EQ(form->edt2.text(), "1.5");
  EXPECT_EQ(form->edt3.text(), "18300000");
  EXPECT_EQ(app.messageBoxes.size(), 5u);
  // The target takes edt3's text as it stands, so eight digits reach it unparsed.
  EXPECT_EQ(form->timedShutdown.TargetText, "2026/12/13 18300000");
}

// The box opens at 200 ms and is answered 3500 ms later, at 3700; Timer1's 1000 ms ticks at 1000,
// 2000 and 3000 all fall while it is open, so three ticks prove that dispatch goes on under the
// box.
TEST_F(MainWindow, TimersKeepTickingWhileTheFilterBoxIsOpen) {
  start(at(2026, 12, 13, 9, 5, 7));
  int ticks = 0;
  form->Timer1.onTimer = [&] { ++ticks; };
  form->Timer1.setEnabled(true);
  app.answerMessageBox = [](const ui::headless::MessageBoxRecord&) { return ui::headless::MessageBoxAnswer{ui::kIdOk, 3500}; };
  app.after(200, [&] { typeKeys(form->edt1, "a"); });
  app.runFor(3800);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(app.messageBoxes.size(), 1u);
}

TEST_F(MainWindow, BothButtonsShareTheOneFileDialog) {
  start(at(2026, 12, 13, 9, 5, 7));
  const Text chosen = "C:\\工具\\备份.bat";
  app.answerOpenDialog = [&] { return std::optional<Text>(chosen); };
  app.dispatch([&] { form->btn1.userClick(); });
  EXPECT_EQ(form->Edit1.text(), chosen);

  // A file that does not exist is accepted all the same; the dialog starts from the last choice.
  app.answerOpenDialog = [] { return std::optional<Text>("D:\\missing.txt"); };
  app.dispatch([&] { form->Button1.userClick(); });
  EXPECT_EQ(form->Edit2.text(), "D:\\missing.txt");
  // `openDialogStarts` records where each dialog began: empty at first, then the previous choice,
  // even though that choice came from the other button.
  EXPECT_EQ(app.openDialogStarts, (std::vector<Text>{"", chosen}));
}

TEST_F(MainWindow, ACancelledFileDialogChangesNothing) {
  start(at(2026, 12, 13, 9, 5, 7));
  form->Edit1.setText("C:\\a.exe");
  app.answerOpenDialog = [] { return std::nullopt; };
  app.dispatch([&] { form->btn1.userClick(); });
  app.dispatch([&] { form->Button1.userClick(); });
  EXPECT_EQ(form->Edit1.text(), "C:\\a.exe");
  EXPECT_EQ(form->Edit2.text(), "");
  // Both dialogs still opened; only their cancelled answers were ignored.
  EXPECT_EQ(app.openDialogStarts.size(), 2u);
}

// A file dropped on a path field or on its button fills that field, as choosing it in the dialog
// does; no other control takes drops, and a locked one refuses them.
TEST_F(MainWindow, AFileDroppedOnAPathFieldOrItsButtonFillsTheField) {
  start(at(2026, 12, 13, 9, 5, 7));
  // Only the two path fields and their two buttons should have a drop handler.
  const std::set<const ui::Control*> takers{&form->Edit1, &form->btn1, &form->Edit2, &form->Button1};
  for (const ui::Control* c : form->controls())
    EXPECT_EQ(static_cast<bool>(c->onFileDropped), takers.count(c) == 1) << c->name();
  // Each drop goes through `dispatch`, as a native event would.
  auto drop = [&](ui::Control& on, const Text& path) { app.dispatch([&] { on.nativeFileDropped(path); }); };

  drop(form->Edit1, "C:\\a.bat");
  EXPECT_EQ(form->Edit1.text(), "C:\\a.bat");
  // A path with blanks and non-ASCII characters is taken whole.
  drop(form->btn1, "C:\\运行 文件\\备份.bat");
  EXPECT_EQ(form->Edit1.text(), "C:\\运行 文件\\备份.bat");
  drop(form->Edit2, "D:\\b.txt");
  EXPECT_EQ(form->Edit2.text(), "D:\\b.txt");
  drop(form->Button1, "D:\\c.txt");
  EXPECT_EQ(form->Edit2.text(), "D:\\c.txt");
  // Drops on Edit2 and Button1 never touch Edit1.
  EXPECT_EQ(form->Edit1.text(), "C:\\运行 文件\\备份.bat");

  // 运行文件 locks Edit1 and btn1 while the countdown runs.
  click(form->chk2);
  ASSERT_FALSE(form->Edit1.enabled());
  ASSERT_FALSE(form->btn1.enabled());
  // Disabled controls ignore drops, so Edit1 keeps the path it had.
  drop(form->Edit1, "C:\\x.bat");
  drop(form->btn1, "C:\\x.bat");
  EXPECT_EQ(form->Edit1.text(), "C:\\运行 文件\\备份.bat");
  // A drop never opens the file dialog, even on a button.
  EXPECT_TRUE(app.openDialogStarts.empty()) << "no dialog opens";
  EXPECT_TRUE(app.messageBoxes.empty());
}

}  // namespace
}  // namespace cz::app
