#include "net/request_writer.h"

namespace cz::net {
namespace {

void line(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ": ";
  out += value;
  out += "\r\n";
}

}  // namespace

std::string writeRequest(const ClientSettings& settings, Method method, const Url& url, std::string_view body,
                         std::string_view cookies) {
  const bool http10 = settings.version == HttpVersion::Http10;
  const bool post = method == Method::Post;
  std::string out;
  out += post ? "POST " : "GET ";
  out += url.target;
  out += http10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n";

  // Each version's default is left unsaid, so the time page's GET has no Connection line at all.
  if (http10 && settings.keepAlive) line(out, "Connection", "keep-alive");
  if (!http10 && !settings.keepAlive) line(out, "Connection", "close");
  if (post) {
    if (!settings.contentType.empty()) line(out, "Content-Type", settings.contentType);
    line(out, "Content-Length", std::to_string(body.size()));
  }
  line(out, "Host", url.hostHeader());
  if (!settings.accept.empty()) line(out, "Accept", settings.accept);
  // The client cannot unpack a compressed body, and a body is handed on byte for byte.
  line(out, "Accept-Encoding", "identity");
  if (!settings.userAgent.empty()) line(out, "User-Agent", settings.userAgent);
  if (!cookies.empty()) line(out, "Cookie", cookies);
  out += "\r\n";
  if (post) out += body;
  return out;
}

}  // namespace cz::net
