#include "ui/win32/native_controls.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/win32/web_browser_control.h"

namespace cz::ui::win32 {

namespace {

// Whether a message to an edit or to a combo box (or its edit part) can change the text it shows.
// Not every such change is reported to the parent: a combo box's edit part reports no WM_SETTEXT,
// and the combo box none of its own CB_SETCURSEL, CB_SELECTSTRING or WM_SETTEXT. So after each of
// these the peer reads the text back, and whatever set it (another program, the input method, the
// list), the widget holds what the control shows.
bool mayChangeText(UINT message) {
  switch (message) {
    case WM_SETTEXT:
    case EM_REPLACESEL:
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
    case WM_IME_CHAR:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case CB_SETCURSEL:
    case CB_SELECTSTRING:
      return true;
    default:
      return false;
  }
}

// The background every control of the window sits on.
HBRUSH buttonFaceBrush() { return GetSysColorBrush(COLOR_BTNFACE); }

class GroupBoxControl : public NativeControl {
public:
  using NativeControl::NativeControl;

protected:
  const wchar_t* windowClass() const override { return L"BUTTON"; }
  DWORD style() const override { return BS_GROUPBOX; }
};

// Sizes itself to its text in its own font, as an autosizing label does; its colour is the font's.
// Like a label painted on its parent, it shows no more than fits inside the parent's area.
class LabelControl : public NativeControl {
public:
  using NativeControl::NativeControl;

  HBRUSH onCtlColorStatic(HDC dc) override {
    const Color color = control().font.color;
    SetTextColor(dc, color == kDefaultColor ? GetSysColor(COLOR_WINDOWTEXT) : static_cast<COLORREF>(color));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return buttonFaceBrush();
  }

protected:
  const wchar_t* windowClass() const override { return L"STATIC"; }
  DWORD style() const override { return SS_LEFTNOWORDWRAP; }
  // Made at the size of its first text, measured on the screen, rather than resized once made.
  RECT creationRect() const override {
    HDC screen = GetDC(nullptr);
    const SIZE size = fittedSize(screen);
    ReleaseDC(nullptr, screen);
    RECT rect = layoutRect();
    rect.right = rect.left + size.cx;
    rect.bottom = rect.top + size.cy;
    return rect;
  }
  void mirror(What what) override {
    NativeControl::mirror(what);
    if (what == What::Text) fitToText();
  }
  // A new font or place: the next text is measured again.
  void afterRescale() override { fitted_.reset(); }

private:
  // The text the label was last sized to, in which font, and whether that font's digits share one
  // width.
  struct Fitted {
    Text text;
    HFONT font;
    bool digitsOfOneWidth;
  };

  static bool digitsOfOneWidth(HDC dc) {
    INT widths[10];
    if (!GetCharWidth32W(dc, L'0', L'9', widths)) return false;
    return std::all_of(std::begin(widths), std::end(widths), [&](INT w) { return w == widths[0]; });
  }

  // The size for the text in the label's font, no more than fits in the parent's area.
  SIZE fittedSize(HDC dc) const {
    std::wstring text = toWide(control().caption());
    // An empty label keeps the height of one line.
    if (text.empty()) text = L" ";
    RECT extent{0, 0, 0, 0};
    HGDIOBJ old = SelectObject(dc, font());
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_EXPANDTABS);
    SelectObject(dc, old);
    return {std::min(extent.right - extent.left, std::max(container().right - layoutRect().left, 0L)),
            std::min(extent.bottom - extent.top, std::max(container().bottom - layoutRect().top, 0L))};
  }

  void fitToText() {
    // The labels that tick every second (the count, the client time) mostly change digits alone; in
    // a font whose digits share one width the size stays, and the label is not measured again.
    const Text& text = control().caption();
    if (fitted_ && fitted_->font == font() && fitted_->digitsOfOneWidth && differsOnlyInDigits(fitted_->text, text)) {
      fitted_->text = text;
      return;
    }
    HDC dc = GetDC(hwnd());
    const SIZE size = fittedSize(dc);
    HGDIOBJ old = SelectObject(dc, font());
    fitted_ = Fitted{text, font(), digitsOfOneWidth(dc)};
    SelectObject(dc, old);
    ReleaseDC(hwnd(), dc);
    // Under Wine a resize to the same size still costs a round trip to the server and a
    // WM_WINDOWPOSCHANGING.
    RECT now;
    if (GetClientRect(hwnd(), &now) && now.right == size.cx && now.bottom == size.cy) return;
    SetWindowPos(hwnd(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  std::optional<Fitted> fitted_;
};

class ButtonControl : public NativeControl {
public:
  using NativeControl::NativeControl;

  void onCommand(WORD code) override {
    if (code != BN_CLICKED) return;
    auto& button = static_cast<Button&>(control());
    app().dispatch([&] { button.userClick(); });
  }

protected:
  const wchar_t* windowClass() const override { return L"BUTTON"; }
  DWORD style() const override { return BS_PUSHBUTTON | WS_TABSTOP; }
};

// Not an automatic check box: the widget owns the state, a click asks the widget to toggle and the
// new state comes back through mirror().
class CheckBoxControl : public NativeControl {
public:
  using NativeControl::NativeControl;

  void onCommand(WORD code) override {
    if (code != BN_CLICKED) return;
    auto& box = static_cast<CheckBox&>(control());
    app().dispatch([&] { box.userClick(); });
  }

protected:
  const wchar_t* windowClass() const override { return L"BUTTON"; }
  DWORD style() const override { return BS_CHECKBOX | WS_TABSTOP; }
  void afterCreate() override { mirror(What::Checked); }
  void mirror(What what) override {
    if (what == What::Checked)
      SendMessageW(hwnd(), BM_SETCHECK, static_cast<CheckBox&>(control()).checked() ? BST_CHECKED : BST_UNCHECKED, 0);
    else
      NativeControl::mirror(what);
  }
};

class EditControl : public NativeControl {
public:
  using NativeControl::NativeControl;

  void onCommand(WORD code) override {
    if (code == EN_CHANGE) reportNativeText<Edit>();
  }

protected:
  const wchar_t* windowClass() const override { return L"EDIT"; }
  DWORD style() const override { return ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP; }
  DWORD exStyle() const override { return WS_EX_CLIENTEDGE; }
  // Made with its text, rather than given it once made.
  std::wstring initialText() const override { return toWide(static_cast<Edit&>(control()).text()); }
  void afterCreate() override {
    // The length limit counts code page 936 bytes, as the program holds its texts, so typing and
    // pasting are measured here (onChar, onPaste). The native limit counts UTF-16 units: set to the
    // same number it never cuts more, and tools that ask the control see the field's limit.
    const int limit = static_cast<Edit&>(control()).maxLength;
    if (limit > 0) SendMessageW(hwnd(), EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
    setMargins();
    SetWindowSubclass(hwnd(), &EditControl::subclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  }
  // A new font brings the margins the system derives from it.
  void afterRescale() override { setMargins(); }
  void mirror(What what) override {
    if (what == What::Text)
      writeText(static_cast<Edit&>(control()).text());
    else
      NativeControl::mirror(what);
  }

private:
  static constexpr UINT_PTR kSubclassId = 1;

  // Narrow margins: the two-digit fields are only 20 pixels wide, and the margins the system
  // derives from a CJK font would scroll their second digit out of sight.
  void setMargins() {
    const int margin = scale()(1);
    SendMessageW(hwnd(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
  }

  static LRESULT CALLBACK subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR self) noexcept {
    auto* edit = reinterpret_cast<EditControl*>(self);
    LRESULT result = 0;
    try {
      if (message == WM_CHAR)
        result = edit->onChar(hwnd, wParam, lParam);
      else if (message == WM_PASTE)
        result = edit->onPaste(hwnd);
      else {
        if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &EditControl::subclassProc, kSubclassId);
        result = DefSubclassProc(hwnd, message, wParam, lParam);
      }
      if (mayChangeText(message)) edit->reportNativeText<Edit>();
    } catch (...) {
      // Nothing may cross the window procedure; the character is simply not taken.
      return 0;
    }
    return result;
  }

  // The key filter sees each typed character as the program's one byte, before the control takes it.
  LRESULT onChar(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if (abandoned()) return DefSubclassProc(hwnd, WM_CHAR, wParam, lParam);
    const wchar_t typed = static_cast<wchar_t>(wParam);
    const Text bytes = fromWide(std::wstring_view(&typed, 1));
    const char key = bytes.empty() ? '\0' : bytes[0];
    // A handler that fails leaves nothing to insert.
    char result = 0;
    auto& edit = static_cast<Edit&>(control());
    app().dispatch([&] { result = edit.userKeyPress(key); });
    if (result == 0) return 0;
    if (result == key) {
      if (!fits(hwnd, bytes)) return 0;
      return DefSubclassProc(hwnd, WM_CHAR, wParam, lParam);
    }
    const std::wstring replaced = toWide(Text(1, result));
    if (replaced.empty() || !fits(hwnd, Text(1, result))) return 0;
    return DefSubclassProc(hwnd, WM_CHAR, replaced[0], lParam);
  }

  // A one-line field takes the clipboard's first line, and of that as much as the limit leaves
  // room for, never half a two-byte character.
  LRESULT onPaste(HWND hwnd) {
    if (abandoned() || static_cast<Edit&>(control()).maxLength <= 0) return DefSubclassProc(hwnd, WM_PASTE, 0, 0);
    std::wstring pasted = clipboardText(hwnd);
    if (const auto lineEnd = pasted.find_first_of(L"\r\n"); lineEnd != std::wstring::npos) pasted.resize(lineEnd);
    const Text bytes = fromWide(pasted);
    const Text taken = bytes.substr(0, fittingPrefix(bytes, roomForInput(hwnd)));
    if (taken.empty()) return 0;
    const std::wstring wide = toWide(taken);
    SendMessageW(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
    return 0;
  }

  // Whether typed text may take the place of the selection. Editing keys (backspace and the other
  // control characters) always pass.
  bool fits(HWND hwnd, const Text& typed) const {
    if (typed.empty() || static_cast<unsigned char>(typed[0]) < 0x20) return true;
    return typed.size() <= roomForInput(hwnd);
  }

  // How many bytes the limit leaves for text in place of the current selection.
  std::size_t roomForInput(HWND hwnd) const {
    const int limit = static_cast<Edit&>(control()).maxLength;
    if (limit <= 0) return SIZE_MAX;
    const std::wstring text = windowText(hwnd);
    DWORD start = 0, end = 0;
    SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::size_t from = std::min<std::size_t>(start, text.size());
    const std::size_t to = std::clamp<std::size_t>(end, from, text.size());
    const std::size_t kept = fromWide(std::wstring_view(text).substr(0, from)).size() +
                             fromWide(std::wstring_view(text).substr(to)).size();
    const auto max = static_cast<std::size_t>(limit);
    return kept >= max ? 0 : max - kept;
  }

  static std::wstring clipboardText(HWND owner) {
    std::wstring text;
    if (!OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
        text = chars;
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    return text;
  }
};

// An editable drop-down list; its text is whatever the edit part shows, typed or chosen.
class ComboBoxControl : public NativeControl {
public:
  using NativeControl::NativeControl;

  void onCommand(WORD code) override {
    if (code == CBN_EDITCHANGE) return reportNativeText<ComboBox>();
    if (code != CBN_SELCHANGE || writing()) return;
    // The edit part still shows the old text at this point; the chosen item is the new one.
    const LRESULT index = SendMessageW(hwnd(), CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return;
    const LRESULT length = SendMessageW(hwnd(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR) return;
    std::wstring item(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(hwnd(), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(length));
    const Text text = fromWide(item);
    auto& combo = static_cast<ComboBox&>(control());
    app().dispatch([&] { combo.nativeTextChanged(text); });
  }

protected:
  const wchar_t* windowClass() const override { return L"COMBOBOX"; }
  DWORD style() const override { return CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP; }
  void afterCreate() override {
    mirror(What::Items);
    // The combo box and its edit part: either may be sent a new text.
    SetWindowSubclass(hwnd(), &ComboBoxControl::subclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(hwnd(), &info) && info.hwndItem)
      SetWindowSubclass(info.hwndItem, &ComboBoxControl::subclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  }
  // An open list was closed before the move (see rescale); it is sized for the new font.
  void afterRescale() override { fitDropDown(); }
  // The focus, and with it a screen reader's, goes to the edit part.
  std::vector<HWND> namedWindows() const override {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(hwnd(), &info) && info.hwndItem && info.hwndItem != hwnd()) return {hwnd(), info.hwndItem};
    return {hwnd()};
  }
  void mirror(What what) override {
    auto& combo = static_cast<ComboBox&>(control());
    if (what == What::Items) {
      // The list is sized for the items before they go in: items added to a list too short for
      // them make it show a scroll bar, and take it away again when it is sized, each a change of
      // the drop-down's frame (under Wine a pop-up window of the X server's).
      fitDropDown();
      whileWriting([&] {
        SendMessageW(hwnd(), CB_RESETCONTENT, 0, 0);
        for (const Text& item : combo.items())
          SendMessageW(hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(item).c_str()));
      });
      // Emptying the list empties the edit part too.
      writeText(combo.text());
    } else if (what == What::Text) {
      writeText(combo.text());
    } else {
      NativeControl::mirror(what);
    }
  }

private:
  static constexpr UINT_PTR kSubclassId = 1;

  static LRESULT CALLBACK subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR self) noexcept {
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &ComboBoxControl::subclassProc, kSubclassId);
    const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    if (mayChangeText(message)) {
      try {
        reinterpret_cast<ComboBoxControl*>(self)->reportNativeText<ComboBox>();
      } catch (...) {
        // Nothing may cross the window procedure; the next change reads the text again.
      }
    }
    return result;
  }

  // The dropped list shows every item (at least one line).
  void fitDropDown() {
    const int lines = std::max(static_cast<int>(static_cast<ComboBox&>(control()).items().size()), 1);
#ifdef CB_SETMINVISIBLE
    SendMessageW(hwnd(), CB_SETMINVISIBLE, static_cast<WPARAM>(lines), 0);
#endif
    RECT field;
    GetWindowRect(hwnd(), &field);
    if (SendMessageW(hwnd(), CB_GETDROPPEDSTATE, 0, 0)) return;
    LRESULT itemHeight = SendMessageW(hwnd(), CB_GETITEMHEIGHT, 0, 0);
    if (itemHeight == CB_ERR || itemHeight <= 0) itemHeight = scale()(static_cast<ComboBox&>(control()).itemHeight);
    // The window's height of a drop-down combo box is that of the field and its dropped list.
    const int fieldHeight = field.bottom - field.top;
    const int height = fieldHeight + lines * static_cast<int>(itemHeight) + 2 * scale().metric(SM_CYEDGE) + 2;
    SetWindowPos(hwnd(), nullptr, 0, 0, field.right - field.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
};

class DateTimePickerControl : public NativeControl {
public:
  using NativeControl::NativeControl;

  LRESULT onNotify(const NMHDR& header) override {
    if (header.code != DTN_DATETIMECHANGE || writing()) return 0;
    const auto& change = reinterpret_cast<const NMDATETIMECHANGE&>(header);
    if (change.dwFlags != GDT_VALID) return 0;
    const auto date = tryEncodeDate(change.st.wYear, change.st.wMonth, change.st.wDay);
    if (!date) return 0;
    auto& picker = static_cast<DateTimePicker&>(control());
    app().dispatch([&] { picker.nativeDateChanged(*date); });
    return 0;
  }

protected:
  const wchar_t* windowClass() const override { return DATETIMEPICK_CLASSW; }
  DWORD style() const override { return DTS_SHORTDATEFORMAT | WS_TABSTOP; }
  void afterCreate() override {
    mirror(What::Date);
    setCalendarFont();
  }
  // The drop-down calendar is made each time it opens, with the font it was given.
  void afterRescale() override { setCalendarFont(); }
  void mirror(What what) override {
    if (what != What::Date) {
      NativeControl::mirror(what);
      return;
    }
    const double value = static_cast<DateTimePicker&>(control()).date();
    const DateTimeParts parts = decodeDateTime(value);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(parts.year);
    st.wMonth = static_cast<WORD>(parts.month);
    st.wDay = static_cast<WORD>(parts.day);
    st.wDayOfWeek = static_cast<WORD>(dayOfWeek(value) - 1);
    // Only the date is shown; a date the control cannot show leaves it as it was.
    whileWriting([&] { SendMessageW(hwnd(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)); });
  }

private:
  // The calendar shows the picker's font, at the window's DPI.
  void setCalendarFont() { SendMessageW(hwnd(), DTM_SETMCFONT, reinterpret_cast<WPARAM>(font()), FALSE); }
};

}  // namespace

std::unique_ptr<NativeControl> makeNativeControl(Control& control) {
  switch (control.kind()) {
    case ControlKind::GroupBox:
      return std::make_unique<GroupBoxControl>(control);
    case ControlKind::Label:
      return std::make_unique<LabelControl>(control);
    case ControlKind::Edit:
      return std::make_unique<EditControl>(control);
    case ControlKind::Button:
      return std::make_unique<ButtonControl>(control);
    case ControlKind::CheckBox:
      return std::make_unique<CheckBoxControl>(control);
    case ControlKind::ComboBox:
      return std::make_unique<ComboBoxControl>(control);
    case ControlKind::DateTimePicker:
      return std::make_unique<DateTimePickerControl>(control);
    case ControlKind::WebBrowser:
      return std::make_unique<WebBrowserControl>(control);
  }
  throw std::logic_error("a control kind without a native control");
}

}  // namespace cz::ui::win32
