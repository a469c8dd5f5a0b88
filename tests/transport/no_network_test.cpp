// Nodes on a machine without a network, as at log-in before the Wi-Fi
// connects: they start all the same, and are found as soon as it comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/loopback.h"
#include "support/transport_access.h"

namespace wirelay {
namespace {

using testing_support::AnnouncementFrom;
using testing_support::Eventually;
using testing_support::Ip;
using testing_support::LoopbackNode;
using testing_support::NodeFixture;
using testing_support::PortBase;
using testing_support::RawPeer;

constexpr char kChat[] = "Tarnwick_BureauTelegraph1";
constexpr std::chrono::milliseconds kQuiet{100};

// Loopback addresses play the broadcast addresses: tests never broadcast
// beyond this machine. The peer listens on the office network's one.
constexpr char kLimited[] = "127.0.0.2";
constexpr char kOffice[] = "127.0.0.3";

LoopbackNode NodeWithout(std::vector<platform::Ipv4> unreachable, std::int32_t error = 10051) {
  return LoopbackNode(4, {"/netdlllogerrors"}, {}, [&](NodeFixture& f) {
    f.host.broadcasts = {Ip(kLimited), Ip(kOffice)};
    f.SetUnreachable(unreachable, error);
  });
}

bool Lists(LoopbackNode& node, const std::string& net_name) {
  const auto servers = node.Servers(kChat);
  return std::any_of(servers.begin(), servers.end(),
                     [&](const ServerRecord& s) { return s.NETNAME == net_name; });
}

bool Announces(const std::vector<std::uint8_t>& packet, std::string_view service) {
  return packet.size() >= 8 && GetI32(packet, 4) == kICanDo &&
         std::search(packet.begin(), packet.end(), service.begin(), service.end()) != packet.end();
}

// Every broadcast address fails as having no route: the service still starts,
// the failure is logged once however many ticks pass, and the first tick
// after the network comes announces the service; the node then knows its new
// address as its own and lists the peer that answers.
TEST(NoNetwork, NodeStartedWithoutNetworkIsFoundWhenItComes) {
  const RawPeer peer(kOffice, static_cast<std::uint16_t>(PortBase() + 3));
  LoopbackNode a = NodeWithout({Ip(kLimited), Ip(kOffice)});
  ASSERT_EQ(a.Offer(kChat), 0);
  EXPECT_TRUE(a.transport->Active());
  TransportTestAccess::RunTicks(*a.transport, 5);
  EXPECT_TRUE(peer.ReceivedTypes(kQuiet).empty());
  EXPECT_EQ(a.fixture.CountLogged("NetSendBroadCast() : This machine has no network."), 1u);
  EXPECT_EQ(a.fixture.CountLogged("Error Sending BroadCast 10051 "), 2u);  // once per address

  a.fixture.host.interfaces.push_back(Ip("192.168.7.20"));
  a.fixture.SetUnreachable({});
  TransportTestAccess::RunTicks(*a.transport, 1);
  const auto heard = peer.Receive();
  ASSERT_TRUE(heard);
  EXPECT_TRUE(Announces(*heard, kChat));
  EXPECT_TRUE(a.fixture.Logged("Information: The network has come."));
  const auto own = a.transport->LocalIPs();
  EXPECT_NE(std::find(own.begin(), own.end(), Ip("192.168.7.20")), own.end());
  const auto itself = AnnouncementFrom(a.transport->LocalNetID(), {kChat}, "pc1");
  TransportTestAccess::n_acceptNewMsg(*a.transport, "DataGram", itself, Ip("192.168.7.20"));
  EXPECT_TRUE(a.transport->PeerNodes().empty());

  peer.SendTo(a.DgPort(),
              AnnouncementFrom({777, 1, 1, 3001, peer.port()}, {kChat}, "PC7", kICanDoBack));
  EXPECT_TRUE(Eventually([&] { return Lists(a, "PC7"); }));
  // Once through, the tick no longer announces.
  TransportTestAccess::RunTicks(*a.transport, 3);
  EXPECT_TRUE(peer.ReceivedTypes(kQuiet).empty());
}

// Only a machine without a network starts regardless; every other failure of
// the first announcement still fails the start with its code, and the
// broadcast itself reports the failure either way.
TEST(NoNetwork, OnlyMissingNetworkLetsTheStartGoOn) {
  struct Case {
    const char* what;
    std::int32_t error;
    std::int32_t start;
  };
  const Case cases[] = {
      {"network unreachable", 10051, 0},       {"network down", 10050, 0},
      {"host unreachable", 10065, 0},          {"address not available", 10049, 0},
      {"broadcast not allowed", 10013, 10013}, {"no buffer space", 10055, 10055},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackNode a = NodeWithout({Ip(kLimited), Ip(kOffice)}, c.error);
    EXPECT_EQ(a.Offer(kChat), c.start);
    EXPECT_EQ(a.transport->NetSendBroadCast(kICanDoNRN, kBroadcastCycle), c.error);
  }
}

// A node whose network went away is announced again at the first tick after
// it is back, not at the next announcement cycle twenty minutes on.
TEST(NoNetwork, NodeThatLostItsNetworkAnnouncesWhenItIsBack) {
  const RawPeer peer(kOffice, static_cast<std::uint16_t>(PortBase() + 3));
  LoopbackNode a = NodeWithout({Ip(kLimited)});
  ASSERT_EQ(a.Offer(kChat), 0);
  ASSERT_FALSE(peer.ReceivedTypes(kQuiet).empty());

  a.fixture.SetUnreachable({Ip(kLimited), Ip(kOffice)});
  TransportTestAccess::RunTicks(*a.transport, 1201);  // the announcement cycle
  EXPECT_TRUE(peer.ReceivedTypes(kQuiet).empty());
  a.fixture.SetUnreachable({Ip(kLimited)});
  TransportTestAccess::RunTicks(*a.transport, 1);
  const auto heard = peer.Receive();
  ASSERT_TRUE(heard);
  EXPECT_TRUE(Announces(*heard, kChat));
}

}  // namespace
}  // namespace wirelay
