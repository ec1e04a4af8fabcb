// A user's day: a list of events, each what the user or the world does next. A day prints as
// lines of text ("wait 1500", "click chk2", "hold 2500 600 chk2") and reads back from them, so a
// shrunk day becomes a case of the regression table as it is printed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cz::explorer {

enum class Kind {
  Wait,        // a: ms of virtual time, the loop running
  Click,       // text: the box (chk1 chk2 chk3 CheckBox1 CheckBox2)
  Type,        // text: the field, then a blank, then the keys (through the key filter)
  Fill,        // text: the field, then a blank, then its whole new text (the user selects all and types)
  Action,      // a: the list (1 cbb1, 2 cbb2); text: its new text
  File,        // a: the button (1 btn1, 2 Button1); text: the chosen path, "-" for a cancel
  Date,        // a: days from today (-1 yesterday, 0 today, 1 tomorrow; 9999 the stored 22 October 2009)
  TargetIn,    // a: seconds from now; edt3 gets that time of day (if it is not locked) and the date today
  Menu,        // text: N2, N4 or N6
  Tray,        // text: minimise, restore, select, keyselect, dblclick, taskbar
  BoxesAfter,  // a: ms each box from now on stays open before the user presses OK
  Hold,        // a: ms the thread is held without handling messages; b: when, from its start, the user
               // clicks text's box meanwhile (text "-": no click)
  Pages,       // text: how the time page answers from now on; a: its round trip in ms; b: the page's
               // clock ahead of the local one, in ms
  Maker,       // text: what the maker's server answers (bata1, other, 404, refused)
  Step,        // a: ms the local clock is set forward (negative: back), as the user sets it
  Sleep,       // a: ms the machine sleeps
  Locale,      // text: zh or en; the regional settings change
  Close,       // the user closes the window
  InPause,     // text: an event (as its line) that comes a ms into the next firing's pause
};

struct Event {
  Kind kind = Kind::Wait;
  int a = 0;
  int b = 0;
  std::string text;
  bool operator==(const Event&) const = default;
};

using Day = std::vector<Event>;

std::string toText(const Event& e);
std::string toText(const Day& day);
// A day's text back into its events; a line that does not read is an error.
Day dayFromText(const std::string& text);

// The texts of the action lists the user picks from, in the program's code page: the three actions
// and others.
const std::vector<std::string>& actionTexts();
// Paths the file dialog gives, one of them not ASCII.
const std::vector<std::string>& chosenPaths();

}  // namespace cz::explorer
