/*
 * Implements the top-level window. It owns its controls, timers and menu items through vectors of
 * unique_ptr, and keeps parallel raw-pointer lists in creation order for the lookups and
 * accessors. Visibility, the native handle, the file dialog and message-handler registration are
 * passed on to the Application. Window messages go to per-message handlers kept in an ordered map,
 * and each handler runs inside Application::dispatch.
 */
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

// A linear scan in creation order: if ids repeat, the first control made wins, and an unknown id
// gives null.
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

// The timer is owned by timers_ and listed by timerList_; both grow together, so their indexes
// stay aligned.
Timer& Form::ownTimer(int id, Text name, int intervalMs, int tag) {
  timers_.push_back(std::make_unique<Timer>(*this, id, std::move(name), intervalMs, tag));
  timerList_.push_back(timers_.back().get());
  return *timers_.back();
}

void Form::setMessageHandler(unsigned message, MessageHandler handler) {
  // An empty handler removes the entry. The application is told about the message number either
  // way.
  if (handler)
    messageHandlers_[message] = std::move(handler);
  else
    messageHandlers_.erase(message);
  app_.formHandlesMessage(*this, message);
}

std::vector<unsigned> Form::handledMessages() const {
  std::vector<unsigned> messages;
  for (const auto& [message, handler] : messageHandlers_) messages.push_back(message);
  return messages;
}

bool Form::handleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  const auto found = messageHandlers_.find(message);
  if (found == messageHandlers_.end()) return false;
  // A copy: the handler may replace itself.
  const MessageHandler handler = found->second;
  // It starts true, so a handler that fails inside dispatch still counts as having taken the
  // message.
  bool taken = true;
  app_.dispatch([&] { taken = handler(wParam, lParam); });
  return taken;
}

bool Form::visible() const { return app_.formVisible(*this); }
void Form::setVisible(bool visible) { app_.setFormVisible(*this, visible); }
std::uintptr_t Form::handle() const { return app_.formHandle(*this); }

MenuItem& Form::ownMenuItem(int id, Text name, Text caption, MenuItem* parent) {
  menus_.push_back(std::make_unique<MenuItem>(id, std::move(name), std::move(caption), parent));
  menuList_.push_back(menus_.back().get());
  return *menus_.back();
}

}  // namespace cz::ui
