#include "net/response_reader.h"

#include <algorithm>
#include <cstdint>

#include "base/text.h"
#include "net/http.h"
#include "net/socket_errors.h"
#include "net/wire_number.h"

namespace cz::net {
namespace {

constexpr std::size_t kReadSize = 16 * 1024;
// Bytes already handed on are dropped from the buffer once they are this many.
constexpr std::size_t kCompactAt = 64 * 1024;
constexpr std::size_t kShownBytes = 64;
// A status line longer than this is cut short in its error's message.
constexpr std::size_t kStatusShownBytes = 200;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Hostile bytes quoted in a message box: cut short, and only printable ASCII.
std::string shown(std::string_view bytes) {
  std::string out = "'";
  for (char c : bytes.substr(0, kShownBytes)) {
    out += c >= ' ' && c < 0x7f ? c : '?';
  }
  if (bytes.size() > kShownBytes) out += "...";
  return out + "'";
}

[[noreturn]] void headerTooLong(std::size_t bound) {
  throw BadResponseError("HTTP response header longer than " + std::to_string(bound) + " bytes");
}

[[noreturn]] void bodyTooLong(std::size_t bound) {
  throw BadResponseError("HTTP response body longer than " + std::to_string(bound) + " bytes");
}

// Appends the elements of a comma-separated header value, without the blanks around them; empty
// elements are left out.
void appendElements(std::string_view value, std::vector<std::string_view>& elements) {
  for (;;) {
    const std::size_t comma = value.find(',');
    if (std::string_view element = trim(value.substr(0, comma)); !element.empty()) elements.push_back(element);
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

}  // namespace

std::string statusLineMessage(std::string_view statusLine) {
  std::string text(statusLine.substr(0, fittingPrefix(statusLine, kStatusShownBytes)));
  for (char& c : text) {
    // HTAB may stand in a reason phrase; the other control bytes may not.
    if (const auto b = static_cast<unsigned char>(c); (b < 0x20 && b != '\t') || b == 0x7f) c = '?';
  }
  if (text.size() < statusLine.size()) text += "...";
  return text;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool hasToken(std::string_view value, std::string_view token) {
  std::vector<std::string_view> elements;
  appendElements(value, elements);
  return std::any_of(elements.begin(), elements.end(), [&](std::string_view e) { return equalsNoCase(e, token); });
}

const std::string* Response::find(std::string_view name) const {
  for (const Header& h : headers) {
    if (equalsNoCase(h.name, name)) return &h.value;
  }
  return nullptr;
}

std::vector<std::string_view> Response::all(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const Header& h : headers) {
    if (equalsNoCase(h.name, name)) values.push_back(h.value);
  }
  return values;
}

bool ResponseReader::fill() {
  // Checked here as well as by the stream, so that a peer which always has a byte ready cannot keep
  // a request going past its bound.
  if (bounds_.request.passed()) throw timedOut();
  if (pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  } else if (pos_ >= kCompactAt) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t old = buffer_.size();
  buffer_.resize(old + kReadSize);
  std::size_t got = 0;
  try {
    got = stream_.read(buffer_.data() + old, kReadSize, bounds_.request.earlier(Deadline::in(bounds_.readTimeout)));
  } catch (...) {
    buffer_.resize(old);
    throw;
  }
  buffer_.resize(old + got);
  received_ += got;
  return got > 0;
}

std::string ResponseReader::readLine() {
  std::size_t scanned = 0;  // bytes after pos_ known to hold no line feed
  for (;;) {
    const std::size_t lf = buffer_.find('\n', pos_ + scanned);
    if (lf != std::string::npos) {
      headerUsed_ += lf + 1 - pos_;
      if (headerUsed_ > bounds_.maxHeaderBytes) break;
      std::string line = buffer_.substr(pos_, lf - pos_);
      pos_ = lf + 1;
      // Lines end in CR LF; a bare LF is taken as well, as every tolerant client does.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    scanned = buffer_.size() - pos_;
    if (headerUsed_ + scanned > bounds_.maxHeaderBytes) break;
    if (!fill()) throw SocketError::closedGracefully();
  }
  headerTooLong(bounds_.maxHeaderBytes);
}

void ResponseReader::readHead(Response& r) {
  for (;;) {
    std::string line = readLine();
    // Some servers leave a stray line end after a body; the budget bounds how many are skipped.
    while (line.empty()) line = readLine();

    // "HTTP/1.x NNN" and, after a blank, the reason, which may be missing or empty.
    const bool valid = line.size() >= 12 && line.compare(0, 7, "HTTP/1.") == 0 && isDigit(line[7]) && line[8] == ' ' &&
                       line[9] >= '1' && line[9] <= '9' && isDigit(line[10]) && isDigit(line[11]) &&
                       (line.size() == 12 || line[12] == ' ');
    if (!valid) throw BadResponseError("Invalid HTTP status line: " + shown(line));
    r.status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    r.http10 = line[7] == '0';
    r.statusLine = std::move(line);
    r.headers.clear();

    for (std::string h = readLine(); !h.empty(); h = readLine()) {
      if (isBlank(h[0])) {
        // A continuation of the previous line's value, joined by one blank; a value that was empty
        // takes the continuation as it is, without a blank in front.
        if (!r.headers.empty()) {
          std::string_view more = trim(h);
          std::string& value = r.headers.back().value;
          if (!more.empty()) value.append(value.empty() ? "" : " ").append(more);
        }
        continue;
      }
      const std::size_t colon = h.find(':');
      if (colon == std::string::npos) continue;  // not a header line; ignored like other clients do
      // A kept line costs more than its bytes, so a head of many tiny lines meets the bound early.
      headerUsed_ += kHeaderLineCost;
      if (headerUsed_ > bounds_.maxHeaderBytes) headerTooLong(bounds_.maxHeaderBytes);
      r.headers.push_back({std::string(trim(std::string_view(h).substr(0, colon))),
                           std::string(trim(std::string_view(h).substr(colon + 1)))});
    }
    // Interim answers (1xx) come before the final one and are passed over (RFC 9110, 15.2), all of
    // them within the header's bound; 101 would hand the connection to another protocol, so it is
    // the answer, and the client refuses it.
    if (r.status >= 200 || r.status == 101) return;
  }
}

void ResponseReader::append(std::string& body, std::size_t count) {
  if (count > bounds_.maxBodyBytes - body.size()) bodyTooLong(bounds_.maxBodyBytes);
  body.append(buffer_, pos_, count);
  pos_ += count;
}

void ResponseReader::readLengthBody(std::string& body, std::size_t length) {
  // Refused before reading, so a huge announced length costs no waiting.
  if (length > bounds_.maxBodyBytes - body.size()) bodyTooLong(bounds_.maxBodyBytes);
  while (length > 0) {
    if (pos_ == buffer_.size() && !fill()) throw SocketError::closedGracefully();
    const std::size_t take = std::min(length, buffer_.size() - pos_);
    append(body, take);
    length -= take;
  }
}

void ResponseReader::readChunkedBody(std::string& body) {
  for (;;) {
    const std::string line = readLine();
    std::string_view size = trim(std::string_view(line).substr(0, line.find(';')));
    // Read in 64 bits and against the bound, before it becomes a size.
    const WireNumber length = readWireNumber(size, 16, bounds_.maxBodyBytes);
    if (!length.valid) throw BadResponseError("Invalid HTTP chunk size: " + shown(line));
    if (length.over) bodyTooLong(bounds_.maxBodyBytes);
    if (length.value == 0) break;
    readLengthBody(body, *narrowedWithin<std::size_t>(length.value, bounds_.maxBodyBytes));
    if (!readLine().empty()) throw BadResponseError("Invalid HTTP chunk: no line end after its data");
  }
  // Trailer lines, which the client has no use for.
  while (!readLine().empty()) {
  }
}

void ResponseReader::readBodyUntilClose(std::string& body) {
  for (;;) {
    append(body, buffer_.size() - pos_);
    if (!fill()) return;
  }
}

Response ResponseReader::read() {
  Response r;
  readHead(r);

  bool untilClose = false;
  // Framing that a server and a proxy between could read apart: the end of this answer is too
  // uncertain to read another after it.
  bool doubtful = false;
  const bool noBody = r.status < 200 || r.status == 204 || r.status == 304;
  if (!noBody) {
    const bool transferCoded = r.find("Transfer-Encoding") != nullptr;
    const std::vector<std::string_view> lengths = r.all("Content-Length");
    if (transferCoded) {
      // Chunks frame the body only as its last coding; any other coding runs until the close.
      std::vector<std::string_view> codings;
      for (std::string_view value : r.all("Transfer-Encoding")) appendElements(value, codings);
      doubtful = !lengths.empty() || r.http10;
      if (!codings.empty() && equalsNoCase(codings.back(), "chunked")) {
        readChunkedBody(r.body);
      } else {
        untilClose = true;
        readBodyUntilClose(r.body);
      }
    } else if (!lengths.empty()) {
      // Read in 64 bits and checked against the bound before it becomes a size (wire_number.h).
      const AnnouncedLength<std::size_t> length = announcedLength<std::size_t>(lengths, bounds_.maxBodyBytes);
      using Kind = AnnouncedLength<std::size_t>::Kind;
      if (length.kind == Kind::Invalid) {
        throw BadResponseError("Invalid HTTP Content-Length: " + shown(lengths[length.invalid]));
      }
      if (length.kind == Kind::TooLong) bodyTooLong(bounds_.maxBodyBytes);
      readLengthBody(r.body, length.length);
    } else {
      untilClose = true;
      readBodyUntilClose(r.body);
    }
  }

  bool close = false;
  bool keepAlive = false;
  for (std::string_view c : r.all("Connection")) {
    close = close || hasToken(c, "close");
    keepAlive = keepAlive || hasToken(c, "keep-alive");
  }
  // A 101 (switching protocols) leaves the connection in an unknown state.
  r.reusable = !untilClose && !doubtful && !close && (!r.http10 || keepAlive) && r.status >= 200;
  return r;
}

}  // namespace cz::net
