// The program's HTTP/1.x client. One class serves both callers through two settings: the window's
// long-lived client for the time page (GET, keeps its cookies and its open connection between
// requests) and the version check's client (one POST, then destroyed).
//
// Failures, all thrown out of get() and post():
// - SocketError: the connection failed ("Socket Error # %d\r\n%s" with the Windows Sockets number
//   and text, socket_errors.h), a bound ran out (10060 "Connection timed out."), or the peer closed
//   before the answer was complete ("Connection Closed Gracefully.").
// - HttpProtocolError: a complete answer that is not a success (status other than 2xx, or any
//   answer carrying a Location line, since redirects are not followed); the message is the status
//   line as received, made readable (statusLineMessage in response_reader.h: control bytes but HTAB as '?',
//   a line over 200 bytes cut short).
// - BadResponseError: an answer that is not HTTP/1.x (status line, Content-Length, chunk framing)
//   or breaks a size bound.
// - cz::Error: an address that is not "http://host[:port]/path".
// After a failure the connection is dropped; the next request opens a new one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "net/cookie_jar.h"
#include "net/deadline.h"
#include "net/stream.h"

namespace cz::net {

enum class HttpVersion { Http10, Http11 };
enum class Method { Get, Post };

struct ClientSettings {
  HttpVersion version = HttpVersion::Http11;
  std::string accept;
  std::string userAgent;
  bool allowCookies = true;
  // Whether to keep the connection for the next request. Over HTTP/1.0 it is asked for with a
  // "Connection: keep-alive" line; over HTTP/1.1 it is the default, and only its absence is said
  // ("Connection: close").
  bool keepAlive = true;
  std::string contentType;  // the Content-Type line of a POST; none when empty

  // Bounds, so that a silent or trickling server fails a request rather than freezing the window,
  // well within the clock correction's ten-second cycle.
  Millis connectTimeout = 5000;
  Millis readTimeout = 5000;             // each wait for bytes to arrive or to leave
  Millis requestTimeout = 8000;          // the whole request, connecting and a retry included
  std::size_t maxHeaderBytes = 1 << 20;  // all header lines of an answer, chunk framing and trailers
  std::size_t maxBodyBytes = 1 << 20;

  // The main window's client, which reads the time page: HTTP/1.1 GET, cookies kept.
  static ClientSettings timePage();
  // The version check's client: its POST goes as HTTP/1.0 with "Connection: keep-alive" and a
  // form content type.
  static ClientSettings versionCheck();
};

// An answer that does not follow HTTP/1.x or is larger than the bounds allow.
class BadResponseError : public Error {
public:
  using Error::Error;
};

class HttpClient {
public:
  // The connector must outlive the client.
  explicit HttpClient(ClientSettings settings, Connector& connector = systemConnector());
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The body of a successful answer, byte for byte, with no character-set conversion.
  std::string get(std::string_view url);
  std::string post(std::string_view url, std::string_view body);

  const ClientSettings& settings() const { return settings_; }
  const CookieJar& cookies() const { return cookies_; }
  // Whether a connection is held open for the next request.
  bool connected() const { return stream_ != nullptr; }
  void disconnect();

private:
  std::string perform(Method method, std::string_view url, std::string_view body);

  ClientSettings settings_;
  Connector& connector_;
  CookieJar cookies_;
  std::unique_ptr<Stream> stream_;
  std::string streamHost_;  // where stream_ leads
  std::uint16_t streamPort_ = 0;
};

}  // namespace cz::net
