// A browser control without windows, for tests of the logic that drives one: it records every URL
// it is asked to load and every scroll value its document's body takes, and completes documents
// when the test says so.
#pragma once

#include <vector>

#include "ui/control.h"

namespace cz::ui::headless {

class ScriptedBrowser final : public ControlPeer, public WebBrowserPeer {
public:
  // What the control holds after a document completes.
  enum class Document { None, WithoutBody, WithBody, BodyRefusingScroll };

  // Attaches itself to the widget; a URL the widget was asked for before is loaded now. It must
  // not outlive the widget.
  explicit ScriptedBrowser(WebBrowser& widget);
  ~ScriptedBrowser() override;
  ScriptedBrowser(const ScriptedBrowser&) = delete;
  ScriptedBrowser& operator=(const ScriptedBrowser&) = delete;

  std::vector<Text> navigations;
  std::vector<Text> scrollWrites;
  bool refuseNavigation = false;
  Document document = Document::None;

  // The control completed a document (the top one or a frame's) and now holds `holds`; the
  // widget's handler runs through the dispatcher, as any event does.
  void completeDocument(Document holds);

  void changed(What) override {}
  Outcome navigate(const Text& url) override;
  bool hasDocument() override { return document != Document::None; }
  Outcome setBodyScroll(const Text& value) override;

private:
  WebBrowser& widget_;
};

}  // namespace cz::ui::headless
