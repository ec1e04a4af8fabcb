// Reads one HTTP/1.x answer from a stream: skips interim answers (1xx but 101), takes the header
// lines and the body as the answer frames it (chunks, Content-Length, or until the peer closes), and
// says whether the connection can carry another request. Judging the status is the client's affair.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "net/deadline.h"
#include "net/stream.h"

namespace cz::net {

struct Header {
  std::string name;   // as received
  std::string value;  // without the blanks around it
};

struct Response {
  int status = 0;
  std::string statusLine;  // as received, without its line end
  bool http10 = false;
  std::vector<Header> headers;
  std::string body;
  bool reusable = false;  // the connection may carry the next request

  // The first value of a header line, names compared without case; null when there is none.
  const std::string* find(std::string_view name) const;
  std::vector<std::string_view> all(std::string_view name) const;
};

struct ReadBounds {
  Deadline request;  // the end of the whole request
  Millis readTimeout;
  std::size_t maxHeaderBytes;
  std::size_t maxBodyBytes;
};

class ResponseReader {
public:
  // Each header line the answer keeps counts this many bytes beyond its own toward the header
  // bound, about what keeping it costs: 1 MiB of one-byte lines would otherwise take tens of MB.
  static constexpr std::size_t kHeaderLineCost = 128;

  ResponseReader(Stream& stream, const ReadBounds& bounds) : stream_(stream), bounds_(bounds) {}

  // Throws SocketError (from the stream; "Connection Closed Gracefully." when the peer closes before
  // the answer is complete) or BadResponseError.
  Response read();

  // Bytes taken from the stream so far: none means the peer sent nothing at all.
  std::size_t bytesReceived() const { return received_; }
  // Whether bytes arrived beyond the answer, which no request asked for.
  bool hasSurplus() const { return pos_ < buffer_.size(); }

private:
  bool fill();
  std::string readLine();
  void readHead(Response& r);
  void readChunkedBody(std::string& body);
  void readLengthBody(std::string& body, std::size_t length);
  void readBodyUntilClose(std::string& body);
  void append(std::string& body, std::size_t count);

  Stream& stream_;
  ReadBounds bounds_;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::size_t received_ = 0;
  std::size_t headerUsed_ = 0;
};

// The status line as a failure's message shows it: control bytes but HTAB turned to '?' (a reason
// phrase may hold tabs), and a line longer
// than 200 bytes cut short on a character boundary, with "..." after it. An ordinary status line
// ("HTTP/1.1 404 Not Found") stays as received.
std::string statusLineMessage(std::string_view statusLine);

// Whether a comma-separated header value holds `token`, without regard to case.
bool hasToken(std::string_view value, std::string_view token);
bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace cz::net
