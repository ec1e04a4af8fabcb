// The main window: every control, menu, timer and component, built from the stored layout; the
// concerns that hold the program's logic (scheduling/, online/), each handed the widgets it uses; and
// the binding of every event to its handler (main_form.cpp). The key filter, the file choice and the
// tray icon are the window's own handlers.
#pragma once

#include "app/control_ids.h"
#include "app/main_form_layout.h"
#include "base/text.h"
#include "clock/clock_correction.h"
#include "clock/server_time_reader.h"
#include "net/http.h"
#include "online/maker_pages.h"
#include "online/version_check.h"
#include "os/system.h"
#include "scheduling/countdown.h"
#include "scheduling/keep_awake.h"
#include "scheduling/system_actions.h"
#include "scheduling/timed_shutdown.h"
#include "ui/application.h"
#include "ui/form.h"

namespace cz::app {

class TForm1 : public ui::Form {
public:
  // The connector carries the window's HTTP requests (IdHTTP1's, and the version check's own).
  TForm1(ui::Application& app, os::System& system, net::Connector& connector);

private:
  template <typename T>
  T& make(ControlId id);
  ui::Timer& makeTimer(TimerId id);
  ui::MenuItem& makeMenu(MenuId id);

  os::System& system_;
  net::Connector& connector_;

public:
  // Components, in declaration order.
  ui::GroupBox& grp1 = make<ui::GroupBox>(ControlId::grp1);
  ui::Edit& edt1 = make<ui::Edit>(ControlId::edt1);
  ui::Edit& edt2 = make<ui::Edit>(ControlId::edt2);
  ui::Label& lbl1 = make<ui::Label>(ControlId::lbl1);
  ui::Label& lbl2 = make<ui::Label>(ControlId::lbl2);
  ui::GroupBox& grp2 = make<ui::GroupBox>(ControlId::grp2);
  ui::DateTimePicker& DateTimePicker1 = make<ui::DateTimePicker>(ControlId::DateTimePicker1);
  ui::Edit& edt3 = make<ui::Edit>(ControlId::edt3);
  ui::Edit& Edit1 = make<ui::Edit>(ControlId::Edit1);
  ui::Button& btn1 = make<ui::Button>(ControlId::btn1);
  ui::CheckBox& chk1 = make<ui::CheckBox>(ControlId::chk1);
  ui::CheckBox& chk2 = make<ui::CheckBox>(ControlId::chk2);
  ui::Label& lbl6 = make<ui::Label>(ControlId::lbl6);
  ui::Edit& Edit2 = make<ui::Edit>(ControlId::Edit2);
  ui::CheckBox& CheckBox1 = make<ui::CheckBox>(ControlId::CheckBox1);
  ui::Button& Button1 = make<ui::Button>(ControlId::Button1);
  ui::CheckBox& CheckBox2 = make<ui::CheckBox>(ControlId::CheckBox2);
  ui::OpenDialog OpenDialog1{*this};
  ui::Timer& Timer1 = makeTimer(TimerId::Timer1);
  ui::GroupBox& grp3 = make<ui::GroupBox>(ControlId::grp3);
  ui::Timer& Timer2 = makeTimer(TimerId::Timer2);
  // The window's HTTP client: it keeps its cookies and its connection from one request to the next.
  net::HttpClient IdHTTP1{net::ClientSettings::timePage(), connector_};
  ui::Timer& Timer3 = makeTimer(TimerId::Timer3);
  ui::Label& lbl3 = make<ui::Label>(ControlId::lbl3);
  ui::Label& lbl7 = make<ui::Label>(ControlId::lbl7);
  ui::CheckBox& chk3 = make<ui::CheckBox>(ControlId::chk3);
  ui::WebBrowser& WebBrowser1 = make<ui::WebBrowser>(ControlId::WebBrowser1);
  ui::ComboBox& cbb1 = make<ui::ComboBox>(ControlId::cbb1);
  ui::ComboBox& cbb2 = make<ui::ComboBox>(ControlId::cbb2);
  ui::Label& lbl4 = make<ui::Label>(ControlId::lbl4);
  ui::MenuItem& N1 = makeMenu(MenuId::N1);
  ui::MenuItem& N2 = makeMenu(MenuId::N2);
  ui::MenuItem& N3 = makeMenu(MenuId::N3);
  ui::MenuItem& N4 = makeMenu(MenuId::N4);
  ui::MenuItem& N5 = makeMenu(MenuId::N5);
  ui::MenuItem& N6 = makeMenu(MenuId::N6);

  // The concerns, each handed the widgets it touches.
  scheduling::SystemActions systemActions{system_, app()};
  scheduling::Countdown countdown{{.edt1 = edt1,
                                   .edt2 = edt2,
                                   .Edit1 = Edit1,
                                   .btn1 = btn1,
                                   .chk1 = chk1,
                                   .chk2 = chk2,
                                   .cbb1 = cbb1,
                                   .lbl6 = lbl6,
                                   .Timer1 = Timer1},
                                  systemActions, app(), system_};
  scheduling::TimedShutdown timedShutdown{{.DateTimePicker1 = DateTimePicker1,
                                           .edt3 = edt3,
                                           .Edit2 = Edit2,
                                           .Button1 = Button1,
                                           .CheckBox1 = CheckBox1,
                                           .CheckBox2 = CheckBox2,
                                           .cbb2 = cbb2,
                                           .lbl7 = lbl7,
                                           .Timer2 = Timer2},
                                          systemActions, app(), system_};
  scheduling::KeepAwake keepAwake{countdown, timedShutdown, system_};
  clock::ServerTimeReader serverTimeReader{{.lbl3 = lbl3}, IdHTTP1};
  clock::ClockCorrection clockCorrection{{.chk3 = chk3, .lbl7 = lbl7, .Timer3 = Timer3}, serverTimeReader, system_};
  online::MakerPages makerPages{{.WebBrowser1 = WebBrowser1}, app(), system_};
  online::VersionCheck versionCheck{app(), connector_};

  // The window's own handlers.
  void FormCreate();
  void btn1Click();
  void Button1Click();
  void edt1KeyPress(char& key);
  void edt2KeyPress(char& key);
  void edt3KeyPress(char& key);

  // The tray icon (tray_icon.cpp). Minimising hides the window into an icon in the taskbar's
  // notification area; releasing the left mouse button over the icon brings it back.
  // WM_SYSCOMMAND: true when the command was taken, false for the window's default handling.
  bool HandleSysCommand(std::uintptr_t command);
  // The icon's callback message; mouseMessage is its lParam.
  void HandleTrayCallback(std::intptr_t mouseMessage);
  void FormDestroy();
  // The shell's taskbar was made anew: an icon the window had there is gone.
  void TaskbarCreated();
  // All zero until the window first goes to the tray; filled anew on each trip, never cleared, and
  // passed unchanged to every removal.
  os::NotifyIconData TrayIconData;

  // A firing sequence's pause begins (pause_warning.cpp): a window in the tray shows the warning in
  // a balloon over its icon, one on screen but not in front flashes its taskbar button.
  void WarnOfPause(const Text& warning);

private:
  // A target that does not parse fails every second; its report is not stacked while one is open.
  ui::OneReportAtATime timer2Reports_{app()};
  // So does a correction cycle whose page fails.
  ui::OneReportAtATime timer3Reports_{app()};
  // A page with frames completes one document per frame, each from inside the control's event; a
  // top document without a body fails each time, and its reports are not stacked either.
  ui::OneReportAtATime bannerReports_{app()};

  // The icon is in the notification area (the shell took it), so the hidden window can come back.
  bool inTray_ = false;

  void filterDigitKey(char& key);
  void chooseFileInto(ui::Edit& pathField);
  void fileDroppedInto(ui::Edit& pathField, const Text& path);
  void bindHandlers();
};

}  // namespace cz::app
