// The warning when a firing sequence's pause begins. The pause is the user's last chance to untick
// "执行" or change the action; a user whose window is in the tray or behind other windows is told,
// without a box (a modal box would change what runs during the pause).
#include "app/main_form.h"

namespace cz::app {

void TForm1::WarnOfPause(const Text& warning) {
  // The balloon belongs to the icon; clicking it brings the window back (HandleTrayCallback).
  if (inTray_) {
    system_.notifyBalloon(TrayIconData, app().title(), warning);
    return;
  }
  // Shown but covered, or minimised to the taskbar: the button flashes until the window is in front.
  if (visible() && !system_.isForegroundWindow(handle())) system_.flashWindow(handle());
}

}  // namespace cz::app
