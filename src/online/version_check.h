// The version check: the command 更新 > 查看版本 posts a form to the version endpoint on the maker's
// server and tells the user whether a newer version exists. Only the user's command starts it, and
// the window waits for the answer (the client's bounds keep that wait short).
#pragma once

#include "base/text.h"
#include "net/stream.h"
#include "ui/application.h"

namespace cz::online {

class VersionCheck {
public:
  // Each check connects through connector with a client of its own.
  VersionCheck(ui::Application& app, net::Connector& connector) : app_(app), connector_(connector) {}

  void N2Click();
  // Posts the parameter list, whose one line is PostParameter, to url as a form, and returns the
  // answer's body byte for byte. A client is made for this one request and is gone after it, however
  // the request ends; a failed request throws.
  Text PostForm(const Text& url);

  // The one line of every form posted. Nothing changes it, so it stays empty and the form's body is
  // empty.
  Text PostParameter;

private:
  ui::Application& app_;
  net::Connector& connector_;
};

}  // namespace cz::online
