// Shared by the HTTP client's tests on the host and under Wine: what a request came to, as one
// line a table row can expect, and the exact bytes of the program's two requests.
#pragma once

#include <string>
#include <utility>

#include "base/errors.h"
#include "net/http.h"

namespace cz::net::test {

// Bytes are kept as received (no conversion), so a row compares byte for byte.
template <class Request>
std::string outcome(Request&& request) {
  try {
    return "body: " + std::forward<Request>(request)();
  } catch (const HttpProtocolError& e) {
    return "HttpProtocolError " + std::to_string(e.status()) + ": " + e.message();
  } catch (const SocketError& e) {
    return "SocketError " + std::to_string(e.code()) + ": " + e.message();
  } catch (const BadResponseError& e) {
    return "BadResponseError: " + e.message();
  } catch (const Error& e) {
    return "Error: " + e.message();
  }
}

inline std::string body(const std::string& bytes) { return "body: " + bytes; }
inline std::string httpError(int status, const std::string& statusLine) {
  return "HttpProtocolError " + std::to_string(status) + ": " + statusLine;
}
inline std::string socketFailure(int code, const std::string& text) {
  return "SocketError " + std::to_string(code) + ": Socket Error # " + std::to_string(code) + "\r\n" + text;
}
inline std::string closedGracefully() { return "SocketError 0: Connection Closed Gracefully."; }
inline std::string badResponse(const std::string& message) { return "BadResponseError: " + message; }

// A success with `body`, announced by its Content-Length, and any extra header lines.
inline std::string okAnswer(const std::string& body, const std::string& extraHeaders = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// The time page's GET as the window's client sends it.
inline std::string timePageRequest(const std::string& target, const std::string& host, const std::string& cookie = "") {
  return "GET " + target + " HTTP/1.1\r\n" + "Host: " + host + "\r\n" + "Accept: text/html, */*\r\n" +
         "Accept-Encoding: identity\r\n" + "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" +
         (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n";
}

// The version check's POST with its empty form.
inline std::string versionCheckRequest(const std::string& target, const std::string& host) {
  return "POST " + target + " HTTP/1.0\r\n" + "Connection: keep-alive\r\n" +
         "Content-Type: application/x-www-form-urlencoded\r\n" + "Content-Length: 0\r\n" + "Host: " + host + "\r\n" +
         "Accept: text/html, */*\r\n" + "Accept-Encoding: identity\r\n" +
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" + "\r\n";
}

}  // namespace cz::net::test
