/*
 * Builds RapidCheck generators of days. make turns generators of a, b and text into an Event of
 * one fixed kind. anyEvent picks a kind by weight and gives each kind value generators tuned to
 * its edge cases. genDay puts a fixed opening in front of a list of random events. The opening is
 * added inside the map after generation, so shrinking only ever removes or simplifies the random
 * events.
 */
#include "day_gen.h"

namespace cz::explorer {

namespace {

using rc::Gen;
namespace gen = rc::gen;

// A tuple of the three generators lets RapidCheck shrink a, b and text independently, while the
// captured kind stays fixed.
Gen<Event> make(Kind kind, Gen<int> a, Gen<int> b, Gen<std::string> text) {
  return gen::map(gen::tuple(a, b, text), [kind](const std::tuple<int, int, std::string>& t) {
    return Event{kind, std::get<0>(t), std::get<1>(t), std::get<2>(t)};
  });
}
Gen<int> zero() { return gen::just(0); }
Gen<std::string> none() { return gen::just(std::string()); }
Gen<std::string> oneOf(std::vector<std::string> texts) { return gen::elementOf(texts); }

// Mostly short steps of the loop, sometimes a minute or more, so counts of a minute or two run out.
Gen<int> waits() {
  // The weights are 12:3:3:1 out of 19, so about 63% of waits are under 1.5 s and about 5% fall
  // between 75 s and 10 min. The upper bounds of inRange are exclusive.
  return gen::weightedOneOf<int>({{12, gen::inRange(0, 1500)},
                                  {3, gen::inRange(1500, 12'000)},
                                  {3, gen::inRange(12'000, 75'000)},
                                  {1, gen::inRange(75'000, 600'000)}});
}

// A hold up to the requests' bound, often ending just before or after a tick is due.
Gen<int> holds() {
  // The middle bands (900 to 999 and 1000 to 2999 ms) cluster around a one-second tick. The first
  // band reaches up to 8000 ms inclusive.
  return gen::weightedOneOf<int>({{3, gen::inRange(0, 8001)}, {2, gen::inRange(900, 1000)}, {2, gen::inRange(1000, 3000)}});
}

Gen<Event> anyEvent() {
  const auto boxes = oneOf({"chk1", "chk2", "chk3", "CheckBox1", "CheckBox2"});
  const auto countBoxes = oneOf({"chk1", "chk2"});
  // Each text is a field name, a blank, then the field's new text. Well-formed values weigh 6, and
  // edge cases such as an empty field, "1." or "edt3 9999" weigh 2.
  const auto fieldTexts = gen::weightedOneOf<std::string>(
      {{6, oneOf({"edt1 0", "edt2 1", "edt2 2", "edt1 00", "edt2 01", "Edit1 C:\\a.bat", "Edit2 C:\\b.txt"})},
       {2, oneOf({"edt1 ", "edt2 ", "edt2 1.", "edt2 .", "edt1 1", "edt2 0", "Edit1 ", "Edit2 ", "edt3 ",
                  "edt3 25", "edt3 18", "edt3 9999", "edt3 0:00:00"})}});
  const auto keys = oneOf({"edt1 1", "edt2 1", "edt2 ~", "edt1 ~~", "edt2 2", "edt3 ~", "edt3 5", "edt2 a",
                           "edt2 .", "edt1 9", "edt3 :"});
  // Drawn from day.cpp, because this file holds only ASCII texts.
  const auto actions = gen::elementOf(actionTexts());
  // The weights total 102, so a Wait is chosen about 29% of the time and a Close about 1%. Because
  // inRange(1, 3) gives 1 or 2, the Action and File events pick cbb1/cbb2 and btn1/Button1.
  return gen::weightedOneOf<Event>({
      {30, make(Kind::Wait, waits(), zero(), none())},
      {14, make(Kind::Click, zero(), zero(), boxes)},
      {8, make(Kind::Fill, zero(), zero(), fieldTexts)},
      {3, make(Kind::Type, zero(), zero(), keys)},
      {4, make(Kind::Action, gen::inRange(1, 3), zero(), actions)},
      {2, make(Kind::File, gen::inRange(1, 3), zero(), gen::elementOf(chosenPaths()))},
      {2, make(Kind::Date, gen::elementOf(std::vector<int>{0, -1, 1, 9999}), zero(), none())},
      {5, make(Kind::TargetIn, gen::weightedOneOf<int>({{3, gen::inRange(1, 20)}, {1, gen::inRange(-5, 120)}}), zero(),
               none())},
      {2, make(Kind::Menu, zero(), zero(), oneOf({"N2", "N4", "N6"}))},
      {2, make(Kind::Tray, zero(), zero(), oneOf({"minimise", "restore", "select", "keyselect", "dblclick", "taskbar"}))},
      {4, make(Kind::BoxesAfter, gen::weightedOneOf<int>({{3, gen::inRange(0, 3000)}, {2, gen::inRange(30'000, 180'000)}}),
               zero(), none())},
      {9, make(Kind::Hold, holds(), gen::inRange(0, 3000),
               gen::weightedOneOf<std::string>({{3, countBoxes}, {1, gen::just(std::string("-"))}, {1, boxes}}))},
      {3, make(Kind::Pages, gen::inRange(0, 8001),
               gen::weightedOneOf<int>({{3, gen::inRange(-1500, 1500)}, {1, gen::inRange(-90'000, 90'000)}}),
               oneOf({"good", "good", "continue", "404", "nomarker", "close", "reset", "nolookup", "hang"}))},
      {1, make(Kind::Maker, zero(), zero(), oneOf({"bata1", "other", "404", "refused"}))},
      {2, make(Kind::Step, gen::weightedOneOf<int>({{2, gen::inRange(-5000, 5000)}, {1, gen::inRange(-120'000, 120'000)}}),
               zero(), none())},
      {1, make(Kind::Sleep, gen::inRange(1000, 120'000), zero(), none())},
      {1, make(Kind::Locale, zero(), zero(), oneOf({"zh", "en"}))},
      {1, make(Kind::Close, zero(), zero(), none())},
      // Inside a firing's pause: re-arming, boxes held open across a whole count, closing.
      {8, make(Kind::InPause, gen::inRange(0, 8000), zero(),
               oneOf({"click chk1", "click chk2", "click CheckBox1", "click CheckBox2", "menu N4", "menu N2",
                      "boxes 70000", "boxes 0", "close", "action 1 reboot", "hold 3000 0 -", "hold 1500 200 chk2",
                      "click chk3", "target 3", "fill Edit1 "}))},
  });
}

// What makes the day's firings reachable at all: the fields filled for a one-minute count, a path,
// and an action list read at firing.
Day opening() {
  // Hours "0" and minutes "1" make a 60 s count, which is the total that Rules computes as 0*3600
  // + 1*60. The Pages event sets a 300 ms round trip with no clock offset.
  return {{Kind::Fill, 0, 0, "edt1 0"}, {Kind::Fill, 0, 0, "edt2 1"}, {Kind::Fill, 0, 0, "Edit1 C:\\a.bat"},
          {Kind::Fill, 0, 0, "Edit2 C:\\b.txt"}, {Kind::Pages, 300, 0, "good"}};
}

}  // namespace

rc::Gen<Day> genDay() {
  // Size 120 bounds how many random events the container generates.
  return gen::map(gen::resize(120, gen::container<Day>(anyEvent())), [](Day events) {
    Day day = opening();
    day.insert(day.end(), events.begin(), events.end());
    return day;
  });
}

}  // namespace cz::explorer
