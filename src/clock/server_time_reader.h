// The server time reader: fetches the time page, cuts the date and time out of it after the marker
// "时间: ", and turns them into the caption of lbl3 and ServerTimeText ("2009-10-23 16:26:40").
#pragma once

#include <cstddef>
#include <vector>

#include "base/text.h"
#include "net/http.h"
#include "ui/control.h"

namespace cz::clock {

// The time page: the Hong Kong Observatory's public web host and its time script.
inline constexpr const char* kTimePageUrl = "http://www.hko.gov.hk/cgi-bin/hko/ntimec.pl";
// Two double-byte characters, an ASCII colon and a blank: six bytes.
inline constexpr const char* kTimeMarker = "时间: ";
inline constexpr std::size_t kTimeSliceLength = 20;

// The pieces of text between the separators: n separators give n + 1 pieces, empty ones included;
// an empty text gives no piece at all.
std::vector<Text> SplitText(const Text& text, char separator);

// Every control the reader touches.
struct ServerTimeReaderControls {
  ui::Label& lbl3;  // the server time
};

class ServerTimeReader {
public:
  ServerTimeReader(const ServerTimeReaderControls& controls, net::HttpClient& IdHTTP1)
      : c_(controls), IdHTTP1_(IdHTTP1) {}

  // One GET through the window's client; the body replaces PageText byte for byte. A failed request
  // throws and leaves PageText as it was.
  void FetchPage(const Text& url);
  // TimeSlice := at most 20 bytes of PageText after the first marker (without a marker, bytes 6 to
  // 25 of the page).
  void SliceTime();
  // lbl3 := "服务器时间: " + the date's fields in reverse order joined by "-", a blank, the time;
  // ServerTimeText := the same without the prefix. A missing piece throws ListIndexError with its
  // index, in the order the pieces are read, and changes neither.
  void ShowServerTime(const Text& slice);

  Text PageText;
  Text TimeSlice;
  Text ServerTimeText;

private:
  ServerTimeReaderControls c_;
  net::HttpClient& IdHTTP1_;
};

}  // namespace cz::clock
