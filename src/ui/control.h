// The widget layer the handlers are written against. A widget owns its state and runs its events;
// a backend may attach a peer that mirrors the state into a native control and reports the user's
// actions back through the widget's native*/user* entry points, always inside Application::dispatch.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/text.h"

namespace cz::ui {

class Form;

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// 0x00BBGGRR, as Windows' COLORREF; kDefaultColor leaves the system's colour.
using Color = std::uint32_t;
constexpr Color kDefaultColor = 0xFF000000u;
constexpr Color rgb(int r, int g, int b) {
  return static_cast<Color>(r) | static_cast<Color>(g) << 8 | static_cast<Color>(b) << 16;
}
constexpr Color kRed = rgb(255, 0, 0);
constexpr Color kBlue = rgb(0, 0, 255);

// Height as Windows stores it: negative = character height in pixels at 96 DPI.
struct Font {
  Text name = "Tahoma";
  int height = -11;
  bool bold = false;
  Color color = kDefaultColor;
  bool operator==(const Font&) const = default;
};

enum class ControlKind { GroupBox, Label, Edit, Button, CheckBox, ComboBox, DateTimePicker, WebBrowser };

// Told by a widget that part of its state changed; the peer reads the new state from the widget.
class ControlPeer {
public:
  enum class What { Enabled, Text, Checked, Date, Items };
  virtual ~ControlPeer() = default;
  virtual void changed(What what) = 0;
};

class Control {
public:
  Control(Form& form, ControlKind kind, int id, Text name, Control* parent);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control() = default;

  Form& form() const { return form_; }
  ControlKind kind() const { return kind_; }
  int id() const { return id_; }
  const Text& name() const { return name_; }
  Control* parent() const { return parent_; }

  // Layout: position relative to the parent's top-left corner, at 96 DPI.
  Rect bounds;
  int tabOrder = -1;  // place in the parent's tab order; -1: not a tab stop
  Font font;
  // What a screen reader says for the control; empty: the system's own name (a caption).
  Text accessibleName;

  bool enabled() const { return enabled_; }
  // Setting the value it already has does nothing.
  void setEnabled(bool enabled);

  // Labels, group boxes, buttons and check boxes; no event.
  const Text& caption() const { return caption_; }
  void setCaption(const Text& caption);

  int tag = 0;

  // A file dropped on the control from the shell: its full path (the first, of several). Bound
  // before the control's window is made, for it to take drops at all; a disabled control takes none.
  std::function<void(const Text& path)> onFileDropped;
  // The user dropped files on the control; the backend calls this inside Application::dispatch.
  void nativeFileDropped(const Text& path);

  void attachPeer(ControlPeer* peer) {
    peer_ = peer;
    peerAttached();
  }
  ControlPeer* peer() const { return peer_; }

protected:
  void notifyPeer(ControlPeer::What what) {
    if (peer_) peer_->changed(what);
  }
  // A peer was attached (or the old one taken away): the widget may hand it what waited for it.
  virtual void peerAttached() {}

private:
  Form& form_;
  ControlKind kind_;
  int id_;
  Text name_;
  Control* parent_;
  bool enabled_ = true;
  Text caption_;
  ControlPeer* peer_ = nullptr;
};

class Label : public Control {
public:
  Label(Form& form, int id, Text name, Control* parent) : Control(form, ControlKind::Label, id, std::move(name), parent) {}
};

class GroupBox : public Control {
public:
  GroupBox(Form& form, int id, Text name, Control* parent) : Control(form, ControlKind::GroupBox, id, std::move(name), parent) {}
};

class Button : public Control {
public:
  Button(Form& form, int id, Text name, Control* parent) : Control(form, ControlKind::Button, id, std::move(name), parent) {}
  std::function<void()> onClick;
  // The user clicked it.
  void userClick();
};

class Edit : public Control {
public:
  Edit(Form& form, int id, Text name, Control* parent) : Control(form, ControlKind::Edit, id, std::move(name), parent) {}

  const Text& text() const { return text_; }
  // A different text is stored, mirrored, and onChange runs before this returns; an equal one runs nothing.
  void setText(const Text& text);

  int maxLength = 0;  // code page 936 bytes; 0: no limit. Limits what the user types or pastes, not setText.
  std::function<void()> onChange;
  std::function<void(char& key)> onKeyPress;  // key = 0 swallows the character

  // A character the user typed, before the control takes it: runs onKeyPress and returns the key
  // to insert (0: swallowed).
  char userKeyPress(char key);
  // The native control's text changed through the user (typing, pasting): stores it, runs onChange.
  void nativeTextChanged(const Text& text);

private:
  Text text_;
};

class CheckBox : public Control {
public:
  CheckBox(Form& form, int id, Text name, Control* parent) : Control(form, ControlKind::CheckBox, id, std::move(name), parent) {}

  bool checked() const { return checked_; }
  // A different state is stored, mirrored, and onClick runs (seeing the new state) before this returns.
  void setChecked(bool checked);
  std::function<void()> onClick;
  // The user clicked it: toggles, runs onClick once.
  void userClick() { setChecked(!checked_); }

private:
  bool checked_ = false;
};

// An editable drop-down list: its text is the current edit text, typed or chosen.
class ComboBox : public Control {
public:
  ComboBox(Form& form, int id, Text name, Control* parent) : Control(form, ControlKind::ComboBox, id, std::move(name), parent) {}

  const Text& text() const { return text_; }
  void setText(const Text& text);
  const std::vector<Text>& items() const { return items_; }
  void setItems(std::vector<Text> items);
  int itemHeight = 13;
  std::function<void()> onChange;
  // The user typed or chose a text.
  void nativeTextChanged(const Text& text);

private:
  Text text_;
  std::vector<Text> items_;
};

// Shows a date; only the date part of its value is used.
class DateTimePicker : public Control {
public:
  DateTimePicker(Form& form, int id, Text name, Control* parent)
      : Control(form, ControlKind::DateTimePicker, id, std::move(name), parent) {}

  double date() const { return date_; }
  // From code: stored and mirrored, no event.
  void setDate(double date);
  std::function<void()> onChange;
  // The user picked or typed a date: stored, onChange runs when it differs.
  void nativeDateChanged(double date);

private:
  double date_ = 0;
};

// What a backend's browser control does for a WebBrowser widget, beside mirroring its state. The
// peer reports how an operation went; the widget turns a failure into the error the handlers see,
// so every backend reports alike.
class WebBrowserPeer {
public:
  enum class Failure { None, NavigationRefused, NoDocument, NoBody, ScrollRefused };
  struct Outcome {
    Failure failure = Failure::None;
    Text detail;  // the system's own words for the failure, if it gave any
  };
  virtual ~WebBrowserPeer() = default;
  // Starts loading url and returns at once. A peer without a browser engine does nothing.
  virtual Outcome navigate(const Text& url) = 0;
  // The control's Document property yields a dispatch interface.
  virtual bool hasDocument() = 0;
  // Late-bound: the control's top document, its body, and the body's scroll := value.
  virtual Outcome setBodyScroll(const Text& value) = 0;
};

// A web browser control in a window's area. Its peer (the backend's control) must also implement
// WebBrowserPeer; without one, nothing loads and there is no document.
class WebBrowser : public Control {
public:
  WebBrowser(Form& form, int id, Text name, Control* parent)
      : Control(form, ControlKind::WebBrowser, id, std::move(name), parent) {}

  // Starts loading url and returns at once; the page arrives later through the message loop. A
  // refused navigation throws Error. Asked before the browser exists, the URL is kept and loaded
  // as soon as the backend attaches one (its refusal then goes to the default error report).
  // Where the system has no browser engine, nothing loads and nothing is reported.
  void navigate(const Text& url);
  // The URL last asked for, loaded or not.
  const Text& url() const { return url_; }

  // The control's Document property yields a dispatch interface.
  bool hasDocument() const;
  // Sets the scroll setting of the top document's body (value "no" hides the page's scroll
  // bars). Throws Error naming the step that failed: no document, no body, or a refused write.
  void setBodyScroll(const Text& value);

  // Runs for every document the control completes, a frame's included.
  std::function<void()> onDocumentComplete;
  // The control completed a document; the backend calls this inside Application::dispatch.
  void nativeDocumentComplete();

protected:
  void peerAttached() override;

private:
  WebBrowserPeer* browser() const;

  Text url_;
  bool waiting_ = false;  // url_ is still to be loaded by the next browser attached
};

}  // namespace cz::ui
