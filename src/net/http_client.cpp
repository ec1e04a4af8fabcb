#include "net/http.h"

#include <ctime>
#include <utility>

#include "net/request_writer.h"
#include "net/response_reader.h"
#include "net/socket_errors.h"
#include "net/url.h"

namespace cz::net {
namespace {

constexpr const char* kAccept = "text/html, */*";
constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

// Errors by which a kept connection shows that the server has dropped it meanwhile.
bool showsDroppedConnection(const SocketError& e) {
  return e.code() == 0 || e.code() == wsa::kConnectionReset || e.code() == wsa::kConnectionAborted;
}

// Cookie expiry is given in calendar dates, so it goes by the wall clock.
std::int64_t wallSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

ClientSettings ClientSettings::timePage() {
  ClientSettings s;
  s.version = HttpVersion::Http11;
  s.accept = kAccept;
  s.userAgent = kUserAgent;
  s.allowCookies = true;
  s.keepAlive = true;
  return s;
}

// The same client defaults; its POST goes out as HTTP/1.0 with a form content type.
ClientSettings ClientSettings::versionCheck() {
  ClientSettings s = timePage();
  s.version = HttpVersion::Http10;
  s.contentType = "application/x-www-form-urlencoded";
  return s;
}

HttpClient::HttpClient(ClientSettings settings, Connector& connector)
    : settings_(std::move(settings)), connector_(connector) {}

HttpClient::~HttpClient() = default;

void HttpClient::disconnect() { stream_.reset(); }

std::string HttpClient::get(std::string_view url) { return perform(Method::Get, url, {}); }

std::string HttpClient::post(std::string_view url, std::string_view body) { return perform(Method::Post, url, body); }

std::string HttpClient::perform(Method method, std::string_view address, std::string_view body) {
  const Url url = parseUrl(address);
  const Deadline whole = Deadline::in(settings_.requestTimeout);
  const std::string path = url.path();
  if (stream_ && (streamHost_ != url.host || streamPort_ != url.port)) disconnect();
  // A kept connection that has something to read before anything was asked holds an unasked answer,
  // a late body or the server's close: none of it may pass for this request's answer.
  if (stream_ && stream_->readableNow()) disconnect();

  Response response;
  for (int attempt = 0;; ++attempt) {
    const bool reused = stream_ != nullptr;
    if (!reused) {
      stream_ = connector_.connect(url.host, url.port, whole.earlier(Deadline::in(settings_.connectTimeout)));
      streamHost_ = url.host;
      streamPort_ = url.port;
    }
    const std::string cookies = settings_.allowCookies ? cookies_.cookieLine(url.host, path, wallSeconds()) : "";
    const std::string request = writeRequest(settings_, method, url, body, cookies);
    ResponseReader reader(*stream_, {whole, settings_.readTimeout, settings_.maxHeaderBytes, settings_.maxBodyBytes});
    try {
      stream_->write(request, whole.earlier(Deadline::in(settings_.readTimeout)));
      response = reader.read();
    } catch (const SocketError& e) {
      disconnect();
      // A server may drop a kept connection at any moment before the request reaches it; that is
      // no failure of the request, which goes once more over a fresh connection.
      if (reused && attempt == 0 && reader.bytesReceived() == 0 && showsDroppedConnection(e)) continue;
      throw;
    } catch (...) {
      disconnect();
      throw;
    }
    // Unasked-for bytes after the answer would be read as the next answer.
    if (!response.reusable || !settings_.keepAlive || reader.hasSurplus()) disconnect();
    break;
  }

  if (settings_.allowCookies) {
    const std::int64_t now = wallSeconds();
    for (const Header& h : response.headers) {
      if (equalsNoCase(h.name, "Set-Cookie")) cookies_.store(CookieHeader::SetCookie, h.value, url.host, path, now);
      if (equalsNoCase(h.name, "Set-Cookie2")) cookies_.store(CookieHeader::SetCookie2, h.value, url.host, path, now);
    }
  }
  // Redirects are not followed, so an answer that points elsewhere fails even with a success status.
  const bool success = response.status >= 200 && response.status < 300 && response.find("Location") == nullptr;
  if (!success) throw HttpProtocolError(response.status, statusLineMessage(response.statusLine));
  return std::move(response.body);
}

}  // namespace cz::net
