// A node keeps at most 65 connections each way, and peers are never locked
// out by that: idle connections give up their places.
#include <gtest/gtest.h>

#include <set>

#include "support/loopback.h"
#include "support/transport_access.h"
#include "transport/callback_loop.h"

namespace wirelay {
namespace {

using testing_support::AnnouncementFrom;
using testing_support::ChatPacket;
using testing_support::Eventually;
using testing_support::FullListener;
using testing_support::LoopbackNode;
using testing_support::RawPeer;
using testing_support::StreamClient;
using testing_support::StreamListener;

constexpr char kChat[] = "Chat";

std::int32_t Send(LoopbackNode& node, PACKET p) {
  return node.transport->NetASend(kPacketRecordSize, p);
}

std::vector<std::string> Collect(LoopbackNode& node) {
  std::vector<std::string> got;
  PACKET p;
  while (node.transport->NetReceive(kPacketRecordSize, p) == 0) {
    got.push_back(p.BINDATA);
    p = PACKET{};
  }
  return got;
}

std::uint32_t QueuedPackets(Transport& t) { return ReadOurNetStats(t).tables.qOutGoingPacketsList; }

std::uint32_t AcceptedConnections(Transport& t) {
  return ReadOurNetStats(t).tables.qListeningSockets;
}

std::size_t LinesWith(LoopbackNode& node, std::string_view text) {
  std::lock_guard lock(node.fixture.lines_mutex);
  return static_cast<std::size_t>(
      std::count_if(node.fixture.lines.begin(), node.fixture.lines.end(),
                    [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// Announces `count` made-up nodes, N0, N1, ..., whose stream port is `port`,
// and waits until the node lists them all.
void AnnounceMadeUpPeers(LoopbackNode& node, RawPeer& udp, int count, std::uint16_t port) {
  for (int i = 0; i < count; ++i) {
    const NetID id{9000 + i, 1, 1, port, udp.port()};
    udp.SendTo(node.DgPort(), AnnouncementFrom(id, {kChat}, "N" + std::to_string(i)));
  }
  ASSERT_TRUE(
      Eventually([&] { return node.Servers(kChat).size() == static_cast<std::size_t>(count); }));
}

std::uint16_t StreamPort(LoopbackNode& node) { return node.transport->LocalNetID().SPORT; }

// A port scanner or a broken host holding 70 idle connections open.
TEST(ConnectionLimits, IdleConnectionsDoNotLockOutARealPeer) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  LoopbackNode b(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  b.Offer(kChat);
  ASSERT_TRUE(Eventually([&] { return !b.Servers(kChat).empty(); }));
  std::vector<std::unique_ptr<StreamClient>> idle;
  // One at a time, each taken before the next: a burst would only measure
  // the kernel's short queue of connections not yet taken.
  for (int i = 0; i < 70; ++i) {
    idle.push_back(std::make_unique<StreamClient>(StreamPort(a)));
    ASSERT_TRUE(Eventually([&] {
      return i < 65
                 ? AcceptedConnections(*a.transport) == static_cast<std::uint32_t>(i + 1)
                 : LinesWith(a, "Closing the one idle longest") == static_cast<std::size_t>(i - 64);
    }));
  }

  const std::string to = b.Servers(kChat)[0].NETNAME;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(Send(b, ChatPacket(to, "n" + std::to_string(i))), 0);
  }
  std::vector<std::string> got;
  ASSERT_TRUE(Eventually([&] {
    for (auto& p : Collect(a)) got.push_back(p);
    return got.size() == 20;
  }));
  TransportTestAccess::RunTicks(*a.transport, 31);  // the acknowledgement cycle
  EXPECT_TRUE(Eventually([&] { return QueuedPackets(*b.transport) == 0; }));
}

TEST(ConnectionLimits, AConnectionThatSendsNoPacketIsClosedAfterTenTicks) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  StreamClient silent(StreamPort(a));
  ASSERT_TRUE(Eventually([&] { return AcceptedConnections(*a.transport) == 1; }));
  TransportTestAccess::RunTicks(*a.transport,
                                static_cast<int>(CallbackLoop::kFirstPacketTicks) - 1);
  EXPECT_EQ(AcceptedConnections(*a.transport), 1u);
  TransportTestAccess::RunTicks(*a.transport, 1);
  EXPECT_EQ(AcceptedConnections(*a.transport), 0u);
  EXPECT_TRUE(a.fixture.Logged("Closing a connection that sent no packet"));
}

// A hundred peers each write to one node and keep their connections open;
// the node answers each of them over a connection of its own.
TEST(ConnectionLimits, OneNodeReceivesFromAHundredPeersAndAcknowledgesEach) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  StreamListener acks;
  Log quiet{nullptr};
  std::vector<std::unique_ptr<StreamClient>> senders;
  std::set<std::string> got;
  for (int i = 0; i < 100; ++i) {
    const NetID from{7000 + i, 1, 1, acks.port(), 9};
    PACKET p = ChatPacket("PC1", "from " + std::to_string(i));
    std::vector<std::uint8_t> bytes;
    MakeRawDataPacket(
        bytes, p,
        {from, "P" + std::to_string(i), 500u + static_cast<std::uint32_t>(i), {}, kNoUnackedPacket},
        quiet);
    senders.push_back(std::make_unique<StreamClient>(StreamPort(a)));
    ASSERT_TRUE(senders.back()->Write(bytes));
    ASSERT_TRUE(Eventually([&] {
      for (auto& payload : Collect(a)) got.insert(payload);
      return got.size() == static_cast<std::size_t>(i + 1);
    })) << i;
  }

  TransportTestAccess::RunTicks(*a.transport, 31);
  std::set<std::uint32_t> acknowledged;
  ASSERT_TRUE(Eventually([&] {
    acknowledged.clear();
    for (const auto& bytes : acks.Packets()) {
      const auto parsed = ParseAckPacket(bytes);
      if (!parsed.packet) continue;
      for (const AckEntry& e : parsed.packet->entries) {
        for (std::uint32_t id = e.STARTPACKETID; id <= e.ENDPACKETID; ++id) acknowledged.insert(id);
      }
    }
    return acknowledged.size() == 100;
  }));
  EXPECT_FALSE(a.fixture.Logged("Exceeded Maximum Sending Sockets"));
}

TEST(ConnectionLimits, OneNodeSendsToAHundredPeers) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  StreamListener listener;
  RawPeer udp;
  AnnounceMadeUpPeers(a, udp, 100, listener.port());
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(Send(a, ChatPacket("N" + std::to_string(i), "x", i)), 0) << i;
    // Each is written before the next: its connection is then idle.
    ASSERT_TRUE(Eventually([&] {
      return a.transport->counters().DATAPACKETSSENT == static_cast<std::uint32_t>(i + 1);
    }));
  }
  std::set<std::int32_t> commands;
  ASSERT_TRUE(Eventually([&] {
    commands.clear();
    for (const auto& bytes : listener.Packets()) {
      if (const auto parsed = ParseDataPacket(bytes); parsed.packet)
        commands.insert(parsed.packet->COMMAND);
    }
    return commands.size() == 100;
  }));
}

// Only when every connection has packets in flight is there no place left.
TEST(ConnectionLimits, AtMost65ConnectionsWithPacketsInFlight) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  FullListener unanswered;  // connects to it never complete
  RawPeer udp;
  AnnounceMadeUpPeers(a, udp, 66, unanswered.port());
  for (int i = 0; i < 65; ++i) {
    ASSERT_EQ(Send(a, ChatPacket("N" + std::to_string(i), "x")), 0) << i;
  }
  EXPECT_EQ(Send(a, ChatPacket("N65", "x")), -29);
  EXPECT_TRUE(a.fixture.Logged("CreateSendingSocket() : ERROR: Exceeded Maximum Sending Sockets."));
}

// An idle connection is closed after a while and opened again for the next
// packet.
TEST(ConnectionLimits, AnIdleOutgoingConnectionIsClosedAndOpenedAgainWhenNeeded) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  StreamListener listener;
  RawPeer udp;
  udp.SendTo(a.DgPort(),
             AnnouncementFrom({9100, 1, 1, listener.port(), udp.port()}, {kChat}, "IDLE"));
  ASSERT_TRUE(Eventually([&] { return a.Servers(kChat).size() == 1; }));
  ASSERT_EQ(Send(a, ChatPacket("IDLE", "one")), 0);
  ASSERT_TRUE(Eventually([&] { return listener.Packets().size() == 1; }));
  TransportTestAccess::RunTicks(*a.transport, 120);
  ASSERT_EQ(Send(a, ChatPacket("IDLE", "two")), 0);
  ASSERT_TRUE(Eventually([&] { return listener.Packets().size() == 2; }));
  EXPECT_EQ(listener.Accepted(), 2u);
}

}  // namespace
}  // namespace wirelay
