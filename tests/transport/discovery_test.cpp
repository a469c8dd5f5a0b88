// Nodes on loopback finding each other, and the peer tables they keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "support/loopback.h"
#include "support/transport_access.h"

namespace wirelay {
namespace {

using testing_support::AnnouncementFrom;
using testing_support::Eventually;
using testing_support::Ip;
using testing_support::LoopbackNode;
using testing_support::PortBase;
using testing_support::RawPeer;
using testing_support::StreamListener;

constexpr char kChat[] = "Tarnwick_BureauTelegraph1";

// Scans the servers the node lists for `service` and reports whether one has the given net name;
// discovery runs on the callback thread, so callers wait on it with Eventually.
bool Lists(LoopbackNode& node, const std::string& service, const std::string& net_name) {
  for (const ServerRecord& s : node.Servers(service)) {
    if (s.NETNAME == net_name) return true;
  }
  return false;
}

TEST(Discovery, TwoNodesFindEachOthersServices) {
  LoopbackNode a;
  ASSERT_EQ(a.Offer(kChat), 0);
  ASSERT_EQ(a.Subscribe(kChat), 0);
  LoopbackNode b;
  ASSERT_EQ(b.Offer(std::string(kChat) + ",FileTransfer_BureauTelegraph"), 0);

  EXPECT_EQ(b.transport->NetName(), "pc12");  // second instance on this machine
  // Each node must list the other, so announcements and their answers travel both ways.
  ASSERT_TRUE(Eventually([&] { return Lists(a, kChat, "pc12"); }));
  ASSERT_TRUE(Eventually([&] { return Lists(b, kChat, "pc1"); }));
  const auto servers = a.Servers(kChat);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].IPSTR, "127.0.0.1");
  EXPECT_EQ(servers[0].DESCRIPTION, "Ada Lovelace");
  // The listed server carries b's whole identity, not only its name.
  EXPECT_EQ(servers[0].NETID, b.transport->LocalNetID());
  // The second service from b's comma-separated offer is listed as well.
  EXPECT_EQ(a.Servers("FileTransfer_BureauTelegraph").size(), 1u);
  // The subscriber heard of the new chat server.
  ASSERT_TRUE(Eventually([&] { return a.events.Pending() > 0; }));
  EXPECT_EQ(a.DrainEvents().front(), LoopbackNode::kNotifyEvent);
  // Neither lists itself.
  EXPECT_FALSE(Lists(a, kChat, "pc1"));
}

TEST(Discovery, AClosedDownNodeDisappearsFromItsPeers) {
  LoopbackNode a;
  a.Offer(kChat);
  a.Subscribe(kChat);
  auto b = std::make_unique<LoopbackNode>();
  b->Offer(kChat);
  ASSERT_TRUE(Eventually([&] { return Lists(a, kChat, "pc12"); }));
  a.DrainEvents();

  // The first close returns 0; the second, made once the callback thread has ended, gets -48.
  EXPECT_EQ(b->transport->NetCloseCallBackWindow(), 0);
  // Waiting here comes first: Active() is only settled once the callback thread has ended.
  b->transport->WaitForCallbackThread();
  EXPECT_FALSE(b->transport->Active());
  EXPECT_EQ(b->transport->NetCloseCallBackWindow(), -48);
  // b's goodbye makes a drop every service b offered.
  ASSERT_TRUE(Eventually([&] { return a.Servers(kChat).empty(); }));
  EXPECT_TRUE(a.EventPosted());
  // The node run stays known; only its services went.
  EXPECT_EQ(a.transport->PeerNodes().size(), 1u);
}

TEST(Discovery, ARestartedNodeReplacesItsOldRun) {
  LoopbackNode a(4, {"/netdlllogall"});
  a.Offer(kChat);
  a.Subscribe();
  RawPeer peer;
  // The fields are taken in the order that AnnouncementFrom and this test use them: the third is
  // the RUNID that run7 changes, the fourth is the stream port, and the last is the peer's
  // datagram port, where replies go.
  const NetID run6{555, 66, 6, 3000, peer.port()};
  peer.SendTo(PortBase(), AnnouncementFrom(run6, {kChat}, "PC9"));
  ASSERT_TRUE(Eventually([&] { return Lists(a, kChat, "PC9"); }));
  // Drains what the peer has received so far, so the later check sees only the traffic caused by
  // run 7.
  peer.ReceivedTypes();

  NetID run7 = run6;
  run7.RUNID = 7;
  // Events are cleared so that EventPosted reflects only the replacement of run 6 by run 7.
  a.DrainEvents();
  peer.SendTo(PortBase(), AnnouncementFrom(run7, {kChat}, "PC9"));
  ASSERT_TRUE(Eventually([&] {
    const auto nodes = a.transport->PeerNodes();
    return nodes.size() == 1 && nodes[0].NETID.RUNID == 7;
  }));
  // The service record moves to the new run along with the node record.
  EXPECT_EQ(a.Servers(kChat).at(0).NETID.RUNID, 7);
  EXPECT_TRUE(a.EventPosted());
  // Run 6's address was told, and run 7 was answered.
  const auto types = peer.ReceivedTypes();
  EXPECT_NE(std::find(types.begin(), types.end(), kICanDo), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), kICanDoBack), types.end());

  // A late packet of run 6 finds run 7 and is ignored.
  peer.SendTo(PortBase(), AnnouncementFrom(run6, {"Other"}, "PC9"));
  ASSERT_TRUE(
      Eventually([&] { return a.fixture.Logged("Found an newer RUNID = 7 already in qNetID"); }));
  EXPECT_EQ(a.Servers(kChat).size(), 1u);
}

TEST(Discovery, RepliesFollowTheAnnouncementType) {
  LoopbackNode a;
  a.Offer(kChat);
  RawPeer peer;
  const NetID id{777, 1, 1, 3001, peer.port()};
  struct Step {
    std::int32_t type;
    std::vector<std::string> services;
    bool answered;
  };
  const Step steps[] = {
      {kICanDo, {kChat}, true},              // always answered
      {kICanDoNRN, {kChat}, false},          // nothing changed
      {kICanDoNRN, {kChat, "Extra"}, true},  // one service more
      {kICanDoBack, {kChat}, false},         // never answered
  };
  for (const Step& step : steps) {
    // The same NetID is used at every step, so each announcement is compared with what the node
    // already holds from the step before.
    peer.SendTo(PortBase(), AnnouncementFrom(id, step.services, "PC7", step.type));
    const auto types = peer.ReceivedTypes();
    const bool answered = std::find(types.begin(), types.end(), kICanDoBack) != types.end();
    EXPECT_EQ(answered, step.answered)
        << "type " << step.type << " with " << step.services.size() << " services";
  }
}

TEST(Discovery, SecondNodeWithTheSameNameGetsALetter) {
  LoopbackNode a;
  a.Offer(kChat);
  RawPeer p1, p2, p3;
  // Three different identities share one name. Only the first keeps it; the others get letters in
  // the order they are heard.
  p1.SendTo(PortBase(), AnnouncementFrom({1, 1, 1, 1, p1.port()}, {kChat}, "PC1X"));
  p2.SendTo(PortBase(), AnnouncementFrom({2, 2, 1, 1, p2.port()}, {kChat}, "PC1X"));
  p3.SendTo(PortBase(), AnnouncementFrom({3, 3, 1, 1, p3.port()}, {kChat}, "PC1X"));
  ASSERT_TRUE(Eventually([&] { return a.transport->PeerNodes().size() == 3; }));
  std::vector<std::string> names;
  for (const auto& n : a.transport->PeerNodes()) names.push_back(n.UNIQUENETNAME);
  EXPECT_EQ(names, (std::vector<std::string>{"PC1X", "PC1XA", "PC1XB"}));
}

// The letter never takes a name past 80 characters, where a send could no
// longer name the node.
TEST(Discovery, ALetterKeepsAnEightyCharacterNameWithinEighty) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  // An 80-character name: adding a letter would make it 81 characters, so the letter takes the
  // place of the last character instead.
  const std::string name = std::string(79, 'P') + "Q";
  RawPeer peers[3];
  StreamListener streams[3];
  for (std::int32_t i = 0; i < 3; ++i) {
    const NetID id{i + 1, i + 1, 1, streams[i].port(), peers[i].port()};
    peers[i].SendTo(PortBase(), AnnouncementFrom(id, {kChat}, name));
    // Each announcement is waited for before the next one is sent, so which node gets which letter
    // is fixed.
    ASSERT_TRUE(Eventually([&] { return a.transport->PeerNodes().size() == i + 1u; }));
  }
  std::vector<std::string> names;
  for (const auto& n : a.transport->PeerNodes()) names.push_back(n.UNIQUENETNAME);
  EXPECT_EQ(names, (std::vector<std::string>{name, std::string(79, 'P') + "A",
                                             std::string(79, 'P') + "B"}));

  // A packet to the second node's name reaches the second node.
  PACKET packet;
  packet.TONETNAME = names[1];
  packet.SERVICENAME = kChat;
  packet.BINDATA = "hello";
  packet.BINDATALEN = 5;
  ASSERT_EQ(a.transport->NetASend(kPacketRecordSize, packet), 0);
  ASSERT_TRUE(Eventually([&] { return !streams[1].Packets().empty(); }));
  // The data packet carries the sender's NetID at byte 24. It must be a's identity, and it must
  // arrive at the second listener only.
  EXPECT_EQ(NetID::ReadFrom(streams[1].Packets()[0], 24), a.transport->LocalNetID());
  EXPECT_TRUE(streams[0].Packets().empty());
}

// A flood of announcements from made-up nodes fills the tables only up to
// their caps; a node with a packet queued to it is kept, and a real peer is
// still found and still delivers.
TEST(Discovery, AFloodOfMadeUpNodesLeavesTheTablesBoundedAndRealPeersServed) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  ASSERT_EQ(a.Offer(kChat), 0);
  // WAITING's stream port belongs to a listener built with false. The packet queued to WAITING is
  // what should keep that node through the flood.
  StreamListener waiting(false);
  RawPeer quiet;
  const NetID waited_for{42, 42, 1, waiting.port(), quiet.port()};
  quiet.SendTo(PortBase(), AnnouncementFrom(waited_for, {kChat}, "WAITING"));
  ASSERT_TRUE(Eventually([&] { return Lists(a, kChat, "WAITING"); }));
  PACKET queued;
  queued.TONETNAME = "WAITING";
  queued.SERVICENAME = kChat;
  queued.BINDATA = "kept";
  queued.BINDATALEN = 4;
  ASSERT_EQ(a.transport->NetASend(kPacketRecordSize, queued), 0);

  for (std::int32_t i = 0; i < 20000; ++i) {
    const NetID made_up{0x5000 + i, i, 1, 4000, 4001};
    TransportTestAccess::n_acceptNewMsg(
        *a.transport, "DataGram", AnnouncementFrom(made_up, {kChat, "Files"}, "FLOOD", kICanDoBack),
        Ip("127.0.0.9"));
  }
  // The node table stops exactly at its cap. The service table only has to stay within its own
  // cap.
  EXPECT_EQ(a.transport->PeerNodes().size(), kMaxPeerNodes);
  EXPECT_LE(a.transport->PeerServices().size(), kMaxPeerServices);
  EXPECT_TRUE(Lists(a, kChat, "WAITING"));
  {
    std::lock_guard lock(a.fixture.lines_mutex);
    // A full table is logged once, not once for every announcement turned away.
    EXPECT_EQ(std::count_if(a.fixture.lines.begin(), a.fixture.lines.end(),
                            [](const std::string& l) {
                              return l.find("tables are full") != std::string::npos;
                            }),
              1);
  }

  LoopbackNode b(4, {"/netdlllogerrors"});
  ASSERT_EQ(b.Offer(kChat), 0);
  // A real peer started after the flood is still found in both directions, even though the tables
  // are full.
  ASSERT_TRUE(Eventually([&] { return Lists(a, kChat, "pc12") && Lists(b, kChat, "pc1"); }));
  PACKET hello;
  hello.TONETNAME = "pc1";
  hello.SERVICENAME = kChat;
  hello.BINDATA = "hello";
  hello.BINDATALEN = 5;
  ASSERT_EQ(b.transport->NetASend(kPacketRecordSize, hello), 0);
  PACKET got;
  ASSERT_TRUE(Eventually([&] { return a.transport->NetReceive(kPacketRecordSize, got) == 0; }));
  EXPECT_EQ(got.BINDATA, "hello");
  // The table is still at its cap after b was added, so b took the place of a made-up node.
  EXPECT_EQ(a.transport->PeerNodes().size(), kMaxPeerNodes);
}

TEST(Discovery, OwnAnnouncementsAreIgnored) {
  LoopbackNode a;
  a.Offer(kChat);
  // Its own broadcast, as heard back from the loopback address.
  a.transport->NetSendBroadCast(kICanDo, kBroadcastPlain);
  EXPECT_TRUE(a.transport->PeerNodes().empty());
  const auto own = AnnouncementFrom(a.transport->LocalNetID(), {kChat}, "pc1");
  // An announcement carrying the node's own identity is accepted without error but adds no peer.
  EXPECT_EQ(TransportTestAccess::n_acceptNewMsg(*a.transport, "DataGram", own, Ip("127.0.0.1")), 0);
  EXPECT_TRUE(a.transport->PeerNodes().empty());
}

// Whoever reads the log can tell which networks an announcement reached.
TEST(Discovery, TheLogNamesEveryAddressAnAnnouncementWentTo) {
  // The first argument allows 3 instances. Each broadcast address is therefore sent to on 3
  // datagram ports, and the log line for each address says so.
  LoopbackNode a(3, {"/netdlllogall"}, {}, [](testing_support::NodeFixture& f) {
    f.host.broadcasts = {Ip("127.0.0.1"), Ip("127.0.0.2")};
  });
  ASSERT_EQ(a.Offer(kChat), 0);
  EXPECT_TRUE(a.fixture.Logged("NetSendBroadCast() : Broadcast to 127.0.0.1 at 3 DGPorts"));
  EXPECT_TRUE(a.fixture.Logged("NetSendBroadCast() : Broadcast to 127.0.0.2 at 3 DGPorts"));
}

// A node that went quiet is marked inactive at the announcement cycle 59
// minutes after it was last heard, asked again with growing pauses, and
// active again as soon as it speaks.
TEST(Discovery, SilentNodesGoInactiveAndComeBack) {
  LoopbackNode a;
  a.Offer(kChat);
  a.Subscribe(kChat);
  // Nodes at 127.0.0.1 are never asked; this one sits at another address,
  // on an announcement port, so the node's own asking reaches it.
  const auto port = static_cast<std::uint16_t>(PortBase() + 3);
  RawPeer peer("127.0.0.2", port);
  const NetID id{888, 8, 1, 3002, port};
  // The time of day is in hundredths plus one: 9 × 360000 = 3240000 hundredths is 09:00:00.
  a.fixture.clock.time_of_day = 9 * 360000 + 1;  // 09:00:00
  peer.SendTo(PortBase(), AnnouncementFrom(id, {kChat}, "PC8"));
  ASSERT_TRUE(Eventually([&] { return Lists(a, kChat, "PC8"); }));
  peer.ReceivedTypes();
  a.DrainEvents();

  // 59 × 6000 hundredths is 59 minutes after the node was last heard, which is not yet enough to
  // mark it inactive.
  a.fixture.clock.time_of_day = 9 * 360000 + 59 * 6000 + 1;  // 09:59:00: not yet
  // 1201 ticks are run so that the check made at the announcement cycle gets its turn.
  TransportTestAccess::RunTicks(*a.transport, 1201);
  EXPECT_EQ(TransportTestAccess::InactiveServicesCount(*a.transport), 0);

  a.fixture.clock.time_of_day = 10 * 360000 + 1;  // 10:00:00
  TransportTestAccess::RunTicks(*a.transport, 1201);
  // Sixty minutes of silence marks the node's one service inactive and removes it from the server
  // list.
  EXPECT_EQ(TransportTestAccess::InactiveServicesCount(*a.transport), 1);
  EXPECT_TRUE(a.Servers(kChat).empty());
  EXPECT_FALSE(a.DrainEvents().empty());
  // Going inactive also sends the node an ICanDo to its own address and port.
  const auto asked = peer.ReceivedTypes();
  EXPECT_NE(std::find(asked.begin(), asked.end(), kICanDo), asked.end());

  // Retries: 9 ticks after the reset, then 10, 12, ...
  EXPECT_EQ(TransportTestAccess::RetryInterval(*a.transport), 800);
  TransportTestAccess::RunTicks(*a.transport, 9);
  EXPECT_EQ(TransportTestAccess::RetryInterval(*a.transport), 960);
  // The retry made at the ninth tick reached the peer.
  EXPECT_NE(peer.ReceivedTypes(), std::vector<std::int32_t>{});
  TransportTestAccess::RunTicks(*a.transport, 10);
  EXPECT_EQ(TransportTestAccess::RetryInterval(*a.transport), 1152);

  // An ICanDoBack from the silent node is enough to list it again and clear every inactive mark.
  peer.SendTo(PortBase(), AnnouncementFrom(id, {kChat}, "PC8", kICanDoBack));
  ASSERT_TRUE(Eventually([&] { return Lists(a, kChat, "PC8"); }));
  EXPECT_EQ(TransportTestAccess::InactiveServicesCount(*a.transport), 0);
}

TEST(Discovery, MidnightLowersTheLastHeardTimes) {
  LoopbackNode a(4, {"/netdlllogall"});
  a.Offer(kChat);
  RawPeer peer;
  // 23 × 360000 + 50 × 6000 hundredths plus one is 23:50.
  a.fixture.clock.time_of_day = 23 * 360000 + 50 * 6000 + 1;  // 23:50
  peer.SendTo(PortBase(), AnnouncementFrom({999, 9, 1, 3003, peer.port()}, {kChat}, "PC6"));
  ASSERT_TRUE(Eventually([&] { return Lists(a, kChat, "PC6"); }));
  a.fixture.clock.day_number += 1;
  // The day advances and the time of day becomes 00:10, so a raw comparison would make 23:50 look
  // like it was in the future.
  a.fixture.clock.time_of_day = 10 * 6000 + 1;  // 00:10 the next day
  TransportTestAccess::RunTicks(*a.transport, 1201);
  EXPECT_TRUE(a.fixture.Logged("Attention. Adjusted qNetID times over midnight"));
  // At midnight the stored time is shifted down by a day, which leaves it below zero, ten minutes
  // before the new day began.
  EXPECT_LT(a.transport->PeerNodes().at(0).LASTTIMEOFCANDORECEIVED, 0);
  EXPECT_EQ(TransportTestAccess::InactiveServicesCount(*a.transport), 0);  // heard 20 minutes ago
}

TEST(Discovery, ASendErrorMarksTheNodeInactiveOnce) {
  LoopbackNode a(4, {"/netdlllogall"});
  a.Offer(kChat);
  RawPeer peer;
  const NetID id{1234, 5, 1, 3004, peer.port()};
  peer.SendTo(PortBase(), AnnouncementFrom(id, {kChat, "Files"}, "PC5"));
  ASSERT_TRUE(Eventually([&] { return Lists(a, kChat, "PC5"); }));
  // A send error marks both services of the node inactive, Chat and Files, hence the count of 2.
  TransportTestAccess::HandleSendError(*a.transport, 10061, id);
  EXPECT_EQ(TransportTestAccess::InactiveServicesCount(*a.transport), 2);
  a.fixture.ClearLog();
  // A second error for a node already inactive changes nothing and only logs that there is nothing
  // to do.
  TransportTestAccess::HandleSendError(*a.transport, 10061, id);
  EXPECT_TRUE(a.fixture.Logged("HandleSendError() : Nothing to do."));
  EXPECT_EQ(TransportTestAccess::InactiveServicesCount(*a.transport), 2);

  // Traffic from an inactive node makes the retries run at every tick.
  TransportTestAccess::CheckIfServiceIsActive(*a.transport, id);
  // A retry interval of 0 means a retry at every tick.
  EXPECT_EQ(TransportTestAccess::RetryInterval(*a.transport), 0);
}

// A node on two networks is heard from two addresses; it stays one node at
// one address. A node that really moved is followed.
TEST(Discovery, ANodeOnTwoNetworksStaysPutAndAMovedNodeIsFollowed) {
  LoopbackNode a(4, {"/netdlllogall"});
  a.Offer(kChat);
  a.Subscribe();
  RawPeer first("127.0.0.2", 0);
  // The second socket is bound to the first one's port at another address, so both look like the
  // datagram port the NetID names.
  RawPeer second("127.0.0.3", first.port());
  const NetID id{4321, 4, 1, 3005, first.port()};
  // NRN announcements are used, so replies depend only on whether anything changed.
  first.SendTo(PortBase(), AnnouncementFrom(id, {kChat}, "MULTI", kICanDoNRN));
  ASSERT_TRUE(Eventually([&] { return a.transport->PeerNodes().size() == 1; }));
  second.SendTo(PortBase(), AnnouncementFrom(id, {kChat}, "MULTI", kICanDoNRN));
  ASSERT_TRUE(Eventually([&] { return a.fixture.Logged("Also reachable at IP = 127.0.0.3"); }));
  // The node stays at the address it was first heard from. The second address is only logged.
  EXPECT_EQ(a.transport->PeerNodes().at(0).IP, Ip("127.0.0.2"));
  a.DrainEvents();

  // Twenty minutes on, the burst arrives the other way round.
  a.fixture.clock.time_of_day += 120000;
  a.fixture.ClearLog();
  second.SendTo(PortBase(), AnnouncementFrom(id, {kChat}, "MULTI", kICanDoNRN));
  ASSERT_TRUE(Eventually([&] { return a.fixture.Logged("Also reachable at IP = 127.0.0.3"); }));
  ASSERT_TRUE(Eventually([&] { return a.fixture.Logged("No need to send I Can Do Back"); }));
  a.fixture.ClearLog();
  first.SendTo(PortBase(), AnnouncementFrom(id, {kChat}, "MULTI", kICanDoNRN));
  ASSERT_TRUE(Eventually([&] { return a.fixture.Logged("No need to send I Can Do Back"); }));
  EXPECT_EQ(a.transport->PeerNodes().size(), 1u);
  EXPECT_EQ(a.transport->PeerNodes().at(0).IP, Ip("127.0.0.2"));
  // Hearing the node from both addresses, in either order, posts no event: nothing about the node
  // changed.
  EXPECT_TRUE(a.DrainEvents().empty());

  // It moves: a new address, the old one quiet.
  a.fixture.clock.time_of_day += 120000;
  RawPeer moved("127.0.0.4");
  moved.SendTo(PortBase(), AnnouncementFrom(id, {kChat}, "MULTI", kICanDoNRN));
  // Only the new address is heard after another 20 minutes, so the node record moves there, and
  // subscribers are told.
  ASSERT_TRUE(Eventually([&] { return a.transport->PeerNodes().at(0).IP == Ip("127.0.0.4"); }));
  EXPECT_TRUE(a.EventPosted());
}

}  // namespace
}  // namespace wirelay

namespace wirelay {
namespace {

// A live node drops every malformed datagram with its error line, keeps its
// tables as they were, and still answers the next good announcement.
TEST(Discovery, MalformedDatagramsChangeNothingOnALiveNode) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  ASSERT_EQ(a.Offer(kChat), 0);
  RawPeer peer;
  const NetID id{2468, 2, 1, 3006, peer.port()};
  peer.SendTo(PortBase(), AnnouncementFrom(id, {kChat}, "GOOD"));
  ASSERT_TRUE(Eventually([&] { return Lists(a, kChat, "GOOD"); }));
  peer.ReceivedTypes();

  // Builds a valid announcement from another identity, named EVIL, and applies one change to it,
  // so each case differs from a good packet in a single field.
  auto changed = [&](auto change) {
    auto p = AnnouncementFrom({1357, 1, 1, 1, peer.port()}, {"Evil"}, "EVIL");
    change(p);
    return p;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> packet;
    const char* line;
  };
  const Case cases[] = {
      {"too short", std::vector<std::uint8_t>(10, 12), "New Msg. The Data is too short."},
      {"wrong version", changed([](auto& p) { PutI32(p, 0, 13); }), "Incompatable packet version"},
      {"unknown type", changed([](auto& p) { PutI32(p, 4, 7); }),
       "Unknown PacketType. PacketType = 7"},
      {"lying length", changed([](auto& p) { PutI32(p, 8, 5000); }),
       "Sent and received bytes are different. Sent = 5000"},
      {"shorter than its header", changed([](auto& p) {
         // The packet is cut to 50 bytes and its stated length is made to match, so only the
         // 68-byte minimum for a header is broken.
         p.resize(50);
         PutI32(p, 8, 50);
       }),
       "Recieved = 50 Min = 68"},
      {"name outside", changed([](auto& p) { PutI16(p, 42, 2000); }), "FROMNETNAME2 = 2000"},
      {"services outside", changed([](auto& p) { PutI16(p, 44, 0); }), "SERVICENAME1 = 0"},
      {"data too short", changed([](auto& p) { PutI32(p, 4, kDataPacket); }),
       "n_AcceptDataPacket()"},
      {"ack not whole entries", changed([](auto& p) { PutI32(p, 4, kAcknowledge); }),
       "n_acceptAckPacket()"},
  };
  const auto nodes_before = a.transport->PeerNodes().size();
  const auto services_before = a.transport->PeerServices().size();
  for (const Case& c : cases) {
    peer.SendTo(PortBase(), c.packet);
    EXPECT_TRUE(Eventually([&] { return a.fixture.Logged(c.line); })) << c.what;
  }
  EXPECT_EQ(a.transport->PeerNodes().size(), nodes_before);
  EXPECT_EQ(a.transport->PeerServices().size(), services_before);
  // None of the malformed datagrams is answered.
  EXPECT_TRUE(peer.ReceivedTypes().empty());

  peer.SendTo(PortBase(), AnnouncementFrom(id, {kChat}, "GOOD"));
  // The next good announcement from the known identity is still answered, with exactly one
  // ICanDoBack.
  EXPECT_EQ(peer.ReceivedTypes(), std::vector<std::int32_t>{kICanDoBack});
}

}  // namespace
}  // namespace wirelay
