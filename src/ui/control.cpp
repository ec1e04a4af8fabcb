/*
 * Holds each control's state, tells its native peer about each real change, and raises its change
 * handlers. Setters ignore a value equal to the current one, so repeated writes fire nothing.
 * Native notifications update the state without echoing back to the peer. The web browser wrapper
 * holds a navigation until a peer attaches, and turns a peer's failures into thrown errors that
 * carry any detail it gave.
 */
#include "ui/control.h"

#include "base/errors.h"
#include "ui/application.h"
#include "ui/form.h"

namespace cz::ui {

namespace {

Text withDetail(Text message, const Text& detail) {
  if (!detail.empty()) message += ": " + detail;
  return message;
}

}  // namespace

Control::Control(Form& form, ControlKind kind, int id, Text name, Control* parent)
    : form_(form), kind_(kind), id_(id), name_(std::move(name)), parent_(parent) {
  // Each control takes the form's font as it stands at construction.
  font = form.font;
}

void Control::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  notifyPeer(ControlPeer::What::Enabled);
}

void Control::setCaption(const Text& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  notifyPeer(ControlPeer::What::Text);
}

void Control::nativeFileDropped(const Text& path) {
  // A disabled control ignores dropped files, and with no handler a drop does nothing.
  if (enabled_ && onFileDropped) onFileDropped(path);
}

void Button::userClick() {
  if (onClick) onClick();
}

void Edit::setText(const Text& text) {
  if (text == text_) return;
  text_ = text;
  notifyPeer(ControlPeer::What::Text);
  // A change made from code raises onChange just as typing does.
  if (onChange) onChange();
}

char Edit::userKeyPress(char key) {
  if (onKeyPress) onKeyPress(key);
  // The key is returned as it came, so the handler can look at it but cannot replace or swallow it
  // this way.
  return key;
}

void Edit::nativeTextChanged(const Text& text) {
  if (text == text_) return;
  text_ = text;
  // The peer is not told, since the text came from it.
  if (onChange) onChange();
}

void CheckBox::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  notifyPeer(ControlPeer::What::Checked);
  // Setting the box from code runs its click handler too; the timed shutdown's failed checks rely
  // on this to disarm.
  if (onClick) onClick();
}

void ComboBox::setText(const Text& text) {
  if (text == text_) return;
  text_ = text;
  notifyPeer(ControlPeer::What::Text);
  if (onChange) onChange();
}

void ComboBox::setItems(std::vector<Text> items) {
  items_ = std::move(items);
  notifyPeer(ControlPeer::What::Items);
}

void ComboBox::nativeTextChanged(const Text& text) {
  if (text == text_) return;
  text_ = text;
  if (onChange) onChange();
}

void DateTimePicker::setDate(double date) {
  if (date == date_) return;
  date_ = date;
  // Unlike the edit and combo box setters, a date set from code raises no onChange; only
  // nativeDateChanged does.
  notifyPeer(ControlPeer::What::Date);
}

void DateTimePicker::nativeDateChanged(double date) {
  if (date == date_) return;
  date_ = date;
  if (onChange) onChange();
}

WebBrowserPeer* WebBrowser::browser() const { return dynamic_cast<WebBrowserPeer*>(peer()); }

void WebBrowser::navigate(const Text& url) {
  url_ = url;
  WebBrowserPeer* browser = this->browser();
  // With no peer yet, the URL stays in url_ and peerAttached loads it later; a successful call
  // clears the wait.
  waiting_ = browser == nullptr;
  if (!browser) return;
  const WebBrowserPeer::Outcome outcome = browser->navigate(url);
  if (outcome.failure != WebBrowserPeer::Failure::None)
    throw Error(withDetail("The web browser refused to open " + url, outcome.detail));
}

// The handlers may call navigate before the window exists; that URL is loaded once there is a
// browser to load it, and the handler that asked has long returned, so a refusal is reported.
void WebBrowser::peerAttached() {
  // There is nothing to load unless a navigate came before any peer existed.
  if (!waiting_ || !browser()) return;
  const Text url = url_;
  // Going through dispatch turns a refusal thrown by navigate into the default error report.
  form().app().dispatch([this, url] { navigate(url); });
}

bool WebBrowser::hasDocument() const {
  WebBrowserPeer* browser = this->browser();
  return browser && browser->hasDocument();
}

void WebBrowser::setBodyScroll(const Text& value) {
  using Failure = WebBrowserPeer::Failure;
  WebBrowserPeer* browser = this->browser();
  // Having no peer is treated the same as a peer that holds no document.
  const WebBrowserPeer::Outcome outcome =
      browser ? browser->setBodyScroll(value) : WebBrowserPeer::Outcome{Failure::NoDocument, {}};
  switch (outcome.failure) {
    case Failure::None:
      return;
    case Failure::NoDocument:
      throw Error(withDetail("The web browser holds no document", outcome.detail));
    case Failure::NoBody:
      throw Error(withDetail("The web browser's document has no body", outcome.detail));
    case Failure::ScrollRefused:
    // A refusal falls through to the message naming the value; for "no" it reads: refused scroll =
    // "no".
    case Failure::NavigationRefused:  // not an outcome of this operation; a refusal all the same
      break;
  }
  throw Error(withDetail("The web browser's document body refused scroll = \"" + value + "\"", outcome.detail));
}

void WebBrowser::nativeDocumentComplete() {
  if (onDocumentComplete) onDocumentComplete();
}

}  // namespace cz::ui
