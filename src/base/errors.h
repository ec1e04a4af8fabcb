// The errors that reach the default error report. Each carries its message as a code page 936 text.
#pragma once

#include <exception>
#include <string>

#include "base/text.h"

namespace cz {

class Error : public std::exception {
public:
  explicit Error(Text message) : message_(std::move(message)) {}
  const Text& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

private:
  Text message_;
};

// A text that does not convert: "'%s' is not a valid integer value", "'%s' is not a valid date and time".
class ConvertError : public Error {
public:
  using Error::Error;
};

// "List index out of bounds (%d)".
class ListIndexError : public Error {
public:
  explicit ListIndexError(int index)
      : Error("List index out of bounds (" + std::to_string(index) + ")"), index_(index) {}
  int index() const noexcept { return index_; }

private:
  int index_;
};

// A failing HTTP answer; the message is the status line as received, made readable for a message box.
class HttpProtocolError : public Error {
public:
  HttpProtocolError(int status, Text statusLine) : Error(std::move(statusLine)), status_(status) {}
  int status() const noexcept { return status_; }

private:
  int status_;
};

// A failed connection: "Socket Error # %d\r\n%s" with the Windows Sockets number and text, or
// "Connection Closed Gracefully." (code 0) when the peer closed before an answer could be read.
class SocketError : public Error {
public:
  SocketError(int code, const Text& text)
      : Error("Socket Error # " + std::to_string(code) + "\r\n" + text), code_(code) {}
  static SocketError closedGracefully() { return SocketError(); }
  int code() const noexcept { return code_; }

private:
  SocketError() : Error("Connection Closed Gracefully."), code_(0) {}
  int code_;
};

// Ends a handler without a report.
class Abort : public std::exception {
public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace cz
