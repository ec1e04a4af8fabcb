// Minimise to the tray: the minimise command hides the window and puts an icon into the taskbar's
// notification area instead; releasing the left mouse button over the icon shows the window again
// and takes the icon away. While hidden, the window keeps its state and its timers run on.
//
// Beyond the plain round trip, the window never stays hidden without an icon to bring it back: a
// refused icon leaves the minimise to the system, and an icon lost with the taskbar is added again.
// The icon can be chosen from the keyboard too.
#include "app/main_form.h"

namespace cz::app {

namespace {

// Shown when the mouse rests on the icon; 17 bytes of code page 936, the comma an ASCII one.
constexpr const char kTrayTip[] = "岚栖软件,晨钟守时";

// Adds the icon and, once the shell has it, asks for version 3 of its behaviour, so that the icon
// can be chosen from the keyboard (NIN_KEYSELECT). The record itself keeps its version 0.
bool addTrayIcon(os::System& system, const os::NotifyIconData& icon) {
  if (!system.notifyIcon(os::kNimAdd, icon)) return false;
  os::NotifyIconData versioned = icon;
  versioned.version = os::kNotifyIconVersion;
  system.notifyIcon(os::kNimSetVersion, versioned);
  return true;
}

}  // namespace

bool TForm1::HandleSysCommand(std::uintptr_t command) {
  // The whole value: a command with any of its four low bits set is not this one.
  if (command != ui::kScMinimize) return false;
  TrayIconData = os::NotifyIconData{.window = handle(),
                                    .id = kTrayIconId,
                                    .flags = os::kNifMessage | os::kNifIcon | os::kNifTip,
                                    .callbackMessage = kTrayCallbackMessage,
                                    .icon = app().smallIconHandle(),
                                    .tip = kTrayTip};
  // Without the icon the hidden window could not be brought back: the system minimises it instead.
  if (!addTrayIcon(system_, TrayIconData)) return false;
  inTray_ = true;
  setVisible(false);
  return true;
}

void TForm1::HandleTrayCallback(std::intptr_t mouseMessage) {
  // The shell's selection of the icon counts as the release: NIN_SELECT follows a click's release,
  // NIN_KEYSELECT is Enter or Space on the icon focused from the keyboard; a click on the pause's
  // balloon brings the window back as a click on the icon does.
  if (mouseMessage != ui::kWmLButtonUp && mouseMessage != os::kNinSelect && mouseMessage != os::kNinKeySelect &&
      mouseMessage != os::kNinBalloonUserClick)
    return;
  // Shown, not toggled: a release that was on its way while the window came back (the second one of
  // a double click, or the NIN_SELECT after a click) must not hide it again with no icon left.
  setVisible(true);
  inTray_ = false;
  system_.notifyIcon(os::kNimDelete, TrayIconData);
}

// Whether or not the icon is there; a removal of none does nothing.
void TForm1::FormDestroy() { system_.notifyIcon(os::kNimDelete, TrayIconData); }

// Also sent when the taskbar merely changes (DPI, monitors, a remote session) with the icon still
// there, where an addition fails: the icon is changed first and added only if that fails. The
// image is loaded again first, at the size the new taskbar draws its icons.
void TForm1::TaskbarCreated() {
  if (!inTray_) return;
  TrayIconData.icon = app().smallIconHandle();
  if (system_.notifyIcon(os::kNimModify, TrayIconData) || addTrayIcon(system_, TrayIconData)) return;
  inTray_ = false;
  setVisible(true);
}

}  // namespace cz::app
