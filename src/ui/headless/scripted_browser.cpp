/*
 * Test double for a browser control: it attaches to a WebBrowser widget as its peer, records
 * requested URLs and body scroll values, and fails scroll writes according to the Document the
 * test last set.
 */
#include "ui/headless/scripted_browser.h"

#include "ui/application.h"
#include "ui/form.h"

namespace cz::ui::headless {

ScriptedBrowser::ScriptedBrowser(WebBrowser& widget) : widget_(widget) { widget_.attachPeer(this); }

ScriptedBrowser::~ScriptedBrowser() {
  // Detaches only while still the widget's peer, so any later peer stays in place.
  if (widget_.peer() == this) widget_.attachPeer(nullptr);
}

void ScriptedBrowser::completeDocument(Document holds) {
  // Set before dispatching, so the handler already sees the new document.
  document = holds;
  widget_.form().app().dispatch([this] { widget_.nativeDocumentComplete(); });
}

WebBrowserPeer::Outcome ScriptedBrowser::navigate(const Text& url) {
  if (refuseNavigation) return {Failure::NavigationRefused, {}};
  navigations.push_back(url);
  return {};
}

WebBrowserPeer::Outcome ScriptedBrowser::setBodyScroll(const Text& value) {
  switch (document) {
    case Document::None:
      return {Failure::NoDocument, {}};
    case Document::WithoutBody:
      return {Failure::NoBody, {}};
    case Document::BodyRefusingScroll:
      return {Failure::ScrollRefused, {}};
    case Document::WithBody:
      break;
  }
  scrollWrites.push_back(value);
  return {};
}

}  // namespace cz::ui::headless
