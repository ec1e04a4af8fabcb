#include "base/datetime_parse.h"

#include "base/errors.h"

namespace cz {
namespace {

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

// The order the short date pattern writes its numbers in, from its first day, month or year letter.
DateOrder dateOrder(const Text& shortDatePattern) {
  std::size_t pos = 0;
  while (pos < shortDatePattern.size()) {
    const char c = shortDatePattern[pos];
    if (isLeadByte(static_cast<unsigned char>(c))) {
      pos += 2;  // a trail byte may look like one of the letters
      continue;
    }
    if (c == '\'' || c == '"') {
      // Quoted text is literal: its letters say nothing about the order.
      std::size_t close = shortDatePattern.find(c, pos + 1);
      pos = close == Text::npos ? shortDatePattern.size() : close + 1;
      continue;
    }
    switch (c) {
      case 'd':
      case 'D':
        return DateOrder::DayMonthYear;
      case 'y':
      case 'Y':
        return DateOrder::YearMonthDay;
      case 'm':
      case 'M':
        return DateOrder::MonthDayYear;
      default:
        ++pos;
    }
  }
  return DateOrder::MonthDayYear;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

class Scanner {
public:
  Scanner(const Text& text, const LocaleFormats& formats, int currentYear)
      : text_(text), formats_(formats), currentYear_(currentYear) {}

  std::optional<DateTime> parse() {
    // A number after the second separator is the year when that reads as a date and time;
    // otherwise a separator followed by a blank or the end may be the one trailing separator of a
    // two-number date, so that "10/22/ 8:05" is 8:05 on the 22nd of October this year.
    for (const bool third : {true, false}) {
      pos_ = 0;
      if (auto date = scanDate(third)) {
        std::optional<DateTime> time = atEnd() ? std::optional<DateTime>(0.0) : scanTime();
        // Anything after a complete time is not looked at.
        if (time) return *date >= 0 ? *date + *time : *date - *time;
      }
    }
    pos_ = 0;
    if (auto time = scanTime(); time && atEnd()) return *time;
    return std::nullopt;
  }

private:
  bool atEnd() const { return pos_ >= text_.size(); }

  void scanBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  // Up to the first digit that would take the value past 9999; a longer number leaves its last
  // digits unread, and what follows them then fails to match.
  bool scanNumber(int& value, int& digits) {
    scanBlanks();
    value = 0;
    digits = 0;
    while (pos_ < text_.size() && value < 1000 && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    return digits > 0;
  }
  bool scanNumber(int& value) {
    int digits;
    return scanNumber(value, digits);
  }

  bool scanChar(char c) {
    scanBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Letters match in either case; the bytes of a two-byte character must match exactly.
  bool scanMarker(const Text& marker) {
    scanBlanks();
    if (marker.empty() || text_.size() - pos_ < marker.size()) return false;
    for (std::size_t k = 0; k < marker.size(); ++k) {
      char want = marker[k];
      char have = text_[pos_ + k];
      if (isLeadByte(static_cast<unsigned char>(want)) && k + 1 < marker.size()) {
        if (have != want || text_[pos_ + k + 1] != marker[k + 1]) return false;
        ++k;
      } else if (lowerAscii(have) != lowerAscii(want)) {
        return false;
      }
    }
    pos_ += marker.size();
    return true;
  }

  // thirdNumber: read a number after a second separator as the third part of the date.
  std::optional<DateTime> scanDate(bool thirdNumber) {
    int n1 = 0, n2 = 0, n3 = 0, digits1 = 0, digits2 = 0, digits3 = 0;
    if (!scanNumber(n1, digits1) || !scanChar(formats_.dateSeparator) || !scanNumber(n2, digits2)) {
      return std::nullopt;
    }
    const DateOrder order = dateOrder(formats_.shortDatePattern);
    int year = 0, month = 0, day = 0;
    int yearDigits = 0;  // none: the current year, which is taken as it is
    const std::size_t afterSecondNumber = pos_;
    if (thirdNumber && scanChar(formats_.dateSeparator)) {
      if (!scanNumber(n3, digits3)) return std::nullopt;
      switch (order) {
        case DateOrder::MonthDayYear:
          month = n1, day = n2, year = n3, yearDigits = digits3;
          break;
        case DateOrder::DayMonthYear:
          day = n1, month = n2, year = n3, yearDigits = digits3;
          break;
        case DateOrder::YearMonthDay:
          year = n1, month = n2, day = n3, yearDigits = digits1;
          break;
      }
    } else {
      pos_ = afterSecondNumber;
      // Read as a trailing separator only where it ends the date: before a blank or the end.
      if (scanChar(formats_.dateSeparator) && !atEnd() && text_[pos_] != ' ') return std::nullopt;
      year = currentYear_;
      if (order == DateOrder::DayMonthYear) {
        day = n1, month = n2;
      } else {
        month = n1, day = n2;
      }
    }
    scanChar(formats_.dateSeparator);
    scanBlanks();

    if (yearDigits == 1 || yearDigits == 2) {
      // Into the hundred years that begin fifty years before the current one.
      const int base = currentYear_ - 50;
      year += base / 100 * 100;
      if (year < base) year += 100;
    }
    return tryEncodeDate(year, month, day);
  }

  std::optional<DateTime> scanTime() {
    int baseHour = -1;
    if (scanMarker(formats_.amMarker) || scanMarker("AM")) {
      baseHour = 0;
    } else if (scanMarker(formats_.pmMarker) || scanMarker("PM")) {
      baseHour = 12;
    }

    int hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!scanNumber(hour)) return std::nullopt;
    if (scanChar(formats_.timeSeparator)) {
      if (!scanNumber(minute)) return std::nullopt;
      if (scanChar(formats_.timeSeparator)) {
        if (!scanNumber(second)) return std::nullopt;
        if (scanChar(formats_.decimalSeparator) && !scanNumber(millisecond)) return std::nullopt;
      }
    }

    if (baseHour < 0) {
      if (scanMarker(formats_.amMarker) || scanMarker("AM")) {
        baseHour = 0;
      } else if (scanMarker(formats_.pmMarker) || scanMarker("PM")) {
        baseHour = 12;
      }
    }
    if (baseHour >= 0) {
      if (hour == 0 || hour > 12) return std::nullopt;
      if (hour == 12) hour = 0;
      hour += baseHour;
    }
    scanBlanks();
    return tryEncodeTime(hour, minute, second, millisecond);
  }

  const Text& text_;
  const LocaleFormats& formats_;
  const int currentYear_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<DateTime> tryParseDateTime(const Text& text, const LocaleFormats& formats, int currentYear) {
  return Scanner(text, formats, currentYear).parse();
}

DateTime parseDateTime(const Text& text, const LocaleFormats& formats, int currentYear) {
  if (auto value = tryParseDateTime(text, formats, currentYear)) return *value;
  throw ConvertError("'" + text + "' is not a valid date and time");
}

}  // namespace cz
