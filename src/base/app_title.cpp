#include "base/app_title.h"

namespace cz {

// Every scan here steps over two-byte characters whole: a trail byte can be 0x5C, the backslash,
// or an ASCII letter.
Text applicationTitleFromPath(const Text& modulePath) {
  std::size_t nameStart = 0;
  for (std::size_t pos = 0; pos < modulePath.size();) {
    const char c = modulePath[pos];
    if (isLeadByte(static_cast<unsigned char>(c))) {
      pos += 2;
      continue;
    }
    ++pos;
    if (c == '\\' || c == '/') nameStart = pos;
  }

  Text title;
  for (std::size_t pos = nameStart; pos < modulePath.size();) {
    const char c = modulePath[pos];
    if (isLeadByte(static_cast<unsigned char>(c))) {
      title.append(modulePath, pos, 2);
      pos += 2;
      continue;
    }
    if (c == '.') break;
    // The first character keeps its case: "ChenZhong" becomes "Chenzhong".
    title += !title.empty() && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    ++pos;
  }
  return title;
}

}  // namespace cz
