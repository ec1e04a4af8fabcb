#include "ui/control.h"

#include "ui/application.h"
#include "ui/form.h"

namespace cz::ui {

Control::Control(Form& form, ControlKind kind, int id, Text name, Control* parent)
    : form_(form), kind_(kind), id_(id), name_(std::move(name)), parent_(parent) {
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

void Button::userClick() {
  if (onClick) onClick();
}

void Edit::setText(const Text& text) {
  if (text == text_) return;
  text_ = text;
  notifyPeer(ControlPeer::What::Text);
  if (onChange) onChange();
}

char Edit::userKeyPress(char key) {
  if (onKeyPress) onKeyPress(key);
  return key;
}

void Edit::nativeTextChanged(const Text& text) {
  if (text == text_) return;
  text_ = text;
  if (onChange) onChange();
}

void CheckBox::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  notifyPeer(ControlPeer::What::Checked);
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
  notifyPeer(ControlPeer::What::Date);
}

void DateTimePicker::nativeDateChanged(double date) {
  if (date == date_) return;
  date_ = date;
  if (onChange) onChange();
}

}  // namespace cz::ui
