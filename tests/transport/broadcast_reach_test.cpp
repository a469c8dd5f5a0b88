// Announcements on networks where some broadcast addresses have no route, as
// the limited broadcast on an office LAN without a gateway.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/loopback.h"

namespace wirelay {
namespace {

using testing_support::Ip;
using testing_support::LoopbackNode;
using testing_support::NodeFixture;
using testing_support::PortBase;
using testing_support::RawPeer;

constexpr char kChat[] = "Tarnwick_BureauTelegraph1";
constexpr char kUnreachable[] = "Error Sending BroadCast 10051 ";

// A node whose machine broadcasts to `broadcasts`, of which `unreachable`
// have no route.
LoopbackNode NodeWith(std::vector<platform::Ipv4> broadcasts,
                      std::vector<platform::Ipv4> unreachable) {
  return LoopbackNode(4, {"/netdlllogerrors"}, {}, [&](NodeFixture& f) {
    f.host.broadcasts = broadcasts;
    f.SetUnreachable(unreachable);
  });
}

// The node's network (played by 127.0.0.3) still hears it: the service is
// registered, the peer there gets the announcement, and the log names the
// address that was not reached and why.
TEST(BroadcastReach, NodeWithoutLimitedBroadcastRouteIsFoundThroughItsNetwork) {
  const RawPeer peer("127.0.0.3", static_cast<std::uint16_t>(PortBase() + 3));
  LoopbackNode a = NodeWith({Ip("255.255.255.255"), Ip("127.0.0.3")}, {Ip("255.255.255.255")});
  ASSERT_EQ(a.Offer(kChat), 0);
  EXPECT_TRUE(a.transport->Active());
  const auto heard = peer.ReceivedTypes();
  EXPECT_NE(std::find(heard.begin(), heard.end(), kICanDo), heard.end());
  EXPECT_TRUE(a.fixture.Logged(
      "NetSendBroadCast() : Error Sending BroadCast 10051 (WSAENETUNREACH) Network is "
      "unreachable."));
  EXPECT_TRUE(a.fixture.Logged("loc:i = 0 IP = 255.255.255.255"));
}

// Where a test lets the limited broadcast through, a loopback address plays
// it: tests never broadcast beyond this machine.
constexpr char kLimitedStandIn[] = "127.0.0.2";

// A broadcast fails only when no broadcast address was reached at all; even
// then the service starts, as on a machine without a network yet.
TEST(BroadcastReach, BroadcastFailsOnlyWhenNoAddressIsReached) {
  const platform::Ipv4 limited = Ip(kLimitedStandIn);
  const platform::Ipv4 own = Ip("127.0.0.3");
  struct Case {
    const char* what;
    std::vector<platform::Ipv4> unreachable;
    std::int32_t result;
  };
  const Case cases[] = {
      {"everything reached", {}, 0},
      {"limited broadcast unreachable", {limited}, 0},
      {"own network unreachable", {own}, 0},
      {"nothing reached", {limited, own}, 10051},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackNode a = NodeWith({limited, own}, c.unreachable);
    EXPECT_EQ(a.Offer(kChat), 0);
    EXPECT_EQ(a.transport->NetSendBroadCast(kICanDoNRN, kBroadcastCycle), c.result);
  }
}

// An address that stays unreachable is logged when its failure begins, not at
// every announcement; once reached again, a new failure is logged again.
TEST(BroadcastReach, LastingFailureIsLoggedOnce) {
  const platform::Ipv4 limited = Ip(kLimitedStandIn);
  LoopbackNode a = NodeWith({limited, Ip("127.0.0.3")}, {limited});
  ASSERT_EQ(a.Offer(kChat), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.transport->NetSendBroadCast(kICanDoNRN, kBroadcastCycle), 0);
  }
  EXPECT_EQ(a.fixture.CountLogged(kUnreachable), 1u);

  a.fixture.SetUnreachable({});
  EXPECT_EQ(a.transport->NetSendBroadCast(kICanDoNRN, kBroadcastCycle), 0);
  a.fixture.SetUnreachable({limited});
  EXPECT_EQ(a.transport->NetSendBroadCast(kICanDoNRN, kBroadcastCycle), 0);
  EXPECT_EQ(a.fixture.CountLogged(kUnreachable), 2u);
}

}  // namespace
}  // namespace wirelay
