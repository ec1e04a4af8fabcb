// The HTTP response reader over the in-memory stream. The first byte chooses between two kinds of
// run:
// - raw: the rest of the input is what the server sends, with the bounds and the server's end
//   taken from the first bytes;
// - built: the input describes an answer (interim answers 100, 102, 103 and others, status, header
//   lines, framing by length, chunks or close, chunk extensions and trailers, line ends, bytes after
//   the answer, bounds just met or just missed), which is written out and must be read back exactly
//   as described.
// Either way the same bytes are read twice, once whole and once cut into reads of varying sizes,
// and both readings must agree: where the network cuts an answer never changes what it says.
// Whatever the bytes, the reader throws only SocketError and BadResponseError and never hands out
// more body than its bound.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "fuzz_support.h"
#include "net/http.h"
#include "net/memory_stream.h"
#include "net/response_reader.h"

namespace cz::fuzz {
namespace {

using net::BadResponseError;
using net::Header;
using net::Response;

enum class End { Silent, Close, Reset };

struct Script {
  std::string bytes;
  End end = End::Close;
  std::size_t maxHeaderBytes = 1 << 20;
  std::size_t maxBodyBytes = 1 << 20;
  std::vector<std::size_t> readSizes;  // cycled through; empty: everything in one read
};

int endCode(End end) {
  switch (end) {
    case End::Silent:
      return 10060;  // the stream's deadline runs out
    case End::Close:
      return 0;  // "Connection Closed Gracefully."
    case End::Reset:
      return 10054;
  }
  return -1;
}

std::string describe(const Response& r) {
  std::string d = "status " + std::to_string(r.status) + " \"" + escaped(r.statusLine) + "\"" +
                  (r.http10 ? " 1.0" : " 1.1") + (r.reusable ? " reusable" : " closes") + "\n";
  for (const Header& h : r.headers) d += "  \"" + escaped(h.name) + "\": \"" + escaped(h.value) + "\"\n";
  return d + "  body (" + std::to_string(r.body.size()) + ") \"" + escaped(r.body.substr(0, 200)) + "\"";
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// What holds of every answer the reader hands out, whatever came over the wire.
void checkResponse(const Response& r, const Script& s, std::size_t received) {
  const std::string d = describe(r);
  CZ_FUZZ_CHECK(r.body.size() <= s.maxBodyBytes, d);
  CZ_FUZZ_CHECK(received <= s.bytes.size(), d);
  // Interim answers are passed over; only 101 ends the reading before a final answer.
  CZ_FUZZ_CHECK(r.status == 101 || (r.status >= 200 && r.status <= 999), d);
  CZ_FUZZ_CHECK(r.statusLine.size() >= 12 && r.statusLine.compare(0, 7, "HTTP/1.") == 0, d);
  CZ_FUZZ_CHECK(std::stoi(r.statusLine.substr(9, 3)) == r.status, d);
  CZ_FUZZ_CHECK(r.http10 == (r.statusLine[7] == '0'), d);
  CZ_FUZZ_CHECK(r.statusLine.find('\n') == std::string::npos, d);
  for (const Header& h : r.headers) {
    CZ_FUZZ_CHECK(h.name.find_first_of(":\n") == std::string::npos, d);
    CZ_FUZZ_CHECK(h.value.find('\n') == std::string::npos, d);
    CZ_FUZZ_CHECK(h.name.empty() || (!isBlank(h.name.front()) && !isBlank(h.name.back())), d);
    CZ_FUZZ_CHECK(h.value.empty() || (!isBlank(h.value.front()) && !isBlank(h.value.back())), d);
  }
  const bool noBody = r.status < 200 || r.status == 204 || r.status == 304;
  if (noBody) CZ_FUZZ_CHECK(r.body.empty(), d);
  // Chunks frame the body when "chunked" is the last transfer coding, the length when there are no
  // codings; anything else runs until the close.
  const bool coded = r.find("Transfer-Encoding") != nullptr;
  std::string_view lastCoding;
  for (std::string_view te : r.all("Transfer-Encoding")) {
    for (std::size_t start = 0, end = 0; start <= te.size(); start = end + 1) {
      end = std::min(te.find(',', start), te.size());
      std::string_view coding = te.substr(start, end - start);
      while (!coding.empty() && isBlank(coding.front())) coding.remove_prefix(1);
      while (!coding.empty() && isBlank(coding.back())) coding.remove_suffix(1);
      if (!coding.empty()) lastCoding = coding;
    }
  }
  const bool chunked = coded && net::equalsNoCase(lastCoding, "chunked");
  const std::string* length = r.find("Content-Length");
  // A body read until the close, or framed in a way two readers could take apart, leaves no
  // connection to reuse.
  if (r.reusable) CZ_FUZZ_CHECK(noBody || (chunked && !length && !r.http10) || (!coded && length), d);
  if (!noBody && !coded && length) CZ_FUZZ_CHECK(std::strtoull(length->c_str(), nullptr, 10) == r.body.size(), d);
}

// One reading of the script: the answer described, or the failure's type and message.
std::string read(const Script& s, bool cut) {
  net::MemoryConnector connector;
  net::MemoryPeer& peer = connector.expect();
  if (cut && !s.readSizes.empty()) {
    // Each piece is a step of its own, and no read crosses a step.
    std::size_t at = 0;
    for (std::size_t k = 0; at < s.bytes.size(); ++k) {
      const std::size_t n = s.readSizes[k % s.readSizes.size()];
      peer.send(s.bytes.substr(at, n));
      at += n;
    }
  } else {
    peer.send(s.bytes);
  }
  if (s.end == End::Close) peer.close();
  if (s.end == End::Reset) peer.fail(10054);

  const std::unique_ptr<net::Stream> stream = connector.connect("fuzz.example", 80, net::Deadline::in(60'000));
  // Nothing here waits; the hour only keeps the clock out of the result.
  const net::ReadBounds bounds{net::Deadline::in(3'600'000), 5000, s.maxHeaderBytes, s.maxBodyBytes};
  net::ResponseReader reader(*stream, bounds);
  try {
    const Response r = reader.read();
    checkResponse(r, s, reader.bytesReceived());
    return describe(r);
  } catch (const SocketError& e) {
    CZ_FUZZ_CHECK(e.code() == endCode(s.end), std::to_string(e.code()) + " " + e.message());
    return "SocketError " + std::to_string(e.code()) + ": " + e.message();
  } catch (const BadResponseError& e) {
    return "BadResponseError: " + e.message();
  } catch (const std::exception& e) {
    broken("only SocketError and BadResponseError leave the reader", e.what());
  }
}

std::vector<std::size_t> readSizes(Input& in) {
  std::vector<std::size_t> sizes;
  for (int k = 0; k < 4; ++k) sizes.push_back(1 + in.byte() % 32);
  return sizes;
}

Script rawScript(std::uint8_t mode, Input& in) {
  Script s;
  s.end = static_cast<End>(mode % 3);
  const std::uint8_t header = in.byte();
  const std::uint8_t body = in.byte();
  // Small bounds now and then, so that both are met and broken.
  if (header != 0) s.maxHeaderBytes = header * 8u;
  if (body != 0) s.maxBodyBytes = (body - 1u) * 4u;
  s.readSizes = readSizes(in);
  s.bytes = in.rest();
  return s;
}

// ---- built answers ----

struct Built {
  Script script;
  std::optional<Response> expected;  // none: `failure` is expected instead
  std::string failure;
};

// Header values from the input: printable ASCII or bytes of two-byte characters, never a line end,
// without blanks around them (the reader trims those).
std::string headerValue(Input& in) {
  std::string value;
  for (std::string bytes = in.take(in.byte() % 24); unsigned char c : bytes) {
    value += static_cast<char>(c >= 0x80 ? c : 0x20 + c % 95);
  }
  while (!value.empty() && value.back() == ' ') value.pop_back();
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  return value;
}

Built builtScript(std::uint8_t mode, Input& in) {
  Built b;
  Script& s = b.script;
  Response r;
  std::size_t headerBytes = 0;  // every line the reader takes as a line, line ends included, and charges
  const std::string eol = mode & 1 ? "\n" : "\r\n";
  auto line = [&](const std::string& text) {
    s.bytes += text + eol;
    headerBytes += text.size() + eol.size();
  };
  // A header line the reader keeps costs its bytes and a fixed charge.
  auto headerLine = [&](const std::string& text) {
    line(text);
    headerBytes += net::ResponseReader::kHeaderLineCost;
  };

  const std::uint8_t shape = in.byte();
  const int interim = shape % 3;
  r.http10 = shape & 4;
  const char* version = r.http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  // Interim answers of every kind but 101, which is a final answer of its own.
  static const char* const kInterim[] = {"HTTP/1.1 100 Continue", "HTTP/1.1 102 Processing",
                                         "HTTP/1.1 103 Early Hints", "HTTP/1.0 103", "HTTP/1.1 199 Odd"};
  for (int k = 0; k < interim; ++k) {
    line(kInterim[((shape >> 4) + k) % std::size(kInterim)]);
    if (shape & 8) headerLine(k % 2 ? "Link: </a.css>; rel=preload" : "X-Interim: " + std::to_string(k));
    line("");
  }

  r.status = 200 + in.u16() % 800;
  const std::uint8_t reason = in.byte() % 3;
  r.statusLine = version + std::to_string(r.status) + (reason == 0 ? " Fine" : reason == 1 ? " " : "");
  line(r.statusLine);

  static const char* const kNames[] = {"Set-Cookie", "X-Note", "Server", "Content-Type", "Connection", "Date"};
  for (int k = in.byte() % 4; k > 0; --k) {
    r.headers.push_back({kNames[in.byte() % std::size(kNames)], headerValue(in)});
  }

  enum Framing { Length, Chunked, Close } framing = static_cast<Framing>(in.byte() % 3);
  const bool noBody = r.status == 204 || r.status == 304;
  const std::uint8_t chunkStyle = in.byte();
  const std::vector<std::size_t> chunkSizes = {1u + in.byte(), 1u + in.byte(), 1u + in.byte()};
  const std::uint8_t ending = in.byte();
  const std::uint8_t boundsVariant = in.byte();
  s.readSizes = readSizes(in);
  const std::string body = noBody ? std::string() : in.rest();

  if (framing == Length) r.headers.push_back({"Content-Length", std::to_string(body.size())});
  if (framing == Chunked) r.headers.push_back({"Transfer-Encoding", chunkStyle & 1 ? "Chunked" : "chunked"});
  for (std::size_t k = 0; k < r.headers.size(); ++k) {
    // Every other line with blanks around its value.
    headerLine(r.headers[k].name + (k % 2 ? ":  " : ": ") + r.headers[k].value + (k % 2 ? " " : ""));
  }
  line("");

  if (!noBody && framing == Chunked) {
    std::size_t at = 0;
    for (std::size_t k = 0; at < body.size(); ++k) {
      const std::size_t n = std::min(chunkSizes[k % chunkSizes.size()], body.size() - at);
      char size[32];
      std::snprintf(size, sizeof size, chunkStyle & 2 ? "%zX" : "%zx", n);
      line(std::string(chunkStyle & 4 ? "00" : "") + size + (chunkStyle & 8 ? ";ext=" + std::to_string(k) : "") +
           (chunkStyle & 16 ? " " : ""));
      s.bytes += body.substr(at, n);
      line("");
      at += n;
    }
    line("0");
    if (chunkStyle & 32) line("X-Trailer: end");
    line("");
  } else {
    s.bytes += body;
  }
  r.body = body;

  // A body that runs to the close ends with the close; any other answer is complete without it.
  s.end = framing == Close && !noBody ? End::Close : static_cast<End>(ending % 3);
  if (framing != Close && (ending & 4)) s.bytes += "HTTP/1.1 200 OK" + eol + eol;  // not asked for

  switch (boundsVariant % 5) {
    case 1:
      s.maxBodyBytes = body.size();
      break;
    case 2:
      if (!noBody && !body.empty()) {
        s.maxBodyBytes = body.size() - 1;
        b.failure = "BadResponseError: HTTP response body longer than " + std::to_string(s.maxBodyBytes) + " bytes";
      }
      break;
    case 3:
      s.maxHeaderBytes = headerBytes;
      break;
    case 4:
      s.maxHeaderBytes = headerBytes - 1;
      b.failure = "BadResponseError: HTTP response header longer than " + std::to_string(s.maxHeaderBytes) + " bytes";
      break;
  }
  if (b.failure.empty()) b.expected = r;
  return b;
}

}  // namespace
}  // namespace cz::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cz::fuzz;
  Input in(data, size);
  const std::uint8_t mode = in.byte();
  if (mode & 0x80) {
    const Built b = builtScript(mode, in);
    const std::string whole = read(b.script, false);
    // The expected answer through the reader's own description, its reuse taken from the reading.
    std::string want = b.failure;
    if (b.expected) {
      cz::net::Response r = *b.expected;
      r.reusable = whole.find(" reusable\n") != std::string::npos;
      want = describe(r);
    }
    CZ_FUZZ_CHECK(whole == want, "sent \"" + escaped(b.script.bytes) + "\"\nread " + whole + "\nwant " + want);
    const std::string cut = read(b.script, true);
    CZ_FUZZ_CHECK(cut == whole, "sent \"" + escaped(b.script.bytes) + "\"\nwhole " + whole + "\ncut " + cut);
  } else {
    const Script s = rawScript(mode, in);
    const std::string whole = read(s, false);
    const std::string cut = read(s, true);
    CZ_FUZZ_CHECK(cut == whole, "sent \"" + escaped(s.bytes) + "\"\nwhole " + whole + "\ncut " + cut);
  }
  return 0;
}
