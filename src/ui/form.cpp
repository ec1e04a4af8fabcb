#include "ui/form.h"

#include "ui/application.h"

namespace cz::ui {

bool OpenDialog::execute() { return owner_.app().executeOpenDialog(*this); }

Form::Form(Application& app, const FormSettings& settings)
    : caption(settings.caption),
      clientWidth(settings.clientWidth),
      clientHeight(settings.clientHeight),
      font(settings.font),
      app_(app) {}

Form::~Form() {
  // Whatever path ends the form, no native window may outlive the widgets it reports to.
  app_.formDestroyed(*this);
  // Timers first: a running one unregisters from the backend.
  timers_.clear();
}

Control* Form::findControl(int id) const {
  for (Control* c : controlList_)
    if (c->id() == id) return c;
  return nullptr;
}

MenuItem* Form::findMenuItem(int id) const {
  for (MenuItem* m : menuList_)
    if (m->id() == id) return m;
  return nullptr;
}

Timer& Form::ownTimer(int id, Text name, int intervalMs, int tag) {
  timers_.push_back(std::make_unique<Timer>(*this, id, std::move(name), intervalMs, tag));
  timerList_.push_back(timers_.back().get());
  return *timers_.back();
}

MenuItem& Form::ownMenuItem(int id, Text name, Text caption, MenuItem* parent) {
  menus_.push_back(std::make_unique<MenuItem>(id, std::move(name), std::move(caption), parent));
  menuList_.push_back(menus_.back().get());
  return *menus_.back();
}

}  // namespace cz::ui
