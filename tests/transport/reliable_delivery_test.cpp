// Packets between nodes on loopback: delivered once, in order, and written
// again until acknowledged.
#include <gtest/gtest.h>

#include <set>

#include "support/loopback.h"

namespace wirelay {
namespace {

using testing_support::AnnouncementFrom;
using testing_support::Eventually;
using testing_support::LoopbackNode;
using testing_support::PortBase;
using testing_support::RawPeer;
using testing_support::StreamListener;

constexpr char kChat[] = "Chat";

std::uint32_t QueuedPackets(Transport& t) {
  std::string buffer(433, ' ');
  t.NetOptions(kNetGetStats, std::span<char>(buffer.data(), buffer.size()));
  return GetU32(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), 433), 64);
}

PACKET Packet(const std::string& to, const std::string& payload, std::int32_t command = 1) {
  PACKET p;
  p.TONETNAME = to;
  p.SERVICENAME = kChat;
  p.BINDATA = payload;
  p.BINDATALEN = static_cast<std::int32_t>(payload.size());
  p.COMMAND = command;
  return p;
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
    EXPECT_TRUE(Eventually([&] { return a.Servers(kChat).size() == 1 && b.Servers(kChat).size() == 1; }));
  }
  LoopbackNode a{4, {"/netdlllogerrors"}};
  LoopbackNode b{4, {"/netdlllogerrors"}};
};

TEST(ReliableDelivery, APacketIsDeliveredAcknowledgedAndAnswered) {
  Pair pair;
  ASSERT_EQ(Send(*pair.a.transport, Packet("pc12", "hello")), 0);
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

  pair.b.transport->RunTicks(31);  // the acknowledgement cycle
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

TEST(ReliableDelivery, RefusedSendsKeepTheirPacketId) {
  Pair pair;
  Transport& a = *pair.a.transport;
  EXPECT_EQ(Send(a, Packet("nobody", "x")), -12);
  PACKET response = Packet("", "x");
  response.OPTIONS = kNetResponse;
  EXPECT_EQ(Send(a, response), -18);
  ASSERT_EQ(Send(a, Packet("pc12", "first")), 0);
  std::vector<PACKET> got;
  ASSERT_TRUE(Eventually([&] {
    for (auto& p : Collect(pair.b)) got.push_back(p);
    return !got.empty();
  }));
  // The refused sends took no id: the first packet sent is id 1.
  pair.b.transport->RunTicks(31);
  ASSERT_TRUE(Eventually([&] { return QueuedPackets(a) == 0; }));
  EXPECT_EQ(a.counters().DATAPACKETSSENT, 1u);
}

TEST(ReliableDelivery, TenThousandPacketsArriveExactlyOnceAndInOrder) {
  Pair pair;
  constexpr int kCount = 10000;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(Send(*pair.a.transport, Packet("pc12", std::to_string(i), i)), 0);
  }
  std::vector<std::int32_t> commands;
  ASSERT_TRUE(Eventually(
      [&] {
        for (auto& p : Collect(pair.b)) commands.push_back(p.COMMAND);
        return commands.size() >= kCount;
      },
      std::chrono::seconds(30)));
  pair.b.transport->RunTicks(31);
  ASSERT_TRUE(Eventually([&] { return QueuedPackets(*pair.a.transport) == 0; }));
  for (auto& p : Collect(pair.b)) commands.push_back(p.COMMAND);
  ASSERT_EQ(commands.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(commands[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(pair.b.transport->counters().DATAPACKETSDUPLICATESRECEIVED, 0u);
}

TEST(ReliableDelivery, AnOrderedSetArrivesInOrder) {
  Pair pair;
  for (int n = 0; n < 5; ++n) {
    PACKET p = Packet("pc12", "part " + std::to_string(n));
    p.SETNUMBER = 7;
    p.PACKETNUMBER = n;
    p.OPTIONS = kOrderedSet | (n == 4 ? kLastOfSet : 0);
    ASSERT_EQ(Send(*pair.a.transport, p), 0);
  }
  std::vector<std::int32_t> numbers;
  ASSERT_TRUE(Eventually([&] {
    for (auto& p : Collect(pair.b)) numbers.push_back(p.PACKETNUMBER);
    return numbers.size() == 5;
  }));
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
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

TEST(ReliableDelivery, AnUnacknowledgedPacketIsWrittenAgainAfter70Seconds) {
  LoopbackNode a(4, {"/netdlllogall"});
  a.Offer(kChat);
  SilentPeer peer(a, 501);
  ASSERT_EQ(Send(*a.transport, Packet("SILENT501", "are you there")), 0);
  ASSERT_TRUE(Eventually([&] { return peer.listener.Packets().size() == 1; }));

  a.fixture.clock.time_of_day += 6900;  // 69 seconds: not yet
  a.transport->RunTicks(31);
  // A packet sent after the ticks comes next on the stream unless they wrote
  // the first one again.
  ASSERT_EQ(Send(*a.transport, Packet("SILENT501", "marker")), 0);
  ASSERT_TRUE(Eventually([&] { return peer.listener.Packets().size() >= 2; }));
  const auto bytes = peer.listener.Packets()[1];
  const auto second = ParseDataPacket(bytes);
  ASSERT_TRUE(second.packet);
  EXPECT_EQ(std::string(second.packet->BINDATA.begin(), second.packet->BINDATA.end()), "marker");

  a.fixture.clock.time_of_day += 200;  // 71 seconds: the first is due, the marker is not
  a.transport->RunTicks(31);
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
  PACKET p = Packet("pc12", "twice");
  std::vector<std::uint8_t> bytes(kMaxDataPacketSize);
  const NetID sender{777, 7, 1, 3200, 3201};
  bytes.resize(static_cast<std::size_t>(
      MakeRawDataPacket(bytes, p, {sender, "PC7", 41, {}, kNoUnackedPacket}, quiet)));
  EXPECT_EQ(b.n_acceptNewMsg("test", bytes, testing_support::Ip("127.0.0.9")), 0);
  EXPECT_EQ(b.n_acceptNewMsg("test", bytes, testing_support::Ip("127.0.0.9")), 0);
  EXPECT_EQ(Collect(pair.b).size(), 1u);
  EXPECT_EQ(b.counters().DATAPACKETSDUPLICATESRECEIVED, 1u);
  // The repeat is acknowledged at the very next tick.
  EXPECT_EQ(QueuedPackets(b), 0u);
  b.RunTicks(1);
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
  ASSERT_EQ(Send(*a.transport, Packet(a.Servers(kChat)[0].NETNAME, "welcome back")), 0);
  std::vector<PACKET> got;
  ASSERT_TRUE(Eventually([&] {
    for (auto& p : Collect(again)) got.push_back(p);
    return !got.empty();
  }));
  EXPECT_EQ(got[0].BINDATA, "welcome back");
  EXPECT_EQ(a.transport->PeerNodes().size(), 1u);
}

TEST(ReliableDelivery, AtMost65OutgoingConnections) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  StreamListener listener(false);
  RawPeer udp;
  for (int i = 0; i < 66; ++i) {
    const NetID id{9000 + i, 1, 1, listener.port(), udp.port()};
    udp.SendTo(PortBase(), AnnouncementFrom(id, {kChat}, "N" + std::to_string(i)));
  }
  ASSERT_TRUE(Eventually([&] { return a.Servers(kChat).size() == 66; }));
  for (int i = 0; i < 65; ++i) ASSERT_EQ(Send(*a.transport, Packet("N" + std::to_string(i), "x")), 0) << i;
  EXPECT_EQ(Send(*a.transport, Packet("N65", "x")), -29);
  EXPECT_TRUE(a.fixture.Logged("CreateSendingSocket() : ERROR: Exceeded Maximum Sending Sockets."));
  ASSERT_TRUE(Eventually([&] { return listener.Accepted() == 65; }));
}

// A peer that does not read makes the writes partial; every packet still
// arrives whole, in order, once it reads again.
TEST(ReliableDelivery, PartialWritesContinueWhereTheyStopped) {
  LoopbackNode a(4, {"/netdlllogall"});
  a.Offer(kChat);
  SilentPeer peer(a, 502, false);
  constexpr int kCount = 1500;  // 24 MB, more than loopback buffers hold
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(Send(*a.transport, Packet("SILENT502", std::string(16000, static_cast<char>('a' + i % 26)), i)), 0);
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
    EXPECT_EQ(parsed.packet->BINDATA.size(), 16000u);
    EXPECT_EQ(parsed.packet->BINDATA[0], 'a' + i % 26);
  }
}

}  // namespace
}  // namespace wirelay

namespace wirelay {
namespace {

// Data packets from a made-up node whose stream port is a listener, so the
// acknowledgements it is sent can be read.
struct AcknowledgedPeer {
  explicit AcknowledgedPeer(LoopbackNode& receiver) : node(receiver) {}

  void Deliver(std::uint32_t id, std::uint32_t lowest_unacked = kNoUnackedPacket) {
    Log quiet{nullptr};
    PACKET p = Packet("pc1", "data");
    std::vector<std::uint8_t> bytes;
    MakeRawDataPacket(bytes, p, {id_, "ACKED", id, {}, lowest_unacked}, quiet);
    node.transport->n_acceptNewMsg("test", bytes, testing_support::Ip("127.0.0.1"));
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
  NetID id_{31337, 1, 1, listener.port(), 9};
};

TEST(Acknowledgements, ConsecutiveIdsFoldIntoRanges) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  AcknowledgedPeer peer(a);
  for (std::uint32_t id : {5u, 6u, 7u, 9u}) peer.Deliver(id);
  a.transport->RunTicks(31);
  ASSERT_TRUE(Eventually([&] { return peer.Acks().size() == 1; }));
  const AckPacket ack = peer.Acks()[0];
  EXPECT_EQ(ack.entries, (std::vector<AckEntry>{{kReceivedRange, 5, 7}, {kReceivedRange, 9, 9}}));
  EXPECT_EQ(ack.FROMNETID, a.transport->LocalNetID());
  EXPECT_EQ(ack.LOWESTUNACKPACKETID, kNoUnackedPacket);  // nothing waits for the peer
}

TEST(Acknowledgements, AThousandEntriesFillOnePacket) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  AcknowledgedPeer peer(a);
  // 1001 ids with gaps; the 50th, 100th, ... packet sends what is pending at
  // once, so count the entries over every acknowledgement sent.
  for (std::uint32_t i = 0; i < 1001; ++i) peer.Deliver(10 + 2 * i);
  a.transport->RunTicks(31);
  std::size_t entries = 0;
  ASSERT_TRUE(Eventually([&] {
    entries = 0;
    for (const AckPacket& ack : peer.Acks()) entries += ack.entries.size();
    return entries == 1001;
  }));
  for (const AckPacket& ack : peer.Acks()) EXPECT_LE(ack.entries.size(), kMaxAcksInPackets);
}

TEST(Acknowledgements, TheSendersLowestOutstandingIdLetsTheReceiverForget) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  a.Offer(kChat);
  AcknowledgedPeer peer(a);
  for (std::uint32_t id = 1; id <= 4; ++id) peer.Deliver(id);
  PACKET p;
  while (a.transport->NetReceive(kPacketRecordSize, p) == 0) {
  }
  // The sender now waits only for 3 and up: 1 and 2 are forgotten, and a
  // late repeat of 1 is recognised all the same.
  peer.Deliver(5, 3);
  peer.Deliver(1, 3);
  EXPECT_EQ(a.transport->counters().DATAPACKETSDUPLICATESRECEIVED, 1u);
  EXPECT_EQ(a.transport->NetReceive(kPacketRecordSize, p), 0);  // 5
  EXPECT_EQ(a.transport->NetReceive(kPacketRecordSize, p), -13);
}

TEST(Acknowledgements, AReceivedRangeReleasesOnlyQueuedPackets) {
  Pair pair;
  Transport& a = *pair.a.transport;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Send(a, Packet("pc12", "x")), 0);
  ASSERT_TRUE(Eventually([&] { return a.counters().DATAPACKETSSENT == 3; }));
  // A hostile range over every id, and a reversed one, from the peer.
  std::vector<std::uint8_t> bytes(kMaxAckPacketSize);
  bytes.resize(MakeRawAckPacket(
      bytes, {pair.b.transport->LocalNetID(), kNoUnackedPacket,
              {{kReceivedRange, 3, 1}, {kRequestRange, 1, 3}, {kReceivedRange, 2, 4294967295u}}}));
  EXPECT_EQ(a.n_acceptNewMsg("test", bytes, testing_support::Ip("127.0.0.1")), 0);
  EXPECT_EQ(QueuedPackets(a), 1u);  // id 1 is still waiting
}

TEST(AnnouncementSends, LargeDatagramsAreSentWithAWarning) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  // Each start announces; the sixth name of 80 makes the announcement 569
  // bytes (six names and their commas, the node's name and description).
  for (int i = 0; i < 5; ++i) ASSERT_EQ(a.Offer(std::string(80, static_cast<char>('a' + i))), 0);
  EXPECT_FALSE(a.fixture.Logged("Warning. DataGram Packet size"));  // 488 bytes
  ASSERT_EQ(a.Offer(std::string(80, 'f')), 0);
  EXPECT_TRUE(a.fixture.Logged("Warning. DataGram Packet size = 569. This is larger than recommended"));
}

TEST(AnnouncementSends, RepliesGoByTcpWhenTheBackProtocolSaysSo) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  ASSERT_EQ(a.Option(kNetSetBackProtocol, "1"), 0);
  a.Offer(kChat);
  RawPeer udp;
  StreamListener stream;
  udp.SendTo(PortBase(), AnnouncementFrom({4444, 4, 1, stream.port(), udp.port()}, {kChat}, "TCPPEER"));
  ASSERT_TRUE(Eventually([&] { return stream.Packets().size() == 1; }));
  const auto reply = ParseAnnouncement(stream.Packets()[0]);
  ASSERT_TRUE(reply.packet);
  EXPECT_EQ(reply.packet->PACKETTYPE, kICanDoBack);
  EXPECT_EQ(reply.packet->services, std::vector<std::string>{kChat});
}

}  // namespace
}  // namespace wirelay
