// The host's transport words its failures in the Windows program's numbers.
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <string>
#include <vector>

#include "net/socket_posix.h"

namespace cz::net {
namespace {

// winsockFromErrno and errnoError must agree: the code errnoError carries is the mapped number.
// ECONNRESET and EPIPE both become 10054, so the mapping is many-to-one.
TEST(NetSocketPosix, ErrnoBecomesTheWindowsSocketsNumber) {
  struct Case {
    int err;
    int code;
  };
  const std::vector<Case> cases = {
      {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},   {ECONNRESET, 10054},   {EPIPE, 10054},        {ECONNABORTED, 10053},
      {ENETDOWN, 10050},     {ENETUNREACH, 10051}, {EHOSTUNREACH, 10065}, {EACCES, 10013},       {EADDRNOTAVAIL, 10049},
      {EADDRINUSE, 10048},   {EMFILE, 10024},      {ENOTCONN, 10057},     {EAFNOSUPPORT, 10047},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(winsockFromErrno(c.err), c.code);
    EXPECT_EQ(errnoError(c.err).code(), c.code);
  }
  // The message is built from the mapped number, so it matches what socketError(10061) gives in
  // the table test.
  EXPECT_EQ(errnoError(ECONNREFUSED).message(), "Socket Error # 10061\r\nConnection refused.");
}

TEST(NetSocketPosix, ErrnoWithoutACounterpartKeepsItsOwnNumber) {
  // A result of 0 means ENOENT has no counterpart.
  EXPECT_EQ(winsockFromErrno(ENOENT), 0);
  const SocketError e = errnoError(ENOENT);
  // Without a counterpart, errnoError keeps the raw errno as its code. Only the message's prefix
  // is checked, since the text for that number is not fixed here.
  EXPECT_EQ(e.code(), ENOENT);
  EXPECT_EQ(e.message().rfind("Socket Error # " + std::to_string(ENOENT) + "\r\n", 0), 0u);
}

TEST(NetSocketPosix, NameLookupFailuresBecomeTheWindowsSocketsNumber) {
  struct Case {
    int result;
    int err;
    int code;
  };
  // EAI_SYSTEM defers to the errno passed alongside, so ENETDOWN yields 10050 as in the errno
  // table; for the other results the errno is 0 and the result alone picks the number.
  const std::vector<Case> cases = {
      {EAI_NONAME, 0, 11001}, {EAI_AGAIN, 0, 11002},   {EAI_FAIL, 0, 11003},   {EAI_NODATA, 0, 11004},
      {EAI_FAMILY, 0, 10047}, {EAI_SERVICE, 0, 10109}, {EAI_MEMORY, 0, 10055}, {EAI_SYSTEM, ENETDOWN, 10050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(winsockFromAddrInfo(c.result, c.err), c.code);
  }
}

}  // namespace
}  // namespace cz::net
