#include "clock/server_time_reader.h"

#include <cstring>

#include "base/errors.h"

namespace cz::clock {

namespace {

// A list's item by its index from 0; a missing one is the list-index error.
const Text& item(const std::vector<Text>& list, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) throw ListIndexError(index);
  return list[static_cast<std::size_t>(index)];
}

}  // namespace

std::vector<Text> SplitText(const Text& text, char separator) {
  std::vector<Text> pieces;
  if (text.empty()) return pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != Text::npos; at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

void ServerTimeReader::FetchPage(const Text& url) { PageText = IdHTTP1_.get(url); }

void ServerTimeReader::SliceTime() {
  // Positions as the page's bytes count them from 1; without the marker the position is 0.
  const std::size_t found = PageText.find(kTimeMarker);
  const std::size_t position = found == Text::npos ? 0 : found + 1;
  const std::size_t from = position + std::strlen(kTimeMarker) - 1;  // 0-based start of the slice
  TimeSlice = from < PageText.size() ? PageText.substr(from, kTimeSliceLength) : Text();
}

void ServerTimeReader::ShowServerTime(const Text& slice) {
  const std::vector<Text> parts = SplitText(slice, ' ');
  const std::vector<Text> fields = SplitText(item(parts, 0), '/');
  const Text& year = item(fields, 2);
  const Text& month = item(fields, 1);
  const Text& day = item(fields, 0);
  const Text& time = item(parts, 1);
  const Text serverTime = year + "-" + month + "-" + day + " " + time;
  c_.lbl3.setCaption("服务器时间: " + serverTime);
  ServerTimeText = serverTime;
}

}  // namespace cz::clock
