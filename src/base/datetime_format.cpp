#include "base/datetime_format.h"

#include <string_view>

namespace cz {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWithIgnoringCase(const Text& text, std::size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (upper(text[pos + k]) != upper(word[k])) return false;
  }
  return true;
}

// Where the quoted literal that opens at `pos` ends (one past its closing quote, or the end).
std::size_t skipQuoted(const Text& pattern, std::size_t pos) {
  const char quote = pattern[pos++];
  while (pos < pattern.size() && pattern[pos] != quote) {
    pos += isLeadByte(static_cast<unsigned char>(pattern[pos])) ? 2 : 1;
  }
  return pos < pattern.size() ? pos + 1 : pattern.size();
}

// A pattern shows a 12-hour clock when an AM/PM marker appears anywhere in it, before or after the
// hour, so that "AMPM h:mm" and "h:mm AMPM" read alike.
bool hasAmPmMarker(const Text& pattern) {
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    if (isLeadByte(static_cast<unsigned char>(c))) {
      pos += 2;  // the trail byte may be an 'A'
    } else if (c == '\'' || c == '"') {
      pos = skipQuoted(pattern, pos);
    } else if ((c == 'a' || c == 'A') && (startsWithIgnoringCase(pattern, pos, "AM/PM") ||
                                          startsWithIgnoringCase(pattern, pos, "A/P") ||
                                          startsWithIgnoringCase(pattern, pos, "AMPM"))) {
      return true;
    } else {
      ++pos;
    }
  }
  return false;
}

// The short time is the long one without its seconds.
Text shortTimePattern(const Text& longTimePattern) {
  Text pattern = longTimePattern;
  if (auto at = pattern.find(":ss"); at != Text::npos) pattern.erase(at, 3);
  return pattern;
}

class Formatter {
public:
  Formatter(DateTime value, const LocaleFormats& formats)
      : formats_(formats), parts_(decodeDateTime(value)), weekday_(dayOfWeek(value)) {}

  // Patterns that name other patterns (c, t, ddddd) are followed two levels deep at most, so that a
  // locale whose short date pattern itself says "c" cannot recurse forever.
  void append(const Text& pattern, int depth);

  Text take() { return std::move(out_); }

private:
  void appendNumber(int value, std::size_t width) {
    Text digits = std::to_string(value);
    if (digits.size() < width) out_.append(width - digits.size(), '0');
    out_ += digits;
  }
  void appendNested(const Text& pattern, int depth) {
    if (depth < 2) append(pattern, depth + 1);
  }
  void appendClientTime(int depth) {
    if (depth >= 2) return;
    append(formats_.shortDatePattern, depth + 1);
    if (parts_.hour != 0 || parts_.minute != 0 || parts_.second != 0) {
      out_ += ' ';
      append(formats_.longTimePattern, depth + 1);
    }
  }
  // Copies the character at `pos` (two bytes for a two-byte character) and returns the next position.
  std::size_t copyCharacter(const Text& pattern, std::size_t pos) {
    std::size_t length = isLeadByte(static_cast<unsigned char>(pattern[pos])) && pos + 1 < pattern.size() ? 2 : 1;
    out_.append(pattern, pos, length);
    return pos + length;
  }

  const LocaleFormats& formats_;
  DateTimeParts parts_;
  int weekday_;
  Text out_;
};

void Formatter::append(const Text& pattern, int depth) {
  const bool twelveHourClock = hasAmPmMarker(pattern);
  char lastLetter = 0;  // of the previous letter element, upper case; 'N' once an m has meant minutes
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    if (isLeadByte(static_cast<unsigned char>(c))) {
      pos = copyCharacter(pattern, pos);
      continue;
    }
    if (c == '\'' || c == '"') {
      std::size_t end = skipQuoted(pattern, pos);
      std::size_t closing = end > pos + 1 && pattern[end - 1] == c ? 1 : 0;
      out_.append(pattern, pos + 1, end - pos - 1 - closing);
      pos = end;
      continue;
    }
    if (c == '/') {
      if (formats_.dateSeparator != '\0') out_ += formats_.dateSeparator;
      ++pos;
      continue;
    }
    if (c == ':') {
      if (formats_.timeSeparator != '\0') out_ += formats_.timeSeparator;
      ++pos;
      continue;
    }
    char letter = upper(c);
    if (letter < 'A' || letter > 'Z') {
      out_ += c;
      ++pos;
      continue;
    }

    // A run of the same letter, in either case, is one element.
    std::size_t count = 1;
    while (pos + count < pattern.size() && upper(pattern[pos + count]) == letter) ++count;
    if (letter == 'M' && lastLetter == 'H' && count <= 2) letter = 'N';
    lastLetter = letter;

    switch (letter) {
      case 'Y':
        if (count <= 2) {
          appendNumber(parts_.year % 100, 2);
        } else {
          appendNumber(parts_.year, 4);
        }
        break;
      case 'M':
        if (count <= 2) {
          appendNumber(parts_.month, count);
        } else if (count == 3) {
          out_ += formats_.shortMonthNames[parts_.month - 1];
        } else {
          out_ += formats_.longMonthNames[parts_.month - 1];
        }
        break;
      case 'D':
        if (count <= 2) {
          appendNumber(parts_.day, count);
        } else if (count == 3) {
          out_ += formats_.shortDayNames[weekday_ - 1];
        } else if (count == 4) {
          out_ += formats_.longDayNames[weekday_ - 1];
        } else if (count == 5) {
          appendNested(formats_.shortDatePattern, depth);
        } else {
          appendNested(formats_.longDatePattern, depth);
        }
        break;
      case 'H': {
        int hour = parts_.hour;
        if (twelveHourClock) {
          hour %= 12;
          if (hour == 0) hour = 12;
        }
        appendNumber(hour, count == 1 ? 1 : 2);
        break;
      }
      case 'N':
        appendNumber(parts_.minute, count == 1 ? 1 : 2);
        break;
      case 'S':
        appendNumber(parts_.second, count == 1 ? 1 : 2);
        break;
      case 'Z':
        appendNumber(parts_.millisecond, count == 1 ? 1 : 3);
        break;
      case 'T':
        appendNested(count == 1 ? shortTimePattern(formats_.longTimePattern) : formats_.longTimePattern, depth);
        break;
      case 'C':
        appendClientTime(depth);
        break;
      case 'A': {
        const bool pm = parts_.hour >= 12;
        if (startsWithIgnoringCase(pattern, pos, "AM/PM")) {
          out_.append(pattern, pos + (pm ? 3 : 0), 2);  // as the pattern writes it: am, AM, pm, Pm ...
          pos += 5;
        } else if (startsWithIgnoringCase(pattern, pos, "A/P")) {
          out_ += pattern[pos + (pm ? 2 : 0)];
          pos += 3;
        } else if (startsWithIgnoringCase(pattern, pos, "AMPM")) {
          out_ += pm ? formats_.pmMarker : formats_.amMarker;
          pos += 4;
        } else {
          out_ += c;
          pos += 1;
        }
        continue;  // each of these has set its own length
      }
      default:
        // Any other letter stands for itself, one at a time.
        out_ += c;
        pos += 1;
        continue;
    }
    pos += count;
  }
}

}  // namespace

Text formatDateTime(const Text& pattern, DateTime value, const LocaleFormats& formats) {
  Formatter formatter(value, formats);
  formatter.append(pattern.empty() ? Text("c") : pattern, 0);
  return formatter.take();
}

Text dateText(DateTime value, const LocaleFormats& formats) {
  Formatter formatter(value, formats);
  formatter.append(formats.shortDatePattern, 1);
  return formatter.take();
}

Text timeOfDayText(DateTime value, const LocaleFormats& formats) {
  Formatter formatter(value, formats);
  formatter.append(formats.longTimePattern, 1);
  return formatter.take();
}

Text clientTimeText(DateTime value, const LocaleFormats& formats) {
  Formatter formatter(value, formats);
  formatter.append("c", 0);
  return formatter.take();
}

}  // namespace cz
