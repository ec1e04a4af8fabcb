#include "online/maker_pages.h"

#include "online/makers_server.h"

namespace cz::online {

namespace {

// 67 bytes: the two lines are parted by a carriage return alone, with no line feed.
constexpr const char kHelpText[] = "如果钩上了运行文件!\r到时间后会先运行文件 然后执行关机或是其他的操作";
static_assert(sizeof kHelpText - 1 == 67);

}  // namespace

// The box is modal: the page opens only once the user has closed it.
void MakerPages::N4Click() {
  app_.showMessage(kHelpText);
  system_.shellOpen(makerUrl(kHelpPagePath));
}

void MakerPages::N6Click() { system_.shellOpen(makerUrl(kAboutPagePath)); }

// Each document the control completes, a frame's too, turns off the top document's scroll bars.
void MakerPages::WebBrowser1DocumentComplete() {
  if (!c_.WebBrowser1.hasDocument()) return;
  c_.WebBrowser1.setBodyScroll("no");
}

}  // namespace cz::online
