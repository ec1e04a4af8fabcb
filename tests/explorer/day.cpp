/*
 * Prints events and days as lines of text and reads them back. Each line holds a kind's name, then
 * as many numbers as numbersOf gives that kind, then the escaped text. kKindNames maps kinds to
 * names in both directions. escaped and unescaped keep non-ASCII code-page bytes on an ASCII line,
 * so dayFromText returns what toText printed. actionTexts and chosenPaths hold the code-page texts
 * that the generator draws from.
 */
#include "day.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace cz::explorer {

namespace {

struct KindName {
  Kind kind;
  const char* name;
};
// Printing and reading both go through this table, so a kind without an entry prints as "?" and
// cannot be read back.
constexpr KindName kKindNames[] = {
    {Kind::Wait, "wait"},         {Kind::Click, "click"},   {Kind::Type, "type"},   {Kind::Fill, "fill"},
    {Kind::Action, "action"},     {Kind::File, "file"},     {Kind::Date, "date"},   {Kind::TargetIn, "target"},
    {Kind::Menu, "menu"},         {Kind::Tray, "tray"},     {Kind::BoxesAfter, "boxes"}, {Kind::Hold, "hold"},
    {Kind::Pages, "pages"},       {Kind::Maker, "maker"},   {Kind::Step, "step"},   {Kind::Sleep, "sleep"},
    {Kind::Locale, "locale"},     {Kind::Close, "close"},   {Kind::InPause, "inpause"},
};

const char* nameOf(Kind kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return k.name;
  return "?";
}

// How many numbers each kind prints before its text.
int numbersOf(Kind kind) {
  // Printing and reading must agree. For example, "hold 2500 600 chk2" reads a=2500, b=600 and
  // text "chk2", while "click chk2" reads no numbers.
  switch (kind) {
    case Kind::Wait: case Kind::Date: case Kind::TargetIn: case Kind::BoxesAfter: case Kind::Step:
    case Kind::Sleep: case Kind::Action: case Kind::File: case Kind::InPause:
      return 1;
    case Kind::Hold: case Kind::Pages:
      return 2;
    default:
      return 0;
  }
}

// Days print in ASCII: bytes beyond it (the code page's texts) and control bytes as \xHH, and a
// backslash as \\.
std::string escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A doubled backslash is tested before \x, so the printed "\\x41" reads back as a backslash
    // followed by "x41".
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      // Exactly two hex digits are read, so \xB9 gives byte 0xB9. The i += 3 here and the loop's
      // ++i step over all four characters.
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string toText(const Event& e) {
  std::ostringstream out;
  out << nameOf(e.kind);
  const int numbers = numbersOf(e.kind);
  if (numbers >= 1) out << ' ' << e.a;
  if (numbers >= 2) out << ' ' << e.b;
  // Action and Fill keep the blank even when their text is empty; {Action, 2, 0, ""} prints
  // "action 2 ". Either form reads back as an empty text.
  if (!e.text.empty() || e.kind == Kind::Action || e.kind == Kind::Fill) out << ' ' << escaped(e.text);
  return out.str();
}

std::string toText(const Day& day) {
  std::string text;
  for (const Event& e : day) text += toText(e) + "\n";
  return text;
}

Day dayFromText(const std::string& text) {
  Day day;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Regression days start with a newline, so their first line is empty and is skipped here.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string name;
    in >> name;
    Event e;
    bool known = false;
    for (const KindName& k : kKindNames)
      if (name == k.name) e.kind = k.kind, known = true;
    if (!known) throw std::runtime_error("not an event: " + line);
    const int numbers = numbersOf(e.kind);
    // A kind that needs numbers throws if they are missing; a bare "wait" fails here.
    if (numbers >= 1 && !(in >> e.a)) throw std::runtime_error("a number missing: " + line);
    if (numbers >= 2 && !(in >> e.b)) throw std::runtime_error("a number missing: " + line);
    // The rest of the line, after its one separating blank, is the text (which may hold blanks).
    std::string rest;
    std::getline(in, rest);
    // Only the one separating blank is dropped, so "fill edt1 " keeps its trailing blank and the
    // text "edt1 " means an empty edt1.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    e.text = unescaped(rest);
    day.push_back(e);
  }
  return day;
}

const std::vector<std::string>& actionTexts() {
  // The first three are the texts that rules.cpp's kPowerActions names. That match is exact, so
  // the empty text, the one with a trailing blank and "reboot" name no power action there.
  static const std::vector<std::string> texts = {"关机", "重起", "注销", "", "关机 ", "reboot"};
  return texts;
}

const std::vector<std::string>& chosenPaths() {
  // "-" stands for a cancelled dialog, as Kind::File describes.
  static const std::vector<std::string> paths = {"C:\\x.exe", "-", "C:\\文件.txt"};
  return paths;
}

}  // namespace cz::explorer
