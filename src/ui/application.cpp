/*
 * Runs event handlers so that no error escapes the message loop. The dispatcher turns each error
 * into the default report box. OneReportAtATime shows at most one box per handler and rethrows
 * Abort so the dispatcher can swallow it.
 */
#include "ui/application.h"

#include "base/errors.h"

namespace cz::ui {

void Application::dispatch(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const Abort&) {
    // silent by design
  } catch (const std::exception& e) {
    try {
      showException(e);
    } catch (...) {
      // A report that cannot be shown must not take the loop down.
    }
  } catch (...) {
    try {
      showException(Error("Unknown error"));
    } catch (...) {
    }
  }
}

Text Application::reportText(const Text& message) {
  Text text = message;
  // For example, "Disk full" ends in 'l', which sorts after '.', so it becomes "Disk full."; a
  // text ending in '!' or '.' is left as it is.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

void Application::showException(const std::exception& error) {
  messageBox(reportText(error.what()), title_, kMbOk | kMbIconError);
}

void OneReportAtATime::run(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const Abort&) {
    throw;
  } catch (const std::exception& e) {
    // Further errors are dropped while this handler's box is still open; open_ is reset after the
    // box closes.
    if (open_) return;
    open_ = true;
    try {
      app_.showException(e);
    } catch (...) {
    }
    open_ = false;
  }
}

}  // namespace cz::ui
