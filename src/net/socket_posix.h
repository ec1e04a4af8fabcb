// How the POSIX transport words its failures: in the Windows Sockets numbers, so that the host's
// tests and the Windows program read alike.
#pragma once

#include "base/errors.h"

namespace cz::net {

// The Windows Sockets number for an errno value of a socket call; 0 when there is none.
int winsockFromErrno(int err);
// The Windows Sockets number for a getaddrinfo result; `err` is errno, for EAI_SYSTEM.
int winsockFromAddrInfo(int result, int err);

// The SocketError for an errno value. One without a Windows Sockets counterpart keeps its own
// number and the system's text; the Windows program never meets those.
SocketError errnoError(int err);

}  // namespace cz::net
