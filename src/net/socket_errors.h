// Network failures as the user reads them: "Socket Error # %d\r\n%s" with a Windows Sockets error
// number and its text. The POSIX transport reports in the same numbers and texts, so a failure reads
// the same on every platform and in every test.
#pragma once

#include "base/errors.h"

namespace cz::net {

// The Windows Sockets numbers the client itself raises or looks at.
namespace wsa {
inline constexpr int kConnectionAborted = 10053;
inline constexpr int kConnectionReset = 10054;
inline constexpr int kNoBuffers = 10055;
inline constexpr int kTimedOut = 10060;
inline constexpr int kConnectionRefused = 10061;
inline constexpr int kHostNotFound = 11001;
inline constexpr int kTryAgain = 11002;
}  // namespace wsa

// The text shown after "Socket Error # N"; a number outside the table gets a generic text.
const char* socketErrorText(int code);

SocketError socketError(int code);
inline SocketError timedOut() { return socketError(wsa::kTimedOut); }

}  // namespace cz::net
