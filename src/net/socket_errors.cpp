/*
 * Turns a Windows Sockets error number into the sentence the user reads, and pairs the two in a
 * SocketError. socketErrorText scans the table below from the start, and socketError builds on it,
 * so the text in a SocketError always matches the lookup.
 */
#include "net/socket_errors.h"

namespace cz::net {
namespace {

// One row of the table: a Windows Sockets number and its sentence, a string literal that lasts for
// the whole run.
struct Entry {
  int code;
  const char* text;
};

// Every error a connect, send, receive or name lookup can report, worded alike: a short sentence
// with a capital and a full stop.
constexpr Entry kTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file handle."},
    {10013, "Permission denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open sockets."},
    {10035, "Operation would block."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Network dropped connection on reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send after socket shutdown."},
    {10059, "Too many references."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "Name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10091, "Network subsystem is unavailable."},
    {10092, "Windows Sockets version not supported."},
    {10093, "Windows Sockets not initialised."},
    {10101, "Graceful shutdown in progress."},
    {10109, "Service not found."},
    {11001, "Host not found."},
    {11002, "Host not found, try again later."},
    {11003, "Non-recoverable name server failure."},
    {11004, "Valid name, no address of the requested type."},
};

}  // namespace

// A linear scan that returns the first row whose number matches. For example, 10061 gives
// "Connection refused.", while 0 or 12345 falls through to the generic text. The result is always
// a literal, so callers may keep the pointer.
const char* socketErrorText(int code) {
  for (const Entry& e : kTexts) {
    if (e.code == code) return e.text;
  }
  return "Unknown socket error.";
}

// The number is passed on as given, even when its text is the generic one, so an unlisted code
// still shows its own number after "Socket Error #".
SocketError socketError(int code) { return SocketError(code, socketErrorText(code)); }

}  // namespace cz::net
