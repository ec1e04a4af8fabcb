// How the client takes an answer: framing, statuses, failures and bounds, over the in-memory stream.
// Every row runs with the answer arriving whole, one byte per read, and seven bytes per read, since
// a server's bytes may be cut anywhere on the way.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"
#include "net/memory_stream.h"
#include "net/response_reader.h"
#include "net/wire_number.h"
#include "net_test_support.h"

namespace cz::net {
namespace {

using test::badResponse;
using test::body;
using test::closedGracefully;
using test::httpError;
using test::socketFailure;

// Every row asks for this one page; the answer comes from the scripted peer, so the address only
// has to parse.
constexpr const char* kPage = "http://time.example.com/cgi-bin/hko/ntimec.pl";

// What the peer does once its bytes are read: a silent peer makes a client that reads on time out.
enum class End { Silent, Close, Reset };

// One row of an answer table: the raw bytes the peer sends, what it does after them, the string
// test::outcome should yield, and whether the client still holds its connection afterwards.
struct AnswerCase {
  const char* name;
  std::string reply;
  End end;
  std::string expected;
  bool kept;  // the connection is held for the next request
};

// Runs each row three times, with reads capped at 1 MiB (the answer arrives whole), one byte and
// seven bytes, each on a fresh connector and client so no connection or buffered byte carries
// over. The trace names row and read size, so a failure shows which cut broke it.
void check(const std::vector<AnswerCase>& cases, const ClientSettings& settings) {
  for (const AnswerCase& c : cases) {
    for (std::size_t readSize : {std::size_t{1} << 20, std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(readSize));
      MemoryConnector connector;
      // readsOf caps how many bytes one read returns; the close or the reset (10054) is set on the
      // peer before the client reads, so it comes after the reply.
      MemoryPeer& peer = connector.expect().send(c.reply).readsOf(readSize);
      if (c.end == End::Close) peer.close();
      if (c.end == End::Reset) peer.fail(10054);
      HttpClient client(settings, connector);
      EXPECT_EQ(test::outcome([&] { return client.get(kPage); }), c.expected);
      EXPECT_EQ(client.connected(), c.kept);
      // One connect per run: no answer, however it ends, makes a single get reconnect or retry.
      EXPECT_EQ(connector.connects(), 1);
    }
  }
}

// Each way a body's end is found: by Content-Length, by chunks or by the close, with 204 and
// interim answers having none of their own. Rows read to the close pair with End::Close and an
// unkept connection, since nothing else marks their end.
TEST(NetResponse, BodyFraming) {
  // In the capitals row the size line 'A ' reads as hexadecimal 10 with its trailing blank passed
  // over, matching the ten digits that follow; two equal Content-Lengths are accepted as one.
  check(
      {
          {"Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", End::Silent, body("hello"), true},
          {"Content-Length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", End::Silent, body(""), true},
          {"same Content-Length twice", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok",
           End::Silent, body("ok"), true},
          {"chunked, with an extension and a trailer",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n7;name=value\r\n, world\r\n0\r\n"
           "X-Trailer: t\r\n\r\n",
           End::Silent, body("hello, world"), true},
          {"chunked, size in capitals with blanks",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA \r\n"
           "0123456789\r\n0\r\n\r\n",
           End::Silent, body("0123456789"), true},
          {"until the close, HTTP/1.1", "HTTP/1.1 200 OK\r\n\r\nto the end", End::Close, body("to the end"), false},
          {"until the close, HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nold server", End::Close,
           body("old server"), false},
          {"until the close, nothing", "HTTP/1.0 200 OK\r\n\r\n", End::Close, body(""), false},
          {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", End::Silent, body(""), true},
          {"204 ignores a Content-Length", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", End::Silent,
           body(""), true},
          {"interim 100 skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
           End::Silent, body("ok"), true},
          {"two interim 100s with header lines",
           "HTTP/1.1 100 Continue\r\nX: 1\r\n\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"
           "Content-Length: 2\r\n\r\nok",
           End::Silent, body("ok"), true},
          {"201 is a success", "HTTP/1.1 201 Created\r\nContent-Length: 3\r\n\r\nnew", End::Silent, body("new"), true},
          {"status line without a reason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", End::Silent, body("ok"),
           true},
          {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", End::Silent, body("ok"), true},
          {"names in any case, blanks around values", "HTTP/1.1 200 OK\r\ncOnTeNt-LeNgTh:   3  \r\n\r\nabc",
           End::Silent, body("abc"), true},
          {"a folded header line and a line without colon",
           "HTTP/1.1 200 OK\r\nX-Long: a\r\n  b\r\nnot a header\r\nContent-Length: 2\r\n\r\nok", End::Silent,
           body("ok"), true},
          // The folded value is "2", with no blank before it, or the length would not read.
          {"a value that starts on its folded line", "HTTP/1.1 200 OK\r\nContent-Length:\r\n 2\r\n\r\nok",
           End::Silent, body("ok"), true},
          {"a stray line end before the status line", "\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", End::Silent,
           body("ok"), true},
      },
      ClientSettings::timePage());
}

// Chunks frame a body only as its last transfer coding, matched as a whole word; any other coding
// leaves the body to the close. An answer whose framing two readers could take apart (codings and a
// length, codings from an HTTP/1.0 server) is read, but its connection is not used again.
TEST(NetResponse, TransferCodings) {
  // A whole chunked body of 5 bytes; where chunks do not frame the answer, these same 15 bytes
  // come back as the body itself, read until the close.
  const std::string chunks = "5\r\nhello\r\n0\r\n\r\n";
  // Chunks frame the body and the connection is kept only when nothing disputes the framing: a
  // Content-Length beside the codings, or an HTTP/1.0 status line, still gets the body read but
  // the connection dropped. The 404 row reads its chunked body through, so the connection stays
  // usable.
  check(
      {
          {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, End::Silent, body("hello"),
           true},
          {"chunked last of two", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunks,
           End::Silent, body("hello"), true},
          {"chunked last, on a line of its own",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, End::Silent,
           body("hello"), true},
          {"CHUNKED with blanks and empty elements",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: ,gzip ,  CHUNKED , ,\r\n\r\n" + chunks, End::Silent, body("hello"),
           true},
          {"chunked not last", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n" + chunks, End::Close,
           body(chunks), false},
          {"chunked not last, on an earlier line",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n" + chunks, End::Close,
           body(chunks), false},
          {"a coding that only contains the word",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: x-chunked-y\r\n\r\n" + chunks, End::Close, body(chunks), false},
          {"chunked with a parameter is another coding",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked;q=1\r\n\r\n" + chunks, End::Close, body(chunks), false},
          {"another coding wins over Content-Length",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabcdef", End::Close,
           body("abcdef"), false},
          {"an empty Transfer-Encoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\nContent-Length: 3\r\n\r\nabcdef",
           End::Close, body("abcdef"), false},
          {"chunked wins over Content-Length, and the connection goes",
           "HTTP/1.1 200 OK\r\nContent-Length: 3\r\ntransfer-encoding: Chunked\r\n\r\n5\r\nfive!\r\n0\r\n\r\n",
           End::Silent, body("five!"), false},
          {"chunked from HTTP/1.0, kept alive or not",
           "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, End::Silent,
           body("hello"), false},
          {"a failing status read by its chunks",
           "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunks, End::Silent,
           httpError(404, "HTTP/1.1 404 Not Found"), true},
          {"204 with codings has no body", "HTTP/1.1 204 No Content\r\nTransfer-Encoding: gzip\r\n\r\n", End::Silent,
           body(""), true},
      },
      ClientSettings::timePage());
}

// Every interim answer (1xx) before the final one is read and passed over, its header lines
// counting toward the header's bound, except 101, which would switch the connection to another
// protocol and fails the request.
TEST(NetResponse, InterimAnswersAreSkipped) {
  // The final answer each interim row ends with; getting its 2-byte body shows the interim answers
  // before it were passed over.
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  const std::string hints = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload; as=style\r\n\r\n";
  // A 103 with no final answer leaves the client waiting: a silent peer gives the timeout (10060),
  // a closing one a graceful-close failure, and neither connection is kept. The 101 rows fail with
  // the 101 line even when a 200 follows it.
  check(
      {
          {"100 Continue", "HTTP/1.1 100 Continue\r\n\r\n" + ok, End::Silent, body("ok"), true},
          {"102 Processing", "HTTP/1.1 102 Processing\r\n\r\n" + ok, End::Silent, body("ok"), true},
          {"103 Early Hints with a Link line", hints + ok, End::Silent, body("ok"), true},
          {"103 then 100", hints + "HTTP/1.1 100 Continue\r\n\r\n" + ok, End::Silent, body("ok"), true},
          {"102 then 103", "HTTP/1.1 102 Processing\r\n\r\n" + hints + ok, End::Silent, body("ok"), true},
          {"199, unknown but interim", "HTTP/1.1 199 Odd\r\nX: 1\r\n\r\n" + ok, End::Silent, body("ok"), true},
          {"103 from an HTTP/1.0 server", "HTTP/1.0 103 Early Hints\r\n\r\nHTTP/1.0 200 OK\r\n\r\nold", End::Close,
           body("old"), false},
          // The interim answer's lines are not the final answer's: its Connection line does not count.
          {"103 saying close, then a kept answer", "HTTP/1.1 103 Early Hints\r\nConnection: close\r\n\r\n" + ok,
           End::Silent, body("ok"), true},
          {"103 and no final answer", hints, End::Silent, socketFailure(10060, "Connection timed out."), false},
          {"103 and the close", hints, End::Close, closedGracefully(), false},
          {"101 is refused", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n" + ok, End::Silent,
           httpError(101, "HTTP/1.1 101 Switching Protocols"), false},
          {"101 after a 103 is refused", hints + "HTTP/1.1 101 Switching Protocols\r\n\r\n", End::Silent,
           httpError(101, "HTTP/1.1 101 Switching Protocols"), false},
      },
      ClientSettings::timePage());
  // Interim answers share the header's bound with the final one.
  ClientSettings small = ClientSettings::timePage();
  small.maxHeaderBytes = 512;
  std::string manyHints;
  // Each bare 103 is 28 bytes, so twenty of them come to 560, past the 512-byte bound on bytes
  // alone before the final answer is reached.
  for (int i = 0; i < 20; ++i) manyHints += "HTTP/1.1 103 Early Hints\r\n\r\n";
  check({{"endless 103s", manyHints + ok, End::Silent, badResponse("HTTP response header longer than 512 bytes"),
          false}},
        small);
}

// Keeping follows the version's default unless a Connection line says otherwise: HTTP/1.1 keeps
// unless close appears among its tokens in any case, and HTTP/1.0 drops unless Keep-Alive is
// named.
TEST(NetResponse, WhetherTheConnectionIsKept) {
  check(
      {
          {"HTTP/1.1 keeps by default", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", End::Silent, body("x"), true},
          {"Connection: close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx", End::Silent,
           body("x"), false},
          {"Connection: Close among other tokens",
           "HTTP/1.1 200 OK\r\nConnection: TE, Close\r\nContent-Length: 1\r\n\r\nx", End::Silent, body("x"), false},
          {"HTTP/1.0 closes by default", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", End::Silent, body("x"),
           false},
          {"HTTP/1.0 with keep-alive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\nx",
           End::Silent, body("x"), true},
      },
      ClientSettings::timePage());
  // A client that does not wish to keep it closes it in any case.
  ClientSettings closing = ClientSettings::timePage();
  // keepAlive off on the client drops a connection the answer would otherwise keep.
  closing.keepAlive = false;
  check({{"kept-alive answer", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", End::Silent, body("x"), false}},
        closing);
}

// A final status outside 2xx fails with its status line as received, and its body is still read
// where framed, so keeping the connection follows the usual rules. A Location header makes even
// 200 and 204 fail, since no redirect is followed; 600 counts as a final status, not as malformed.
TEST(NetResponse, StatusesOtherThanSuccessFailWithTheStatusLine) {
  // 13 bytes before it, so that 200 bytes would end inside a character.
  std::string longReason;
  for (int i = 0; i < 100; ++i) longReason += "错";
  // The long-reason rows show the shown line cut to at most 200 bytes and marked with '...': 300
  // 'r's keep 13 + 187 = 200 bytes, exactly 200 bytes is shown whole without a mark, and the
  // multi-byte reason stops at 13 + 186 = 199. The explicit lengths 28 and 19 keep the NUL and the
  // other control bytes in the string, and the literal is split after \x01 so the b after it is
  // not read as one more hex digit.
  check(
      {
          {"404 with a body", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!", End::Silent,
           httpError(404, "HTTP/1.1 404 Not Found"), true},
          {"404 worded by the server", "HTTP/1.0 404 页面不存在\r\n\r\n<html>", End::Close,
           httpError(404, "HTTP/1.0 404 页面不存在"), false},
          {"reason with odd blanks kept as received", "HTTP/1.1 404  Not  Found \r\nContent-Length: 0\r\n\r\n",
           End::Silent, httpError(404, "HTTP/1.1 404  Not  Found "), true},
          {"500 until the close", "HTTP/1.0 500 Internal Server Error\r\n\r\noops", End::Close,
           httpError(500, "HTTP/1.0 500 Internal Server Error"), false},
          {"302 is not followed", "HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\nContent-Length: 0\r\n\r\n",
           End::Silent, httpError(302, "HTTP/1.1 302 Found"), true},
          {"301 with a body", "HTTP/1.1 301 Moved Permanently\r\nLocation: /x\r\nContent-Length: 4\r\n\r\nmove",
           End::Silent, httpError(301, "HTTP/1.1 301 Moved Permanently"), true},
          {"304 has no body and fails", "HTTP/1.1 304 Not Modified\r\nContent-Length: 99\r\n\r\n", End::Silent,
           httpError(304, "HTTP/1.1 304 Not Modified"), true},
          {"Location on a 200", "HTTP/1.1 200 OK\r\nLocation: /elsewhere\r\nContent-Length: 2\r\n\r\nok", End::Silent,
           httpError(200, "HTTP/1.1 200 OK"), true},
          {"location in lower case on a 204", "HTTP/1.1 204 No Content\r\nlocation: /x\r\n\r\n", End::Silent,
           httpError(204, "HTTP/1.1 204 No Content"), true},
          {"101 switches protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n", End::Silent,
           httpError(101, "HTTP/1.1 101 Switching Protocols"), false},
          {"600", "HTTP/1.1 600 Beyond\r\nContent-Length: 0\r\n\r\n", End::Silent,
           httpError(600, "HTTP/1.1 600 Beyond"), true},
          // What the message box shows is readable: control bytes become '?', and a long reason is cut
          // on a character boundary.
          {"control bytes in the reason", std::string("HTTP/1.1 404 Not\0Found\x1b[31m\x7f", 28) + "\r\n\r\n", End::Close,
           httpError(404, "HTTP/1.1 404 Not?Found?[31m?"), false},
          // HTAB may stand in a reason phrase (RFC 9112), and a tab shows as a blank does.
          {"tabs in the reason kept", "HTTP/1.1 503 Service\tUnavailable\t\r\n\r\n", End::Close,
           httpError(503, "HTTP/1.1 503 Service\tUnavailable\t"), false},
          {"a tab among control bytes", std::string("HTTP/1.1 404 a\t\x0b\x0c\x01" "b", 19) + "\r\n\r\n", End::Close,
           httpError(404, "HTTP/1.1 404 a\t???b"), false},
          {"a reason of 300 bytes", "HTTP/1.1 500 " + std::string(300, 'r') + "\r\n\r\n", End::Close,
           httpError(500, "HTTP/1.1 500 " + std::string(187, 'r') + "..."), false},
          {"a reason of two-byte characters", "HTTP/1.1 500 " + longReason + "\r\n\r\n", End::Close,
           httpError(500, "HTTP/1.1 500 " + longReason.substr(0, 186) + "..."), false},
          {"a status line of exactly 200 bytes", "HTTP/1.1 500 " + std::string(187, 'r') + "\r\n\r\n", End::Close,
           httpError(500, "HTTP/1.1 500 " + std::string(187, 'r')), false},
      },
      ClientSettings::timePage());
}

// Bodies come back as the exact bytes received, whatever the Content-Type or charset says, with no
// conversion and no handling of line ends.
TEST(NetResponse, BodiesAreKeptByteForByte) {
  std::string everyByte;
  // All 256 byte values, NUL and those above 127 included, in one body.
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  // The time marker in UTF-8 rather than code page 936: stored as it came, not converted.
  const std::string utf8Page = "<p>\xe6\x97\xb6\xe9\x97\xb4: 23/10/2009 16:26:40 </p>\r\n";
  const std::string gbkPage = "<p>时间: 23/10/2009 16:26:40 </p>";
  // The chunked row's data is itself CR LF CR LF, the bytes that end a header, so it has to be
  // taken by its 4-byte size and not by looking for line ends.
  check(
      {
          {"every byte value", test::okAnswer(everyByte, "Content-Type: application/octet-stream\r\n"), End::Silent,
           body(everyByte), true},
          {"UTF-8 page", test::okAnswer(utf8Page, "Content-Type: text/html; charset=utf-8\r\n"), End::Silent,
           body(utf8Page), true},
          {"code page 936 page", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gb2312\r\n\r\n" + gbkPage,
           End::Close, body(gbkPage), false},
          {"CR LF inside a chunked body",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n\r\n\r\n\r\n0\r\n\r\n", End::Silent,
           body("\r\n\r\n"), true},
      },
      ClientSettings::timePage());
}

// Every answer that breaks off or is malformed fails and is not kept: a close gives a
// graceful-close failure wherever it falls, a reset 10054, silence the timeout 10060, and bad
// framing a message quoting the text at fault.
TEST(NetResponse, BrokenAnswersFail) {
  // A garbled status line is quoted with control bytes as '?' and cut to 64 characters plus '...'.
  // A chunk size past 64 bits fails as too long, while a Content-Length past 64 bits fails as
  // invalid; of two Content-Lengths that differ, the second is quoted.
  check(
      {
          {"closed before a byte", "", End::Close, closedGracefully(), false},
          {"closed in the status line", "HTTP/1.1 20", End::Close, closedGracefully(), false},
          {"closed among the header lines", "HTTP/1.1 200 OK\r\nContent-Le", End::Close, closedGracefully(), false},
          {"closed before the empty line", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", End::Close, closedGracefully(),
           false},
          {"closed in a body by length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", End::Close,
           closedGracefully(), false},
          {"closed in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nshort", End::Close,
           closedGracefully(), false},
          {"closed before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n",
           End::Close, closedGracefully(), false},
          {"reset in a body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", End::Reset,
           socketFailure(10054, "Connection reset by peer."), false},
          {"reset before a byte", "", End::Reset, socketFailure(10054, "Connection reset by peer."), false},
          {"silent in a body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", End::Silent,
           socketFailure(10060, "Connection timed out."), false},
          {"garbage", "garbage\r\n\r\n", End::Silent, badResponse("Invalid HTTP status line: 'garbage'"), false},
          {"HTTP/2", "HTTP/2 200\r\n\r\n", End::Silent, badResponse("Invalid HTTP status line: 'HTTP/2 200'"), false},
          {"HTTP/1.1 with a word for the status", "HTTP/1.1 abc OK\r\n\r\n", End::Silent,
           badResponse("Invalid HTTP status line: 'HTTP/1.1 abc OK'"), false},
          {"four-digit status", "HTTP/1.1 2000 OK\r\n\r\n", End::Silent,
           badResponse("Invalid HTTP status line: 'HTTP/1.1 2000 OK'"), false},
          {"status 099", "HTTP/1.1 099 Low\r\n\r\n", End::Silent,
           badResponse("Invalid HTTP status line: 'HTTP/1.1 099 Low'"), false},
          {"control bytes shown as '?'", std::string("\x01\x02HTTP\x7f\r\n", 9), End::Silent,
           badResponse("Invalid HTTP status line: '??HTTP?'"), false},
          {"a long garbage line cut short", std::string(100, 'g') + "\r\n", End::Silent,
           badResponse("Invalid HTTP status line: '" + std::string(64, 'g') + "...'"), false},
          {"chunk size not hexadecimal", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", End::Silent,
           badResponse("Invalid HTTP chunk size: 'zz'"), false},
          {"negative chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\n", End::Silent,
           badResponse("Invalid HTTP chunk size: '-1'"), false},
          {"empty chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n", End::Silent,
           badResponse("Invalid HTTP chunk size: ''"), false},
          {"chunk size beyond 64 bits",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFFFFFF\r\n", End::Silent,
           badResponse("HTTP response body longer than 1048576 bytes"), false},
          {"chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n0\r\n\r\n",
           End::Silent, badResponse("Invalid HTTP chunk: no line end after its data"), false},
          {"Content-Length not a number", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", End::Silent,
           badResponse("Invalid HTTP Content-Length: 'abc'"), false},
          {"negative Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", End::Silent,
           badResponse("Invalid HTTP Content-Length: '-1'"), false},
          {"empty Content-Length", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", End::Silent,
           badResponse("Invalid HTTP Content-Length: ''"), false},
          {"two Content-Lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
           End::Silent, badResponse("Invalid HTTP Content-Length: '3'"), false},
          {"Content-Length beyond the bound, refused before reading",
           "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999\r\n\r\n", End::Silent,
           badResponse("HTTP response body longer than 1048576 bytes"), false},
          {"Content-Length beyond 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
           End::Silent, badResponse("Invalid HTTP Content-Length: '99999999999999999999999'"), false},
      },
      ClientSettings::timePage());
}

// Content-Length values as a reader whose sizes are 32 bits wide (the 32-bit Windows build's
// std::size_t) takes them, and as one with 64-bit sizes: each value is read in 64 bits and checked
// against the bound before it is narrowed, so a length past 32 bits never wraps around to a small one.
template <class Size>
std::string announced(std::vector<std::string_view> values, Size bound) {
  // Turns the verdict into a short string so a row can compare all three outcomes at once; an
  // invalid verdict carries the index of the value refused.
  const AnnouncedLength<Size> a = announcedLength<Size>(values, bound);
  using Kind = typename AnnouncedLength<Size>::Kind;
  if (a.kind == Kind::Length) return "length " + std::to_string(a.length);
  if (a.kind == Kind::TooLong) return "too long";
  return "invalid " + std::to_string(a.invalid);
}

// Checked while compiling, too: the wrap this guards against would read 4294967296 as 0.
constexpr std::array<std::string_view, 1> kPast32Bits = {"4294967296"};
// Even at the largest 32-bit bound, 4294967296 is too long for 32-bit sizes, while with 64-bit
// sizes and no bound it reads back whole. Being inside static_assert also requires announcedLength
// to be usable while compiling.
static_assert(announcedLength<std::uint32_t>(kPast32Bits, 1u << 20).kind == AnnouncedLength<std::uint32_t>::Kind::TooLong);
static_assert(announcedLength<std::uint32_t>(kPast32Bits, 0xFFFFFFFFu).kind ==
              AnnouncedLength<std::uint32_t>::Kind::TooLong);
static_assert(announcedLength<std::uint64_t>(kPast32Bits, ~std::uint64_t{0}).length == 4294967296u);

TEST(NetResponse, ContentLengthIsReadInSixtyFourBitsOnEveryBuild) {
  constexpr std::uint32_t kMiB = 1 << 20;
  // 4294967295 fits a 32-bit size and passes only the largest bound, 4294967296 is too long even
  // there, 18446744073709551615 is the largest value read as a number and one more is invalid, and
  // leading zeros do not hide a large value. In the two-value rows the disagreement is reported at
  // index 1 rather than the first value's size.
  const struct {
    std::vector<std::string_view> values;
    std::string at32;  // sizes of 32 bits, bound 1 MiB
    std::string at64;  // sizes of 64 bits, bound 1 MiB
    std::string unbounded32;  // bound: the largest 32-bit size
  } rows[] = {
      {{"5"}, "length 5", "length 5", "length 5"},
      {{"0"}, "length 0", "length 0", "length 0"},
      {{"1048576"}, "length 1048576", "length 1048576", "length 1048576"},
      {{"1048577"}, "too long", "too long", "length 1048577"},
      {{"4294967295"}, "too long", "too long", "length 4294967295"},
      {{"4294967296"}, "too long", "too long", "too long"},
      {{"4294967299"}, "too long", "too long", "too long"},
      {{"00000000004294967296"}, "too long", "too long", "too long"},
      {{"18446744073709551615"}, "too long", "too long", "too long"},
      {{"18446744073709551616"}, "invalid 0", "invalid 0", "invalid 0"},
      {{"99999999999999999999999"}, "invalid 0", "invalid 0", "invalid 0"},
      // Two lengths that differ by 2^32 differ; narrowed first, they would agree.
      {{"4294967296", "0"}, "invalid 1", "invalid 1", "invalid 1"},
      {{"3", "4294967299"}, "invalid 1", "invalid 1", "invalid 1"},
      {{"7", "7"}, "length 7", "length 7", "length 7"},
      {{""}, "invalid 0", "invalid 0", "invalid 0"},
      {{"-1"}, "invalid 0", "invalid 0", "invalid 0"},
      {{"1e3"}, "invalid 0", "invalid 0", "invalid 0"},
      {{"0x10"}, "invalid 0", "invalid 0", "invalid 0"},
  };
  // Each row goes through 32-bit, 64-bit and this build's std::size_t at 1 MiB, and the 32-bit and
  // 64-bit columns agree there, so std::size_t may be either width.
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.values));
    EXPECT_EQ(announced<std::uint32_t>(row.values, kMiB), row.at32);
    EXPECT_EQ(announced<std::uint64_t>(row.values, kMiB), row.at64);
    EXPECT_EQ(announced<std::size_t>(row.values, kMiB), row.at64);
    // Only this bound tells the widths apart: with a 32-bit bound of 0xFFFFFFFF, 4294967295 is
    // taken and 4294967296 is not.
    EXPECT_EQ(announced<std::uint32_t>(row.values, 0xFFFFFFFFu), row.unbounded32);
  }
  // The same lengths through the whole reader, on this build's sizes.
  check(
      {
          {"4294967296", "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n", End::Silent,
           badResponse("HTTP response body longer than 1048576 bytes"), false},
          {"4294967299", "HTTP/1.1 200 OK\r\nContent-Length: 4294967299\r\n\r\nabc", End::Silent,
           badResponse("HTTP response body longer than 1048576 bytes"), false},
          {"4294967296 and 0", "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\nContent-Length: 0\r\n\r\n",
           End::Silent, badResponse("Invalid HTTP Content-Length: '0'"), false},
          {"18446744073709551616", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n",
           End::Silent, badResponse("Invalid HTTP Content-Length: '18446744073709551616'"), false},
          {"a chunk of 100000000 (hexadecimal)",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000000\r\nabc\r\n0\r\n\r\n", End::Silent,
           badResponse("HTTP response body longer than 1048576 bytes"), false},
      },
      ClientSettings::timePage());
}

// The size bounds, made small; chunk framing and trailers count toward the header's bound, so a
// server cannot send endless framing around a small body.
TEST(NetResponse, SizeBounds) {
  ClientSettings small = ClientSettings::timePage();
  // Bounds shrunk to 256 header bytes and 64 body bytes, so each runaway answer meets them after a
  // few hundred bytes.
  small.maxHeaderBytes = 256;
  small.maxBodyBytes = 64;
  std::string manyLines = "HTTP/1.1 200 OK\r\n";
  // Thirty filler lines of 22 bytes each come to 660 bytes, past 256 on bytes alone.
  for (int i = 0; i < 30; ++i) manyLines += "X-Filler: 0123456789\r\n";
  std::string manyInterims;
  // Twenty 25-byte interim answers make 500 bytes, with no final answer among them.
  for (int i = 0; i < 20; ++i) manyInterims += "HTTP/1.1 100 Continue\r\n\r\n";
  std::string tinyChunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Sixty one-byte chunks keep the body at 60, under its 64-byte bound, so only their 5 framing
  // bytes each, 300 in all, can meet the header's bound.
  for (int i = 0; i < 60; ++i) tinyChunks += "1\r\nx\r\n";
  const std::string header = "HTTP response header longer than 256 bytes";
  const std::string tooLong = "HTTP response body longer than 64 bytes";
  // Chunk sizes are hexadecimal: two 0x28 chunks make 80 bytes, past 64 only once added, while
  // 0x41 is 65 and fails at its size line; a body of exactly 64 bytes is kept.
  check(
      {
          {"many header lines", manyLines, End::Silent, badResponse(header), false},
          {"one header line without end", "HTTP/1.1 200 OK\r\nX: " + std::string(300, 'a'), End::Silent,
           badResponse(header), false},
          {"a status line without end", std::string(300, 'H'), End::Silent, badResponse(header), false},
          {"endless interim answers", manyInterims, End::Silent, badResponse(header), false},
          {"endless chunk framing", tinyChunks, End::Silent, badResponse(header), false},
          {"body at the bound", test::okAnswer(std::string(64, 'b')), End::Silent, body(std::string(64, 'b')), true},
          {"length over the bound", "HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n", End::Silent, badResponse(tooLong),
           false},
          {"chunks adding up past the bound",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n28\r\n" + std::string(40, 'c') + "\r\n28\r\n",
           End::Silent, badResponse(tooLong), false},
          {"one chunk over the bound", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n41\r\n", End::Silent,
           badResponse(tooLong), false},
          {"until the close, past the bound", "HTTP/1.0 200 OK\r\n\r\n" + std::string(65, 'u'), End::Close,
           badResponse(tooLong), false},
      },
      small);
}

// A kept header line costs more than its bytes, so it is charged a fixed cost on top of them against
// the header's bound, and a head of many tiny lines meets the bound long before its bytes do.
TEST(NetResponse, HeaderLinesAreCharged) {
  const auto repeated = [](std::size_t count, const std::string& line) {
    std::string all;
    for (std::size_t i = 0; i < count; ++i) all += line;
    return all;
  };
  // The bounds below are built from the reader's own per-line charge, so they stay exact whatever
  // its value.
  const std::size_t cost = ResponseReader::kHeaderLineCost;
  // The status line, ten one-byte header lines, the length and the empty line.
  const std::string tenLines =
      "HTTP/1.1 200 OK\r\n" + repeated(10, "X:\r\n") + "Content-Length: 2\r\n" + "\r\n" + "ok";
  ClientSettings exact = ClientSettings::timePage();
  // 17 bytes of status line, ten 4-byte 'X:' lines each with the cost, the 19-byte length line
  // with the cost, and the 2-byte empty line: this sum passes and one byte less fails, so the
  // status and empty lines are charged their bytes only and the body nothing.
  exact.maxHeaderBytes = 17 + 10 * (4 + cost) + (19 + cost) + 2;
  ClientSettings short1 = exact;
  short1.maxHeaderBytes -= 1;
  check({{"kept lines with their cost, at the bound", tenLines, End::Silent, body("ok"), true}}, exact);
  check({{"kept lines with their cost, one byte over", tenLines, End::Silent,
          badResponse("HTTP response header longer than " + std::to_string(short1.maxHeaderBytes) + " bytes"), false}},
        short1);
  // Lines that are not kept as header lines of their own cost their bytes alone.
  ClientSettings bytesOnly = ClientSettings::timePage();
  // The 'X: a' line is 6 bytes plus the cost; the hundred 4-byte folded ' b' lines and the hundred
  // 3-byte colonless 'c' lines are counted at their bytes alone.
  bytesOnly.maxHeaderBytes = 17 + (6 + cost) + 100 * 4 + 100 * 3 + (19 + cost) + 2;
  check({{"folded and ignored lines",
          "HTTP/1.1 200 OK\r\nX: a\r\n" + repeated(100, " b\r\n") + repeated(100, "c\r\n") +
              "Content-Length: 2\r\n\r\nok",
          End::Silent, body("ok"), true}},
        bytesOnly);
  // Far fewer bytes than the bound, but too many lines to keep.
  const std::size_t lines = (1 << 20) / (4 + cost) + 1;
  // One more 'X:' line than the default 1 MiB bound allows once each is charged 4 plus the cost;
  // the head never ends, so only the charge can stop it.
  check({{"tiny lines within the byte bound", "HTTP/1.1 200 OK\r\n" + repeated(lines, "X:\r\n"), End::Silent,
          badResponse("HTTP response header longer than 1048576 bytes"), false}},
        ClientSettings::timePage());
}

}  // namespace
}  // namespace cz::net
