/*
 * Maps numeric error codes to fixed message texts. The transport's own codes, -1 through -49,
 * index by position into a 49-entry array, so the order of kTransportTexts defines each code's
 * text. Any other value is searched linearly in a table keyed by socket error numbers, and those
 * texts come back cut to 255 characters. Two compile-time checks guard the socket table: no two
 * rows share a number, and only the row for 10048 is longer than the cut. A value found in neither
 * place yields nullopt, leaving the text to the caller.
 */
#include "transport/error_texts.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace wirelay {
namespace {

// These texts are part of the transport's observable behaviour, so they stay
// byte for byte, typos included.
constexpr std::array<std::string_view, 49> kTransportTexts = {
    "Wirelay DLL not actively initiated",                                                      // -1
    "Wirelay DLL already active. Certain options can't be set once the DLL is loaded.",        // -2
    "Too many Wirelay instances on one machine",                                               // -3
    "Invalid structure size",                                                                  // -4
    "Main start sequence faile",                                                               // -5
    "Wait timeout",                                                                            // -6
    "Accepted data too short",                                                                 // -7
    "Data is out of topic",                                                                    // -8
    "Unknown packet type received",                                                            // -9
    "Not all data sent",                                                                       // -10
    "Not all data received",                                                                   // -11
    "You are trying to send data to someone who is not in the receivers (servers) list.",      // -12
    "No request",                                                                              // -13
    "Request not found",                                                                       // -14
    "No servers",                                                                              // -15
    "Server not found",                                                                        // -16
    "Service not supported",                                                                   // -17
    "Bad response address",                                                                    // -18
    "New thread failed",                                                                       // -19
    "Address not found",                                                                       // -20
    "Incorrect DLL version",                                                                   // -21
    "Bad parameters passed to function",                                                       // -22
    "Too many listening sockets. The maximum has been reached",                                // -23
    "Socket dead. Could not find socket in listening queue",                                   // -24
    "An incompatible packet version was received",                                             // -25
    "This machine has no IP address",                                                          // -26
    "The service is marked as inactive, because a previous error occurred",                    // -27
    "The simple connection was not closed properly",                                           // -28
    "Too many sending sockets. The maximum has been reached",                                  // -29
    "An error occurred while trying to access a memory queue (read or write error). "
    "The queue could be full or there is not enough memory",                                   // -30
    "An error occurred while trying to load the Wirelay DLL. The DLL could not be loaded.",    // -31
    "Unable to allocate the requested memory",                                                 // -32
    "Host or Socket not specified. Please set the <object>.packet.ToIp and "
    "<object>.packet.OnSocket before simple sending data.",                                    // -33
    "Could not find connected client in Simple Connect Client or Server",                      // -34
    "An error occurred while trying to access a file",                                         // -35
    "The connection is not open",                                                              // -36
    "The Wirelay object requires more properties to contain valid values",                     // -37
    "This functionality is no longer supported",                                               // -38
    "Could not open a connection to the specified host machine",                               // -39
    "Could not send simple Data",                                                              // -40
    "A General FTP error occurred",                                                            // -41
    "Invalid String Size",                                                                     // -42
    "No Dial-Up Networking Entry. You need a Dial-Up Entry before you can dial.",              // -43
    "The DUN (Dial-Up) Object is not in the DLL queue.",                                       // -44
    "The DUN (Dial-Up) Object is busy opening another RAS connection.",                        // -45
    "Could Not Load the Dial-Up Networking Windows Procedures. DUN will be disabled.",         // -46
    "Could not load the WinSock DLL. Wirelay needs this to be able to work.",                  // -47
    "Call Back Window Already Closed",                                                         // -48
    "Could not create new thread to start Wirelay DLL Callback Window",                        // -49
};

// One row of the socket table: an error number paired with its text. It is a plain aggregate of an
// integer and a string_view, so it can sit in a constexpr array and be walked by the constexpr
// checks below.
struct SocketText {
  // Matched with == against the caller's code. Most values are socket numbers from 10004 up, but
  // the table also holds small ones such as 6, 8 and 995 to 997. Every value must be unique across
  // the table.
  std::int32_t code;
  // Views a string literal, so the text has static storage. Taking substr of it copies nothing
  // until KnownErrorText builds the returned std::string.
  std::string_view text;
};

// Socket failures are passed through under their Windows Sockets numbers, so
// the table is keyed by those numbers rather than by local errno values.
constexpr std::array<SocketText, 61> kSocketTexts = {{
    {10013, "(WSAEACCES) Permission denied. An attempt was made to access a socket in a way "
            "forbidden by its access permissions, for example sending to a broadcast address "
            "without first enabling broadcast on the socket."},
    // Longer than the cut on purpose; callers only ever get its first 255
    // characters.
    {10048, "(WSAEADDRINUSE) Address already in use. Only one use of each socket address "
            "(protocol, network address and port) is normally permitted. This error occurs "
            "when a socket is bound to an address and port that another socket is already "
            "using, or that a socket which was not closed properly still holds while it waits "
            "to time out. A server that must rebind quickly should set the reuse-address "
            "option before binding, and a client should normally leave the choice of its "
            "local port to the system."},
    {10049, "(WSAEADDRNOTAVAIL) The specified address is not available from the local computer."},
    {10047, "(WSAEAFNOSUPPORT) Address family not supported by protocol family. An address was "
            "used that is incompatible with the requested protocol, for example an IPv6 address "
            "given to a socket created for IPv4."},
    {10037, "(WSAEALREADY) Operation already in progress. An operation was attempted on a "
            "non-blocking socket that already had one in progress, such as a second connect "
            "call before the first has completed."},
    {10009, "WSAEBADF (BadF)"},
    {10053, "(WSAECONNABORTED) Software caused connection abort. An established connection was "
            "aborted by the software in your host machine, possibly due to a data transmission "
            "timeout or protocol error."},
    {10061, "(WSAECONNREFUSED) Connection refused. No connection could be made because the "
            "target machine actively refused it."},
    {10054, "(WSAECONNRESET) Connection reset by peer. A existing connection was forcibly closed "
            "by the remote host. This normally results if the peer application on the remote "
            "host is suddenly stopped or rebooted or the network is broken."},
    {10039, "(WSAEDESTADDRREQ) Destination address required. A required address was omitted "
            "from an operation on a socket, for example a send on an unconnected socket without "
            "a destination address."},
    {10069, "WSAEDQUOT (DQuot)"},
    {10014, "(WSAEFAULT) Bad address. The system detected an invalid pointer address while using "
            "a pointer argument of a call, or a buffer or address length argument was too small."},
    {10064, "(WSAEHOSTDOWN) Host is down. A socket operation failed because the destination host "
            "was down, as detected by the networking activity of the local host."},
    {10065, "(WSAEHOSTUNREACH) No route to host. A socket operation was attempted to an "
            "unreachable host; the local host knows no route to it."},
    {10036, "(WSAEINPROGRESS) Operation now in progress. A blocking operation is currently "
            "executing, and only one blocking operation may be outstanding per task or thread."},
    {10004, "(WSAEINTR) Interrupted function call. A blocking operation was interrupted by a call "
            "that cancelled it before it could complete."},
    {10022, "(WSAEINVAL) Invalid argument. An invalid argument was supplied, for example an "
            "unknown level in a socket option call, or a listen call on a socket that is not "
            "bound."},
    {10056, "(WSAEISCONN) Socket is already connected. A connect request was made on a socket "
            "that is already connected, or a destination was given to a send on a connected "
            "socket."},
    {10062, "WSAELOOP (loop)"},
    {10024, "(WSAEMFILE) Too many open files. Too many sockets or handles are open; the system "
            "limits how many may be open at once, in total, per process or per thread."},
    {10040, "(WSAEMSGSIZE) Message too long. A datagram was larger than the internal message "
            "buffer or another network limit, or the buffer given to receive a datagram was "
            "smaller than the datagram itself."},
    {10063, "WSAENAMETOOLONG (name too long)"},
    {10050, "(WSAENETDOWN) Network is down. A socket operation encountered a dead network. This "
            "can indicate a serious failure of the network system, the network interface or the "
            "local network itself."},
    {10052, "(WSAENETRESET) Network dropped connection on reset. The connection was broken "
            "because keep-alive activity detected a failure while the operation was in progress, "
            "or an option was set on a connection that had already failed."},
    {10051, "(WSAENETUNREACH) Network is unreachable. A socket operation was attempted to an "
            "unreachable network; the local software knows no route to the remote host."},
    {10055, "(WSAENOBUFS) No buffer space available. An operation on a socket could not be "
            "performed because the system lacked sufficient buffer space or because a queue was "
            "full."},
    {10042, "(WSAENOPROTOOPT) Bad protocol option. An unknown, invalid or unsupported option or "
            "level was given in a get or set socket option call."},
    {10057, "(WSAENOTCONN) Socket is not connected. A request to send or receive data was "
            "refused because the socket is not connected and, for a datagram send, no address "
            "was supplied."},
    {10066, "WSAENOTEMPTY (not empty)"},
    {10038, "(WSAENOTSOCK) Socket operation on non-socket. An operation was attempted on "
            "something that is not a socket; either the handle is invalid or it does not refer "
            "to an open socket."},
    {10045, "(WSAEOPNOTSUPP) Operation not supported. The attempted operation is not supported "
            "for the type of object referenced, for example accept on a datagram socket."},
    {10046, "(WSAEPFNOSUPPORT) Protocol family not supported. The protocol family has not been "
            "configured into the system or no implementation for it exists."},
    {10067, "(WSAEPROCLIM) Too many processes. The socket implementation limits how many "
            "applications may use it at the same time, and that limit has been reached."},
    {10043, "(WSAEPROTONOSUPPORT) Protocol not supported. The requested protocol has not been "
            "configured into the system, or no implementation for it exists."},
    {10041, "(WSAEPROTOTYPE) Protocol wrong type for socket. A protocol was given that does not "
            "support the semantics of the requested socket type, for example a datagram protocol "
            "for a stream socket."},
    {10071, "WSAEREMOTE (remote)"},
    {10058, "(WSAESHUTDOWN) Cannot send after socket shutdown. A request to send or receive data "
            "was refused because that direction of the socket had already been shut down by a "
            "previous shutdown call."},
    {10044, "(WSAESOCKTNOSUPPORT) Socket type not supported. Support for the requested socket "
            "type does not exist in this address family."},
    {10070, "(WSAESTALE) WSAESTALE (stale)"},
    {10060, "(WSAETIMEDOUT) Connection timed out. A connection attempt failed because the "
            "connected party did not properly respond after a period of time, or established "
            "connection failed because connected host has failed to respond."},
    {10059, "(WSAETOOMANYREFS) WSAETOOMANYREFS (too many refs)"},
    {10068, "(WSAEUSERS) WSAEUSERS (users)"},
    {10109, "(WSATYPE_NOT_FOUND) Class type not found. The requested service class type was not "
            "found."},
    {10035, "(WSAEWOULDBLOCK) Resource temporarily unavailable. This error is returned from "
            "operations on non-blocking sockets that cannot be completed immediately (ie the "
            "socket is marked as non-blocking and the requested operation would block)."},
    {11001, "(WSAHOST_NOT_FOUND) Host not found. No such host is known; the name is not an "
            "official host name or alias and cannot be found in the databases queried."},
    {6, "(WSA_INVALID_HANDLE) One or more parameters are invalid. The application used an event "
        "object or other handle that is not valid."},
    {10104, "(WSAEINVALIDPROCTABLE) Invalid procedure table from service provider. A service "
            "provider returned a bogus or incomplete procedure table to the socket library."},
    {10105, "(WSAEINVALIDPROVIDER) Invalid service provider version number. A service provider "
            "returned a version number other than the one the socket library supports."},
    {996, "(WSA_IO_INCOMPLETE) Overlapped I/O event object not in signalled state. The "
          "application asked for the result of an overlapped operation that has not completed "
          "yet."},
    {997, "(WSA_IO_PENDING) Overlapped operations will complete later. The application started "
          "an overlapped operation that cannot be completed at once; its completion is signalled "
          "later."},
    {8, "(WSA_NOT_ENOUGH_MEMORY) Insufficient memory available. A socket function that maps to a "
        "system call could not complete because not enough free memory was available."},
    {10093, "(WSANOTINITIALISED) Successful WSAStartup not yet performed. Either the application "
            "has not called WSAStartup or it failed; no other socket function may be used until "
            "it succeeds."},
    {11004, "(WSANO_DATA) Valid name, no data record of requested type. The requested name is "
            "valid and was found, but it has no data of the type asked for, for example no "
            "address for a host name."},
    {11003, "(WSANO_RECOVERY) This is a non-recoverable error. A non-recoverable error occurred "
            "during a database lookup, for example a name server refused the query or returned a "
            "malformed answer."},
    {10106, "(WSAEPROVIDERFAILEDINIT) Unable to initialize a service provider. Either the service "
            "provider's library could not be loaded or its startup function failed."},
    {10107, "(WSASYSCALLFAILURE) System call failure. A system call that should never fail has "
            "failed, which usually points to exhausted or inconsistent system resources."},
    {10091, "(WSASYSNOTREADY) Network subsystem is unavailable. The underlying network subsystem "
            "is not ready for network communication, for example because it is not installed or "
            "not configured."},
    {11002, "(WSATRY_AGAIN) Non-authoritative host not found. This is usually a temporary error "
            "during host name resolution: no answer came from an authoritative server, and a "
            "retry later may succeed."},
    {10092, "(WSAVERNOTSUPPORTED) WINSOCK.DLL version out of range. The socket implementation "
            "does not support the version of the socket interface the application requested."},
    {10101, "(WSAEDISCON) Graceful shutdown in progress. The remote party has begun a graceful "
            "shutdown, and a receive on a message-oriented socket found no more data."},
    {995, "(WSA_OPERATION_ABORTED) Overlapped operation aborted. An overlapped operation was "
          "cancelled because the socket was closed or a cancel request was issued."},
}};

// Applied only in the socket branch of KnownErrorText; transport texts are always returned whole,
// whatever their length.
constexpr std::size_t kMaxSocketTextLength = 255;

// Only the address-in-use text is meant to hit the cut; any other overlong
// text would be a silent editing mistake.
constexpr bool OnlyAddressInUseIsCut() {
  // Each row must satisfy one rule: it is longer than the cut exactly when its code is 10048. The
  // check therefore fails both when another text grows past 255 characters and when the 10048 text
  // is shortened to fit.
  for (const auto& entry : kSocketTexts) {
    // A text of exactly 255 characters counts as not cut, matching substr(0, 255), which returns
    // such a text whole.
    const bool cut = entry.text.size() > kMaxSocketTextLength;
    // Comparing two bools with != acts as exclusive or: a mismatch in either direction makes the
    // whole check false at the first offending row.
    if (cut != (entry.code == 10048)) return false;
  }
  // Reached only when every row obeys the rule, including the required overlong 10048 row.
  return true;
}
// Evaluated by the compiler, so an edit that breaks the length rule stops the build instead of
// silently truncating a message at run time.
static_assert(OnlyAddressInUseIsCut());

// Pairwise check over the 61 rows: 61 * 60 / 2 = 1830 comparisons, all done at compile time, so it
// costs nothing at run time.
constexpr bool SocketCodesAreUnique() {
  for (std::size_t i = 0; i < kSocketTexts.size(); ++i) {
    // j starts just after i, so each unordered pair is compared once and no row is ever compared
    // with itself.
    for (std::size_t j = i + 1; j < kSocketTexts.size(); ++j) {
      // A duplicate would make the later row unreachable, because KnownErrorText returns the first
      // row whose code matches.
      if (kSocketTexts[i].code == kSocketTexts[j].code) return false;
    }
  }
  return true;
}
// Fails the build on any repeated socket code, whichever rows hold it.
static_assert(SocketCodesAreUnique());

}  // namespace

// The range matches the 49 rows of kTransportTexts. Zero, positive values and anything below -49
// fall outside, including every socket number in the table.
bool IsTransportCode(std::int32_t code) { return code <= -1 && code >= -49; }

// Transport codes are tried first. Every code in the socket table is positive, so the two lookups
// never compete for the same value.
std::optional<std::string> KnownErrorText(std::int32_t code) {
  if (IsTransportCode(code)) {
    // The index is -code - 1: -1 maps to row 0 and -49 to row 48. IsTransportCode keeps it inside
    // the array, so the negation cannot overflow here.
    return std::string(kTransportTexts[static_cast<std::size_t>(-code - 1)]);
  }
  // Linear scan in table order. Because codes are unique, the first match is the only one.
  for (const auto& entry : kSocketTexts) {
    if (entry.code == code) {
      // substr leaves every text within the limit unchanged; for 10048 only the first 255
      // characters are copied into the result.
      return std::string(entry.text.substr(0, kMaxSocketTextLength));
    }
  }
  // Reached for zero, codes below -49 and unlisted numbers such as 10000; the caller composes its
  // own text then.
  return std::nullopt;
}

}  // namespace wirelay
