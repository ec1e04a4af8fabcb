// The maker's pages: the help command (帮助 > 在线帮助) shows a usage hint, then opens the help page
// in the user's browser; the about command (关于 > 关于我们) opens the about page at once; and every
// document the news banner completes is shown without scroll bars.
#pragma once

#include "os/system.h"
#include "ui/application.h"
#include "ui/control.h"

namespace cz::online {

// Every control the maker's pages touch.
struct MakerPagesControls {
  ui::WebBrowser& WebBrowser1;  // the news banner
};

class MakerPages {
public:
  MakerPages(const MakerPagesControls& controls, ui::Application& app, os::System& system)
      : c_(controls), app_(app), system_(system) {}

  void N4Click();
  void N6Click();
  void WebBrowser1DocumentComplete();

private:
  MakerPagesControls c_;
  ui::Application& app_;
  os::System& system_;
};

}  // namespace cz::online
