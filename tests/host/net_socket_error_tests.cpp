/*
 * Checks the socket error values: socketError pairs a number with a two-line message, "Socket
 * Error # N", a CR LF, then that number's text, and socketErrorText gives each number it knows a
 * text written in one style. Numbers outside its table, negative ones included, fall back to
 * "Unknown socket error."
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/socket_errors.h"

namespace cz::net {
namespace {

// Each case goes through both accessors, so code() must return the number unchanged even when the
// text is the fallback; 12345 and -1 show that an unknown number still appears in the message as
// given.
TEST(NetSocketErrors, MessagesCarryTheNumberAndItsText) {
  struct Case {
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {10061, "Socket Error # 10061\r\nConnection refused."},
      {10060, "Socket Error # 10060\r\nConnection timed out."},
      {11001, "Socket Error # 11001\r\nHost not found."},
      {10054, "Socket Error # 10054\r\nConnection reset by peer."},
      {10053, "Socket Error # 10053\r\nSoftware caused connection abort."},
      {10050, "Socket Error # 10050\r\nNetwork is down."},
      {10051, "Socket Error # 10051\r\nNetwork is unreachable."},
      {10065, "Socket Error # 10065\r\nNo route to host."},
      {10013, "Socket Error # 10013\r\nPermission denied."},
      {10048, "Socket Error # 10048\r\nAddress already in use."},
      {10049, "Socket Error # 10049\r\nCannot assign requested address."},
      {11002, "Socket Error # 11002\r\nHost not found, try again later."},
      {11004, "Socket Error # 11004\r\nValid name, no address of the requested type."},
      {12345, "Socket Error # 12345\r\nUnknown socket error."},
      {-1, "Socket Error # -1\r\nUnknown socket error."},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's number, so a mismatch inside the loop names the entry
    // that failed.
    SCOPED_TRACE(c.code);
    const SocketError e = socketError(c.code);
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.message(), c.message);
  }
}

// Every text of the table reads alike: a capital first, a full stop last, nothing between the two
// lines but the number.
TEST(NetSocketErrors, EveryKnownNumberHasAWrittenText) {
  int known = 0;
  // Scans 10000 to 11099, which covers both the 100xx and 110xx numbers in the table above; a
  // number whose text is the fallback is skipped rather than checked.
  for (int code = 10000; code < 11100; ++code) {
    const std::string text = socketErrorText(code);
    if (text == "Unknown socket error.") continue;
    ++known;
    SCOPED_TRACE(code);
    EXPECT_TRUE(text.front() >= 'A' && text.front() <= 'Z') << text;
    EXPECT_EQ(text.back(), '.');
    // No newline may sit inside a text, because socketError adds the line break between the number
    // and the text itself.
    EXPECT_EQ(text.find('\n'), std::string::npos);
  }
  // At least 40 numbers in the range must have their own text, so the scan fails if the table is
  // lost and every number falls back.
  EXPECT_GE(known, 40);
}

}  // namespace
}  // namespace cz::net
