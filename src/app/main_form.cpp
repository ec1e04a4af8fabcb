#include "app/main_form.h"

#include <cmath>
#include <stdexcept>

#include "base/datetime_format.h"
#include "online/makers_server.h"

namespace cz::app {

template <typename T>
T& TForm1::make(ControlId id) {
  const ControlLayout& row = controlLayout(id);
  ui::Control* parent = row.parent ? findControl(app::id(*row.parent)) : nullptr;
  if (row.parent && !parent) throw std::logic_error("a control is declared before its parent");
  T& control = own<T>(app::id(id), row.name, parent);
  if (control.kind() != row.kind) throw std::logic_error("a control's kind differs from its layout");
  control.bounds = row.bounds;
  control.tabOrder = row.tabOrder;
  if (row.font) control.font = *row.font;
  control.accessibleName = row.accessibleName;
  if constexpr (std::is_same_v<T, ui::Edit>) {
    control.maxLength = row.maxLength;
    control.setText(row.text);
  } else if constexpr (std::is_same_v<T, ui::ComboBox>) {
    control.setItems(row.items);
    control.setText(row.text);
  } else {
    control.setCaption(row.text);
  }
  return control;
}

ui::Timer& TForm1::makeTimer(TimerId id) {
  for (const TimerLayout& row : mainTimerLayout())
    if (row.id == id) return ownTimer(app::id(id), row.name, row.intervalMs, row.tag);
  throw std::logic_error("timer missing from the layout");
}

ui::MenuItem& TForm1::makeMenu(MenuId id) {
  for (const MenuLayout& row : mainMenuLayout()) {
    if (row.id != id) continue;
    ui::MenuItem* parent = row.parent ? findMenuItem(app::id(*row.parent)) : nullptr;
    return ownMenuItem(app::id(id), row.name, row.caption, parent);
  }
  throw std::logic_error("menu missing from the layout");
}

// The window's settings come first, so that every control made after them takes the window's font.
TForm1::TForm1(ui::Application& app, os::System& system, net::Connector& connector)
    : ui::Form(app, mainWindowLayout()), system_(system), connector_(connector) {
  // The picker starts on today's date, so that a timed shutdown armed without touching the date can fire.
  DateTimePicker1.setDate(std::floor(system_.localNow()));
  bindHandlers();
}

void TForm1::bindHandlers() {
  onCreate = [this] { FormCreate(); };
  onSettingChange = [] { reloadLocaleFormats(); };
  btn1.onClick = [this] { btn1Click(); };
  Button1.onClick = [this] { Button1Click(); };
  Edit1.onFileDropped = btn1.onFileDropped = [this](const Text& path) { fileDroppedInto(Edit1, path); };
  Edit2.onFileDropped = Button1.onFileDropped = [this](const Text& path) { fileDroppedInto(Edit2, path); };
  edt1.onKeyPress = [this](char& key) { edt1KeyPress(key); };
  edt2.onKeyPress = [this](char& key) { edt2KeyPress(key); };
  edt3.onKeyPress = [this](char& key) { edt3KeyPress(key); };
  chk1.onClick = [this] { countdown.chk1Click(); };
  chk2.onClick = [this] { countdown.chk2Click(); };
  // Whether a firing can still come is checked again after each tick.
  Timer1.onTimer = [this] {
    countdown.Timer1Timer();
    keepAwake.update();
  };
  edt3.onChange = [this] { timedShutdown.edt3Change(); };
  DateTimePicker1.onChange = [this] {
    timedShutdown.DateTimePicker1Change();
    keepAwake.update();
  };
  CheckBox1.onClick = [this] { timedShutdown.CheckBox1Click(); };
  CheckBox2.onClick = [this] { timedShutdown.CheckBox2Click(); };
  // Also when the tick fails: before its report opens, since the box may stay open for long.
  Timer2.onTimer = [this] {
    timer2Reports_.run([this] {
      struct LookAgain {
        scheduling::KeepAwake& keepAwake;
        ~LookAgain() { keepAwake.update(); }
      } lookAgain{keepAwake};
      timedShutdown.Timer2Timer();
    });
  };
  // The timed shutdown ticks on the local clock's seconds, so lbl7 changes as the second does and a
  // target second is met at its start; when the clock is set, the ticks find the new seconds at once.
  Timer2.msIntoSecond = [this] { return decodeDateTime(system_.localNow()).millisecond; };
  setMessageHandler(ui::kWmTimeChange, [this](std::uintptr_t, std::intptr_t) {
    Timer2.restart();
    return false;
  });
  Timer1.onEnabledChange = [this] { keepAwake.update(); };
  timedShutdown.onFiring = [this] { keepAwake.update(); };
  Timer2.onEnabledChange = [this] { keepAwake.update(); };
  chk3.onClick = [this] { clockCorrection.chk3Click(); };
  Timer3.onTimer = [this] { timer3Reports_.run([this] { clockCorrection.Timer3Timer(); }); };
  WebBrowser1.onDocumentComplete = [this] {
    bannerReports_.run([this] { makerPages.WebBrowser1DocumentComplete(); });
  };
  N2.onClick = [this] { versionCheck.N2Click(); };
  N4.onClick = [this] { makerPages.N4Click(); };
  N6.onClick = [this] { makerPages.N6Click(); };
  onDestroy = [this] { FormDestroy(); };
  onTaskbarCreated = [this] { TaskbarCreated(); };
  systemActions.onPauseBegins = [this](const Text& warning) { WarnOfPause(warning); };
  setMessageHandler(ui::kWmSysCommand,
                    [this](std::uintptr_t command, std::intptr_t) { return HandleSysCommand(command); });
  setMessageHandler(kTrayCallbackMessage, [this](std::uintptr_t, std::intptr_t mouseMessage) {
    HandleTrayCallback(mouseMessage);
    return true;
  });
}

void TForm1::FormCreate() {
  const LocaleFormats& formats = currentLocaleFormats();
  lbl7.setCaption("客户机时间：" + clientTimeText(system_.localNow(), formats));
  // The clock is read again; the write runs edt3Change, which builds the first TargetText.
  edt3.setText(timeOfDayText(system_.localNow(), formats));
  // The only time the banner is loaded.
  WebBrowser1.navigate(online::makerUrl(online::kNewsPagePath));
}

}  // namespace cz::app
