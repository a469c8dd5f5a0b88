/*
 * Pins the messages KnownErrorText returns for numeric codes: the transport's own negative codes
 * -1 to -49, which must each have a non-empty text, and socket codes, whose texts begin with a
 * parenthesised name and a title and stay within 255 characters. Some rows are compared whole,
 * others only by their beginning, and values outside the table must give std::nullopt.
 * IsTransportCode is checked at both ends of the negative range and just past them.
 */
#include "transport/error_texts.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace wirelay {
namespace {

// One expected row; the text is compared against the std::optional result, so an absent entry
// fails the expectation instead of being dereferenced.
struct ExactText {
  std::int32_t code;
  const char* text;
};

TEST(KnownErrorText, KeepsTheTruncatedStartSequenceText) {
  // Compared letter for letter, so any edit to the row for -5, even one that adds a single
  // character, shows here.
  EXPECT_EQ(KnownErrorText(-5), "Main start sequence faile");
}

// Rows whose full text is fixed, including the two longest transport messages.
TEST(KnownErrorText, TransportCodesGiveExactTexts) {
  const ExactText cases[] = {
      {-1, "Wirelay DLL not actively initiated"},
      {-31, "An error occurred while trying to load the Wirelay DLL. The DLL could not be loaded."},
      {-48, "Call Back Window Already Closed"},
      {-49, "Could not create new thread to start Wirelay DLL Callback Window"},
  };
  // The streamed code names the failing row, since every row shares one EXPECT_EQ.
  for (const auto& c : cases) {
    EXPECT_EQ(KnownErrorText(c.code), c.text) << "code " << c.code;
  }
}

TEST(KnownErrorText, EveryTransportCodeHasAText) {
  // Walks -1 down to -49 inclusive, 49 codes; ASSERT_TRUE leaves the test at the first gap, so the
  // dereference in the next check never meets an empty optional.
  for (std::int32_t code = -1; code >= -49; --code) {
    const auto text = KnownErrorText(code);
    ASSERT_TRUE(text.has_value()) << "code " << code;
    EXPECT_FALSE(text->empty()) << "code " << code;
  }
}

TEST(KnownErrorText, AddressInUseIsCutTo255Characters) {
  const auto text = KnownErrorText(10048);
  ASSERT_TRUE(text.has_value());
  // Exactly 255, so this row's text stops at the limit; only its opening is compared below.
  EXPECT_EQ(text->size(), 255u);
  // rfind with start position 0 can only match at index 0, so comparing the result to 0 is a
  // prefix test.
  EXPECT_EQ(text->rfind("(WSAEADDRINUSE) Address already in use. ", 0), 0u) << *text;
}

TEST(KnownErrorText, QuotedSocketTextsAreExact) {
  // These rows also appear in the prefix test below; here their full explanations are fixed as
  // well.
  const ExactText cases[] = {
      {10035,
       "(WSAEWOULDBLOCK) Resource temporarily unavailable. This error is returned from "
       "operations on non-blocking sockets that cannot be completed immediately (ie the socket "
       "is marked as non-blocking and the requested operation would block)."},
      {10053,
       "(WSAECONNABORTED) Software caused connection abort. An established connection was "
       "aborted by the software in your host machine, possibly due to a data transmission "
       "timeout or protocol error."},
      {10054,
       "(WSAECONNRESET) Connection reset by peer. A existing connection was forcibly closed by "
       "the remote host. This normally results if the peer application on the remote host is "
       "suddenly stopped or rebooted or the network is broken."},
      {10060,
       "(WSAETIMEDOUT) Connection timed out. A connection attempt failed because the connected "
       "party did not properly respond after a period of time, or established connection failed "
       "because connected host has failed to respond."},
      {10061,
       "(WSAECONNREFUSED) Connection refused. No connection could be made because the target "
       "machine actively refused it."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KnownErrorText(c.code), c.text) << "code " << c.code;
  }
}

TEST(KnownErrorText, WholeTextSocketRowsAreExact) {
  // Rows that do not take the "(NAME) Title. explanation" shape, so the prefix test could not
  // cover them; each is compared whole.
  const ExactText cases[] = {
      {10049, "(WSAEADDRNOTAVAIL) The specified address is not available from the local computer."},
      {10009, "WSAEBADF (BadF)"},
      {10069, "WSAEDQUOT (DQuot)"},
      {10062, "WSAELOOP (loop)"},
      {10063, "WSAENAMETOOLONG (name too long)"},
      {10066, "WSAENOTEMPTY (not empty)"},
      {10071, "WSAEREMOTE (remote)"},
      {10070, "(WSAESTALE) WSAESTALE (stale)"},
      {10059, "(WSAETOOMANYREFS) WSAETOOMANYREFS (too many refs)"},
      {10068, "(WSAEUSERS) WSAEUSERS (users)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KnownErrorText(c.code), c.text) << "code " << c.code;
  }
}

// Every other socket row: "(NAME) Title. " followed by an explanation, within
// the length cut. The beginnings also catch a code filed under the wrong name.
TEST(KnownErrorText, SocketTextsStartWithNameAndTitle) {
  // Each beginning is the name in parentheses and the title with its full stop; the codes include
  // ones outside the 10000s, such as 6, 8 and 995 to 997, filed under WSA names.
  const ExactText cases[] = {
      {10013, "(WSAEACCES) Permission denied."},
      {10048, "(WSAEADDRINUSE) Address already in use."},
      {10047, "(WSAEAFNOSUPPORT) Address family not supported by protocol family."},
      {10037, "(WSAEALREADY) Operation already in progress."},
      {10053, "(WSAECONNABORTED) Software caused connection abort."},
      {10061, "(WSAECONNREFUSED) Connection refused."},
      {10054, "(WSAECONNRESET) Connection reset by peer."},
      {10039, "(WSAEDESTADDRREQ) Destination address required."},
      {10014, "(WSAEFAULT) Bad address."},
      {10064, "(WSAEHOSTDOWN) Host is down."},
      {10065, "(WSAEHOSTUNREACH) No route to host."},
      {10036, "(WSAEINPROGRESS) Operation now in progress."},
      {10004, "(WSAEINTR) Interrupted function call."},
      {10022, "(WSAEINVAL) Invalid argument."},
      {10056, "(WSAEISCONN) Socket is already connected."},
      {10024, "(WSAEMFILE) Too many open files."},
      {10040, "(WSAEMSGSIZE) Message too long."},
      {10050, "(WSAENETDOWN) Network is down."},
      {10052, "(WSAENETRESET) Network dropped connection on reset."},
      {10051, "(WSAENETUNREACH) Network is unreachable."},
      {10055, "(WSAENOBUFS) No buffer space available."},
      {10042, "(WSAENOPROTOOPT) Bad protocol option."},
      {10057, "(WSAENOTCONN) Socket is not connected."},
      {10038, "(WSAENOTSOCK) Socket operation on non-socket."},
      {10045, "(WSAEOPNOTSUPP) Operation not supported."},
      {10046, "(WSAEPFNOSUPPORT) Protocol family not supported."},
      {10067, "(WSAEPROCLIM) Too many processes."},
      {10043, "(WSAEPROTONOSUPPORT) Protocol not supported."},
      {10041, "(WSAEPROTOTYPE) Protocol wrong type for socket."},
      {10058, "(WSAESHUTDOWN) Cannot send after socket shutdown."},
      {10044, "(WSAESOCKTNOSUPPORT) Socket type not supported."},
      {10060, "(WSAETIMEDOUT) Connection timed out."},
      {10109, "(WSATYPE_NOT_FOUND) Class type not found."},
      {10035, "(WSAEWOULDBLOCK) Resource temporarily unavailable."},
      {11001, "(WSAHOST_NOT_FOUND) Host not found."},
      {6, "(WSA_INVALID_HANDLE) One or more parameters are invalid."},
      {10104, "(WSAEINVALIDPROCTABLE) Invalid procedure table from service provider."},
      {10105, "(WSAEINVALIDPROVIDER) Invalid service provider version number."},
      {996, "(WSA_IO_INCOMPLETE) Overlapped I/O event object not in signalled state."},
      {997, "(WSA_IO_PENDING) Overlapped operations will complete later."},
      {8, "(WSA_NOT_ENOUGH_MEMORY) Insufficient memory available."},
      {10093, "(WSANOTINITIALISED) Successful WSAStartup not yet performed."},
      {11004, "(WSANO_DATA) Valid name, no data record of requested type."},
      {11003, "(WSANO_RECOVERY) This is a non-recoverable error."},
      {10106, "(WSAEPROVIDERFAILEDINIT) Unable to initialize a service provider."},
      {10107, "(WSASYSCALLFAILURE) System call failure."},
      {10091, "(WSASYSNOTREADY) Network subsystem is unavailable."},
      {11002, "(WSATRY_AGAIN) Non-authoritative host not found."},
      {10092, "(WSAVERNOTSUPPORTED) WINSOCK.DLL version out of range."},
      {10101, "(WSAEDISCON) Graceful shutdown in progress."},
      {995, "(WSA_OPERATION_ABORTED) Overlapped operation aborted."},
  };
  for (const auto& c : cases) {
    const auto text = KnownErrorText(c.code);
    ASSERT_TRUE(text.has_value()) << "code " << c.code;
    // The trailing space requires the title to be followed by a separator, so "(WSAEFAULT) Bad
    // address." joined straight to other characters fails, and the size check then demands at
    // least one character of explanation after that space.
    const std::string beginning = std::string(c.text) + " ";
    EXPECT_EQ(text->rfind(beginning, 0), 0u) << "code " << c.code << ": " << *text;
    EXPECT_GT(text->size(), beginning.size()) << "no explanation for code " << c.code;
    // Bounds every row by the same 255-character limit that 10048 reaches exactly.
    EXPECT_LE(text->size(), 255u) << "code " << c.code;
  }
}

TEST(KnownErrorText, OtherValuesAreUnknown) {
  // Neighbours of the table: 0 and -50 sit just outside the transport range, 900, 10000 and 11005
  // lie near the socket codes, and both int32 extremes are included as well.
  const std::int32_t cases[] = {0, -50, 12345, 900, 10000, 11005,
                                std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max()};
  for (const auto code : cases) {
    EXPECT_EQ(KnownErrorText(code), std::nullopt) << "code " << code;
  }
}

// The range is closed at both ends: -1 and -49 are in, 0 and -50 are out, and socket code 10061 is
// out.
TEST(IsTransportCode, CoversExactlyMinusOneToMinusFortyNine) {
  EXPECT_TRUE(IsTransportCode(-1));
  EXPECT_TRUE(IsTransportCode(-49));
  EXPECT_FALSE(IsTransportCode(0));
  EXPECT_FALSE(IsTransportCode(-50));
  EXPECT_FALSE(IsTransportCode(10061));
  EXPECT_FALSE(IsTransportCode(std::numeric_limits<std::int32_t>::min()));
}

}  // namespace
}  // namespace wirelay
