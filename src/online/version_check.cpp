#include "online/version_check.h"

#include "net/http.h"
#include "online/makers_server.h"

namespace cz::online {

namespace {

// What the endpoint answers while this is the newest version; compared byte for byte, whole.
constexpr const char kVersionTag[] = "bata1";

// A form line goes without the blanks and control characters at either end.
Text trimmed(const Text& line) {
  const auto kept = [](char c) { return static_cast<unsigned char>(c) > ' '; };
  std::size_t first = 0, last = line.size();
  while (first < last && !kept(line[first])) ++first;
  while (last > first && !kept(line[last - 1])) --last;
  return line.substr(first, last - first);
}

}  // namespace

void VersionCheck::N2Click() {
  const Text reply = PostForm(makerUrl(kVersionPath));
  if (reply == kVersionTag)
    app_.showMessage("已经是最新版本了！");
  else
    app_.showMessage("有最新版本请到官方下载最新版本！");
}

Text VersionCheck::PostForm(const Text& url) {
  // Nothing of the window's own client (its cookies, its open connection) takes part.
  net::HttpClient client(net::ClientSettings::versionCheck(), connector_);
  return client.post(url, trimmed(PostParameter));
}

}  // namespace cz::online
