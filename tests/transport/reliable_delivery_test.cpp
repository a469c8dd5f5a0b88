// Packets between nodes on loopback: delivered once, in order, and written
// again until acknowledged.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/loopback.h"
#include "support/transport_access.h"

namespace wirelay {
namespace {

using testing_support::AnnouncementFrom;
using testing_support::ChatPacket;
using testing_support::Eventually;
using testing_support::LoopbackNode;
using testing_support::PortBase;
using testing_support::RawPeer;
using testing_support::StreamListener;

constexpr char kChat[] = "Chat";

// Record counts of the transport's tables, from its statistics.
enum Table { kOutgoingList, kReceivedList, kReceivedBase };

std::uint32_t Records(Transport& t, Table table) {
  const TableCounts tables = ReadOurNetStats(t).tables;
  switch (table) {
    case kOutgoingList:
      return tables.qOutGoingPacketsList;
    case kReceivedList:
      return tables.qReceivedPacketsList;
    case kReceivedBase:
      return tables.qReceivedPacketsBase;
  }
  return 0;
}

std::uint32_t QueuedPackets(Transport& t) { return Records(t, kOutgoingList); }

// A payload whose every byte depends on its place and on `seed`, so that a
// byte lost, repeated or taken from another packet shows.
std::string Payload(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 31 + i / 256 + static_cast<std::size_t>(seed) * 7) & 0xFF);
  }
  return bytes;
}

std::int32_t Send(Transport& t, PACKET p) { return t.NetASend(kPacketRecordSize, p); }

// Everything that reached `node`'s chat service so far.
std::vector<PACKET> Collect(LoopbackNode& node) {
  std::vector<PACKET> got;
  PACKET p;
  while (node.transport->NetReceive(kPacketRecordSize, p) == 0) {
    got.push_back(p);
    p = PACKET{};
  }
  return got;
}

// Two nodes that list each other's chat service.
struct Pair {
  Pair() {
    a.Offer(kChat);
    b.Offer(kChat);
    EXPECT_TRUE(
        Eventually([&] { return a.Servers(kChat).size() == 1 && b.Servers(kChat).size() == 1; }));
  }
  LoopbackNode a{4, {"/netdlllogerrors"}};
  LoopbackNode b{4, {"/netdlllogerrors"}};
};

TEST(ReliableDelivery, APacketIsDeliveredAcknowledgedAndAnswered) {
  Pair pair;
  ASSERT_EQ(Send(*pair.a.transport, ChatPacket("pc12", "hello")), 0);
  std::vector<PACKET> got;
  ASSERT_TRUE(Eventually([&] {
    for (auto& p : Collect(pair.b)) got.push_back(p);
    return !got.empty();
  }));
  EXPECT_EQ(got[0].BINDATA, "hello");
  EXPECT_EQ(got[0].FROMNETNAME, "pc1");
  EXPECT_EQ(got[0].DIRECTRESPONSE, pair.a.transport->LocalNetID());
  EXPECT_EQ(got[0].FROMIP, "127.0.0.1");
  EXPECT_EQ(QueuedPackets(*pair.a.transport), 1u);  // until the acknowledgement comes

  TransportTestAccess::RunTicks(*pair.b.transport, 31);  // the acknowledgement cycle
  ASSERT_TRUE(Eventually([&] { return QueuedPackets(*pair.a.transport) == 0; }));

  // The answer goes back by the received record with the response bit.
  PACKET answer = got[0];
  answer.BINDATA = "hi";
  answer.BINDATALEN = 2;
  answer.OPTIONS |= kNetResponse;
  ASSERT_EQ(pair.b.transport->NetASend(kPacketRecordSize, answer), 0);
  EXPECT_EQ(answer.OPTIONS & kNetResponse, 0);
  std::vector<PACKET> back;
  ASSERT_TRUE(Eventually([&] {
    for (auto& p : Collect(pair.a)) back.push_back(p);
    return !back.empty();
  }));
  EXPECT_EQ(back[0].BINDATA, "hi");
  EXPECT_EQ(back[0].TONETNAME, "pc1");
  EXPECT_EQ(back[0].FROMNETNAME, "pc12");
}

TEST(ReliableDelivery, TenThousandPacketsArriveExactlyOnceAndInOrder) {
  Pair pair;
  constexpr int kCount = 10000;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(Send(*pair.a.transport, ChatPacket("pc12", std::to_string(i), i)), 0);
  }
  std::vector<std::int32_t> commands;
  ASSERT_TRUE(Eventually(
      [&] {
        for (auto& p : Collect(pair.b)) commands.push_back(p.COMMAND);
        return commands.size() >= kCount;
      },
      std::chrono::seconds(30)));
  TransportTestAccess::RunTicks(*pair.b.transport, 31);
  ASSERT_TRUE(Eventually([&] { return QueuedPackets(*pair.a.transport) == 0; }));
  for (auto& p : Collect(pair.b)) commands.push_back(p.COMMAND);
  ASSERT_EQ(commands.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(commands[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(pair.b.transport->counters().DATAPACKETSDUPLICATESRECEIVED, 0u);
}

// A peer whose stream port is a plain listener: it reads our packets and
// never acknowledges them.
struct SilentPeer {
  explicit SilentPeer(LoopbackNode& node, std::uint32_t guid, bool reading = true)
      : listener(reading), id{static_cast<std::int32_t>(guid), 1, 1, listener.port(), udp.port()} {
    udp.SendTo(PortBase(), AnnouncementFrom(id, {kChat}, "SILENT" + std::to_string(guid)));
    EXPECT_TRUE(Eventually([&] { return !node.Servers(kChat).empty(); }));
  }
  RawPeer udp;
  StreamListener listener;
  NetID id;
};

// A send refused before it is queued takes no packet id: the packets that do
// go out carry 1, 2, ... with no gap.
TEST(ReliableDelivery, RefusedSendsKeepTheirPacketId) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  SilentPeer peer(a, 503);
  Transport& t = *a.transport;
  PACKET response = ChatPacket("", "x");
  response.OPTIONS = kNetResponse;  // without anyone to respond to
  EXPECT_EQ(Send(t, response), -18);
  EXPECT_EQ(Send(t, ChatPacket("nobody", "x")), -12);
  ASSERT_EQ(Send(t, ChatPacket("SILENT503", "first")), 0);
  PACKET too_long = ChatPacket("SILENT503", "");
  too_long.BINDATALEN = static_cast<std::int32_t>(kMaxBinData) + 1;
  too_long.BINDATA.assign(kMaxBinData + 1, 'x');
  EXPECT_EQ(Send(t, too_long), -22);
  ASSERT_EQ(Send(t, ChatPacket("SILENT503", "second")), 0);

  ASSERT_TRUE(Eventually([&] { return peer.listener.Packets().size() == 2; }));
  std::vector<std::pair<std::uint32_t, std::string>> written;
  for (const auto& bytes : peer.listener.Packets()) {
    const auto parsed = ParseDataPacket(bytes);
    ASSERT_TRUE(parsed.packet) << parsed.error;
    written.emplace_back(parsed.packet->PACKETID,
                         std::string(parsed.packet->BINDATA.begin(), parsed.packet->BINDATA.end()));
  }
  EXPECT_EQ(written,
            (std::vector<std::pair<std::uint32_t, std::string>>{{1, "first"}, {2, "second"}}));
}

TEST(ReliableDelivery, AnUnacknowledgedPacketIsWrittenAgainAfter70Seconds) {
  LoopbackNode a(4, {"/netdlllogall"});
  a.Offer(kChat);
  SilentPeer peer(a, 501);
  ASSERT_EQ(Send(*a.transport, ChatPacket("SILENT501", "are you there")), 0);
  ASSERT_TRUE(Eventually([&] { return peer.listener.Packets().size() == 1; }));

  a.fixture.clock.time_of_day += 6900;  // 69 seconds: not yet
  TransportTestAccess::RunTicks(*a.transport, 31);
  // A packet sent after the ticks comes next on the stream unless they wrote
  // the first one again.
  ASSERT_EQ(Send(*a.transport, ChatPacket("SILENT501", "marker")), 0);
  ASSERT_TRUE(Eventually([&] { return peer.listener.Packets().size() >= 2; }));
  const auto bytes = peer.listener.Packets()[1];
  const auto second = ParseDataPacket(bytes);
  ASSERT_TRUE(second.packet);
  EXPECT_EQ(std::string(second.packet->BINDATA.begin(), second.packet->BINDATA.end()), "marker");

  a.fixture.clock.time_of_day += 200;  // 71 seconds: the first is due, the marker is not
  TransportTestAccess::RunTicks(*a.transport, 31);
  ASSERT_TRUE(Eventually([&] { return peer.listener.Packets().size() == 3; }));
  const auto packets = peer.listener.Packets();
  EXPECT_EQ(packets[0], packets[2]);  // the same bytes, the same packet id
  EXPECT_EQ(a.transport->counters().RESENTOUTGOINGPACKETS, 1u);
  EXPECT_TRUE(a.fixture.Logged("Some packets need to be resent."));
}

TEST(ReliableDelivery, ARepeatIsDroppedAndAcknowledgedAtTheNextTick) {
  Pair pair;
  Transport& b = *pair.b.transport;
  // The same data packet twice on one stream, as after a lost acknowledgement.
  Log quiet{nullptr};
  PACKET p = ChatPacket("pc12", "twice");
  std::vector<std::uint8_t> bytes(kMaxDataPacketSize);
  const NetID sender{777, 7, 1, 3200, 3201};
  bytes.resize(static_cast<std::size_t>(
      MakeRawDataPacket(bytes, p, {sender, "PC7", 41, {}, kNoUnackedPacket}, quiet)));
  EXPECT_EQ(TransportTestAccess::n_acceptNewMsg(b, "test", bytes, testing_support::Ip("127.0.0.9")),
            0);
  EXPECT_EQ(TransportTestAccess::n_acceptNewMsg(b, "test", bytes, testing_support::Ip("127.0.0.9")),
            0);
  EXPECT_EQ(Collect(pair.b).size(), 1u);
  EXPECT_EQ(b.counters().DATAPACKETSDUPLICATESRECEIVED, 1u);
  // The repeat is acknowledged at the very next tick.
  EXPECT_EQ(QueuedPackets(b), 0u);
  TransportTestAccess::RunTicks(b, 1);
  EXPECT_EQ(QueuedPackets(b), 1u);
}

TEST(ReliableDelivery, ARestartedReceiverGetsWhatIsSentToItsNewRun) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  auto b = std::make_unique<LoopbackNode>();
  b->Offer(kChat);
  ASSERT_TRUE(Eventually([&] { return a.Servers(kChat).size() == 1; }));
  const NetID first_run = b->transport->LocalNetID();

  // The same user starts the program again: same identity store, next run.
  testing_support::MemoryKeyValueStore kept = b->fixture.store;
  b.reset();
  ASSERT_TRUE(Eventually([&] { return a.Servers(kChat).empty(); }));
  LoopbackNode again;
  again.fixture.store = kept;
  again.transport.reset();
  again.transport = again.fixture.Start();
  again.Option(kNetSetDgPort, std::to_string(PortBase()));
  again.Option(kNetSetSPort, std::to_string(PortBase() + 20));
  again.Option(kNetSetMaxInstances, "4");
  again.Offer(kChat);
  ASSERT_EQ(again.transport->LocalNetID().RUNID, first_run.RUNID + 1);
  ASSERT_TRUE(Eventually([&] {
    const auto servers = a.Servers(kChat);
    return servers.size() == 1 && servers[0].NETID.RUNID == first_run.RUNID + 1;
  }));
  ASSERT_EQ(Send(*a.transport, ChatPacket(a.Servers(kChat)[0].NETNAME, "welcome back")), 0);
  std::vector<PACKET> got;
  ASSERT_TRUE(Eventually([&] {
    for (auto& p : Collect(again)) got.push_back(p);
    return !got.empty();
  }));
  EXPECT_EQ(got[0].BINDATA, "welcome back");
  EXPECT_EQ(a.transport->PeerNodes().size(), 1u);
}

// A peer that does not read makes the writes partial; every packet still
// arrives whole, in order, once it reads again.
TEST(ReliableDelivery, PartialWritesContinueWhereTheyStopped) {
  LoopbackNode a(4, {"/netdlllogall"});
  a.Offer(kChat);
  SilentPeer peer(a, 502, false);
  constexpr int kCount = 1500;  // 24 MB, more than loopback buffers hold
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(Send(*a.transport, ChatPacket("SILENT502", Payload(16000, i), i)), 0);
  }
  peer.listener.StartReading();
  ASSERT_TRUE(Eventually([&] { return peer.listener.Packets().size() == kCount; },
                         std::chrono::seconds(20)));
  EXPECT_TRUE(a.fixture.Logged("Not all data sent now (more will be sent later)."));
  const auto packets = peer.listener.Packets();
  for (int i = 0; i < kCount; ++i) {
    const auto parsed = ParseDataPacket(packets[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(parsed.packet) << i << ": " << parsed.error;
    EXPECT_EQ(parsed.packet->COMMAND, i);
    EXPECT_TRUE(std::string(parsed.packet->BINDATA.begin(), parsed.packet->BINDATA.end()) ==
                Payload(16000, i))
        << "payload of packet " << i;
  }
}

}  // namespace
}  // namespace wirelay

namespace wirelay {
namespace {

// Data packets from a made-up node whose stream port is a listener, so the
// acknowledgements it is sent can be read.
struct AcknowledgedPeer {
  explicit AcknowledgedPeer(LoopbackNode& receiver, std::int32_t guid = 31337)
      : node(receiver), id_{guid, 1, 2, listener.port(), 9} {}

  // A data packet whose command is its packet id.
  void Deliver(std::uint32_t id, std::uint32_t lowest_unacked = kNoUnackedPacket,
               const char* from = "127.0.0.1") {
    DeliverAs(id_, ChatPacket("pc1", "data", static_cast<std::int32_t>(id)), id, lowest_unacked,
              from);
  }
  void Deliver(const PACKET& p, std::uint32_t id) { DeliverAs(id_, p, id, kNoUnackedPacket); }
  // A data packet of the peer's run before this one, which the receiver
  // ignores: it is counted, but neither recorded nor acknowledged.
  void DeliverFromAnOlderRun() {
    NetID older = id_;
    --older.RUNID;
    DeliverAs(older, ChatPacket("pc1", "data"), 1, kNoUnackedPacket);
  }
  // The commands of the packets that reached the service so far.
  std::vector<std::int32_t> Delivered() {
    std::vector<std::int32_t> commands;
    PACKET p;
    while (node.transport->NetReceive(kPacketRecordSize, p) == 0) commands.push_back(p.COMMAND);
    return commands;
  }
  // The acknowledgement packets that reached the listener, parsed.
  std::vector<AckPacket> Acks() {
    std::vector<AckPacket> acks;
    for (const auto& bytes : listener.Packets()) {
      auto parsed = ParseAckPacket(bytes);
      if (parsed.packet) acks.push_back(*parsed.packet);
    }
    return acks;
  }

  LoopbackNode& node;
  StreamListener listener;
  NetID id_;

 private:
  void DeliverAs(const NetID& from, PACKET p, std::uint32_t id, std::uint32_t lowest_unacked,
                 const char* address = "127.0.0.1") {
    Log quiet{nullptr};
    std::vector<std::uint8_t> bytes;
    MakeRawDataPacket(bytes, p,
                      {from, "ACKED" + std::to_string(from.GUID1), id, {}, lowest_unacked}, quiet);
    TransportTestAccess::n_acceptNewMsg(*node.transport, "test", bytes,
                                        testing_support::Ip(address));
  }
};

// Each packet of a set goes through the receiving step on its own, and the
// service collects what it can right after: a packet is handed out only
// once those before it in its set have been.
TEST(ReliableDelivery, AnOrderedSetIsHandedOutInOrderWhateverItsArrivalOrder) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  AcknowledgedPeer peer(a);
  struct Case {
    std::vector<std::int32_t> arrival;
    std::vector<std::vector<std::int32_t>> collected;  // after each arrival
  };
  const Case cases[] = {
      {{0, 2, 1}, {{0}, {}, {1, 2}}},
      {{1, 0}, {{}, {0, 1}}},
      {{0, 1, 2}, {{0}, {1}, {2}}},
  };
  std::uint32_t id = 0;
  std::int32_t set = 0;
  for (const Case& c : cases) {
    ++set;
    const std::int32_t last = *std::max_element(c.arrival.begin(), c.arrival.end());
    for (std::size_t i = 0; i < c.arrival.size(); ++i) {
      const std::int32_t n = c.arrival[i];
      PACKET p = ChatPacket("pc1", "part", n);  // the command names the part
      p.SETNUMBER = set;
      p.PACKETNUMBER = n;
      p.OPTIONS = kOrderedSet | (n == last ? kLastOfSet : 0);
      peer.Deliver(p, ++id);
      EXPECT_EQ(peer.Delivered(), c.collected[i]) << "set " << set << ", after part " << n;
    }
  }
}

TEST(Acknowledgements, ConsecutiveIdsFoldIntoRanges) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  AcknowledgedPeer peer(a);
  for (std::uint32_t id : {5u, 6u, 7u, 9u}) peer.Deliver(id);
  TransportTestAccess::RunTicks(*a.transport, 31);
  ASSERT_TRUE(Eventually([&] { return peer.Acks().size() == 1; }));
  const AckPacket ack = peer.Acks()[0];
  EXPECT_EQ(ack.entries, (std::vector<AckEntry>{{kReceivedRange, 5, 7}, {kReceivedRange, 9, 9}}));
  EXPECT_EQ(ack.FROMNETID, a.transport->LocalNetID());
  EXPECT_EQ(ack.LOWESTUNACKPACKETID, kNoUnackedPacket);  // nothing waits for the peer
}

// 1001 separate ids in one cycle go out as two packets: 1000 entries, then 1.
TEST(Acknowledgements, AThousandEntriesFillOnePacket) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  AcknowledgedPeer peer(a);
  // Every 50th data packet counted would send what is pending at once, so
  // each of those comes from an older run of the peer, which sends nothing.
  std::vector<AckEntry> expected;
  std::uint32_t counted = 0;
  for (std::uint32_t i = 0; i < 1001; ++i) {
    if (++counted % 50 == 0) {
      peer.DeliverFromAnOlderRun();
      ++counted;
    }
    const std::uint32_t id = 10 + 2 * i;
    peer.Deliver(id);
    expected.push_back({kReceivedRange, id, id});
  }
  ASSERT_EQ(a.transport->counters().DATAPACKETSRECEIVED, counted);
  EXPECT_EQ(a.transport->counters().ACKPACKETSSENT, 0u);
  EXPECT_EQ(peer.Delivered().size(), 1001u);

  TransportTestAccess::RunTicks(*a.transport, 31);
  std::vector<AckPacket> acks;
  ASSERT_TRUE(Eventually([&] {
    acks = peer.Acks();
    std::size_t entries = 0;
    for (const AckPacket& ack : acks) entries += ack.entries.size();
    return entries >= 1001;
  }));
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0].entries.size(), kMaxAcksInPackets);
  std::vector<AckEntry> sent = acks[0].entries;
  sent.insert(sent.end(), acks[1].entries.begin(), acks[1].entries.end());
  EXPECT_EQ(sent, expected);
}

// A node whose address is unknown ends the cycle; the ids of the nodes after
// it are acknowledged in the next cycle, not lost.
TEST(Acknowledgements, IdsACycleDidNotReachWaitForTheNext) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  AcknowledgedPeer nowhere(a, 0x10);  // first in byte order
  AcknowledgedPeer later(a, 0x20);
  nowhere.Deliver(1, kNoUnackedPacket, "0.0.0.0");
  later.Deliver(5);
  later.Deliver(6);
  TransportTestAccess::RunTicks(*a.transport, 31);
  EXPECT_TRUE(a.fixture.Logged("SendAcknowledges() : IP Address Not Found"));

  // Heard from an address after the first one was silent long enough.
  a.fixture.clock.time_of_day += 26 * 60 * 100;
  nowhere.Deliver(2, kNoUnackedPacket, "127.0.0.2");
  TransportTestAccess::RunTicks(*a.transport, 31);
  ASSERT_TRUE(Eventually([&] { return !later.Acks().empty(); }));
  EXPECT_EQ(later.Acks()[0].entries, (std::vector<AckEntry>{{kReceivedRange, 5, 6}}));
}

// The sender's LowestUnAckPacketID lets the receiver forget the ids below
// it, and a late repeat of one of those is still dropped and acknowledged.
TEST(Acknowledgements, TheSendersLowestOutstandingIdLetsTheReceiverForget) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  AcknowledgedPeer peer(a);
  Transport& t = *a.transport;
  for (std::uint32_t id = 1; id <= 4; ++id) peer.Deliver(id);
  EXPECT_EQ(Records(t, kReceivedList), 4u);
  EXPECT_EQ(Records(t, kReceivedBase), 0u);

  struct Step {
    std::uint32_t id;
    std::uint32_t lowest;
    std::uint32_t list_after;
    std::uint32_t bases_after;
  };
  const Step steps[] = {
      {5, 3, 3, 1},                 // 1 and 2 forgotten: 3, 4, 5 kept
      {6, kNoUnackedPacket, 4, 1},  // waits for nothing: nothing changes
      {7, 2, 5, 1},                 // not above the base: nothing changes
      {1, 3, 6, 1},                 // a late repeat below the base, recorded again
  };
  for (const Step& s : steps) {
    peer.Deliver(s.id, s.lowest);
    EXPECT_EQ(Records(t, kReceivedList), s.list_after) << "after id " << s.id;
    EXPECT_EQ(Records(t, kReceivedBase), s.bases_after) << "after id " << s.id;
  }
  EXPECT_EQ(peer.Delivered(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(t.counters().DATAPACKETSDUPLICATESRECEIVED, 1u);

  // 2 was forgotten before it was acknowledged; the repeat of 1 is
  // acknowledged again.
  TransportTestAccess::RunTicks(t, 31);
  ASSERT_TRUE(Eventually([&] { return !peer.Acks().empty(); }));
  EXPECT_EQ(peer.Acks()[0].entries,
            (std::vector<AckEntry>{{kReceivedRange, 1, 1}, {kReceivedRange, 3, 7}}));
}

TEST(Acknowledgements, AReceivedRangeReleasesOnlyQueuedPackets) {
  Pair pair;
  Transport& a = *pair.a.transport;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Send(a, ChatPacket("pc12", "x")), 0);
  ASSERT_TRUE(Eventually([&] { return a.counters().DATAPACKETSSENT == 3; }));
  // A hostile range over every id, and a reversed one, from the peer.
  std::vector<std::uint8_t> bytes(kMaxAckPacketSize);
  bytes.resize(MakeRawAckPacket(
      bytes, {pair.b.transport->LocalNetID(),
              kNoUnackedPacket,
              {{kReceivedRange, 3, 1}, {kRequestRange, 1, 3}, {kReceivedRange, 2, 4294967295u}}}));
  EXPECT_EQ(TransportTestAccess::n_acceptNewMsg(a, "test", bytes, testing_support::Ip("127.0.0.1")),
            0);
  EXPECT_EQ(QueuedPackets(a), 1u);  // id 1 is still waiting
}

TEST(AnnouncementSends, LargeDatagramsAreSentWithAWarning) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  // Each start announces; the sixth name of 80 makes the announcement 569
  // bytes (six names and their commas, the node's name and description).
  for (int i = 0; i < 5; ++i) ASSERT_EQ(a.Offer(std::string(80, static_cast<char>('a' + i))), 0);
  EXPECT_FALSE(a.fixture.Logged("Warning. DataGram Packet size"));  // 488 bytes
  ASSERT_EQ(a.Offer(std::string(80, 'f')), 0);
  EXPECT_TRUE(
      a.fixture.Logged("Warning. DataGram Packet size = 569. This is larger than recommended"));
}

TEST(AnnouncementSends, RepliesGoByTcpWhenTheBackProtocolSaysSo) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  ASSERT_EQ(a.Option(kNetSetBackProtocol, "1"), 0);
  a.Offer(kChat);
  RawPeer udp;
  StreamListener stream;
  udp.SendTo(PortBase(),
             AnnouncementFrom({4444, 4, 1, stream.port(), udp.port()}, {kChat}, "TCPPEER"));
  ASSERT_TRUE(Eventually([&] { return stream.Packets().size() == 1; }));
  const auto reply = ParseAnnouncement(stream.Packets()[0]);
  ASSERT_TRUE(reply.packet);
  EXPECT_EQ(reply.packet->PACKETTYPE, kICanDoBack);
  EXPECT_EQ(reply.packet->services, std::vector<std::string>{kChat});
}

}  // namespace
}  // namespace wirelay
