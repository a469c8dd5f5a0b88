// The callback thread's sockets: binding, accepting and cutting streams.
#include "transport/callback_loop.h"

#include <gtest/gtest.h>

#include <set>

#include "support/loopback.h"

namespace wirelay {
namespace {

using testing_support::Eventually;
using testing_support::LoopbackNode;
using testing_support::PortBase;
using testing_support::StreamClient;

std::vector<std::uint8_t> DataPacket(const std::string& payload) {
  static std::uint32_t id = 0;
  Log quiet{nullptr};
  PACKET p;
  p.SERVICENAME = "Chat";
  p.BINDATA = payload;
  p.BINDATALEN = static_cast<std::int32_t>(payload.size());
  std::vector<std::uint8_t> bytes(kMaxDataPacketSize);
  bytes.resize(static_cast<std::size_t>(
      MakeRawDataPacket(bytes, p, {{9, 9, 1, 1, 1}, "PC9", ++id, {}, kNoUnackedPacket}, quiet)));
  return bytes;
}

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(node.Offer("Chat"), 0); }
  std::uint16_t StreamPort() const { return node.transport->LocalNetID().SPORT; }

  // Collects what reached the service so far; returns how many in all.
  std::size_t Received() {
    PACKET p;
    p.SERVICENAME = "Chat";
    while (node.transport->NetReceive(kPacketRecordSize, p) == 0) payloads.push_back(p.BINDATA);
    return payloads.size();
  }

  LoopbackNode node{4, {"/netdlllogerrors"}};
  std::vector<std::string> payloads;
};

TEST_F(StreamTest, PacketsAreCutFromTheStreamInOrder) {
  StreamClient client(StreamPort());
  ASSERT_TRUE(client.connected());
  // Two packets in one write.
  auto both = DataPacket("one");
  const auto two = DataPacket("two");
  both.insert(both.end(), two.begin(), two.end());
  ASSERT_TRUE(client.Write(both));
  // One packet over three writes.
  std::string long_payload(5000, '\0');
  for (std::size_t i = 0; i < long_payload.size(); ++i) {
    long_payload[i] = static_cast<char>(i * 31 + i / 256);  // a byte out of place shows
  }
  const auto three = DataPacket(long_payload);
  ASSERT_TRUE(client.Write(std::span(three).first(10)));
  ASSERT_TRUE(client.Write(std::span(three).subspan(10, 2000)));
  ASSERT_TRUE(Eventually([&] { return Received() == 2; }));
  ASSERT_TRUE(client.Write(std::span(three).subspan(2010)));
  ASSERT_TRUE(Eventually([&] { return Received() == 3; }));
  EXPECT_EQ(payloads[0], "one");
  EXPECT_EQ(payloads[1], "two");
  EXPECT_TRUE(payloads[2] == long_payload);
}

TEST_F(StreamTest, BrokenStreamsAreClosedAtOnce) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* line;
  };
  std::vector<std::uint8_t> wrong_version(8, 0);
  PutI32(wrong_version, 0, 11);
  std::vector<std::uint8_t> tiny(24, ' ');
  PutI32(tiny, 0, 12);
  PutI32(tiny, 8, 24);
  std::vector<std::uint8_t> huge(24, ' ');
  PutI32(huge, 0, 12);
  PutI32(huge, 8, 70000);
  const Case cases[] = {
      {"another protocol, short", wrong_version, "received compatability = 11 should be 12"},
      {"length below a header and one byte", tiny, "PacketLength = 24 Closing Socket."},
      {"length above the buffer", huge, "PacketLength = 70000 Closing Socket."},
  };
  for (const Case& c : cases) {
    StreamClient client(StreamPort());
    ASSERT_TRUE(client.connected()) << c.what;
    ASSERT_TRUE(client.Write(c.bytes));
    EXPECT_TRUE(client.ClosedByPeer()) << c.what;
    EXPECT_TRUE(node.fixture.Logged(c.line)) << c.what;
  }
  // The node still reads streams.
  StreamClient good(StreamPort());
  ASSERT_TRUE(good.Write(DataPacket("still here")));
  EXPECT_TRUE(Eventually([&] { return Received() == 1; }));
}

// Peers keep connections open while idle: a new one takes the place of the
// one idle longest, and the others stay.
TEST_F(StreamTest, The66thConnectionTakesThePlaceOfTheIdlest) {
  std::vector<std::unique_ptr<StreamClient>> clients;
  for (int i = 0; i < 65; ++i) {
    clients.push_back(std::make_unique<StreamClient>(StreamPort()));
    ASSERT_TRUE(clients.back()->Write(DataPacket("c" + std::to_string(i))));
    ASSERT_TRUE(Eventually([&] { return Received() == static_cast<std::size_t>(i + 1); }));
  }
  auto stats = [&] { return ReadOurNetStats(*node.transport).tables.qListeningSockets; };
  EXPECT_EQ(stats(), 65u);
  ASSERT_TRUE(clients.front()->Write(DataPacket("first again")));  // now client 1 is the idlest
  ASSERT_TRUE(Eventually([&] { return Received() == 66; }));

  StreamClient extra(StreamPort());
  ASSERT_TRUE(extra.Write(DataPacket("newcomer")));
  ASSERT_TRUE(Eventually([&] { return Received() == 67; }));
  EXPECT_EQ(payloads.back(), "newcomer");
  EXPECT_EQ(stats(), 65u);
  EXPECT_TRUE(clients[1]->ClosedByPeer());
  ASSERT_TRUE(clients.front()->Write(DataPacket("still open")));
  EXPECT_TRUE(Eventually([&] { return Received() == 68; }));
}

// A callback loop on its own, counting the packets it passes on.
struct BareLoop final : LoopEvents {
  BareLoop() { loop.Start(); }
  ~BareLoop() override {
    loop.PostCloseDown();
    loop.Join();
  }
  void OnLoopStarted() override {}
  void OnPacket(std::string_view, std::span<const std::uint8_t>, platform::Ipv4) override {
    ++packets;
  }
  void OnTick() override {}
  void OnOutgoingWritable(std::uint64_t) override {}
  void OnOutgoingClosed(std::uint64_t, std::int32_t) override {}
  void OnCloseDown() override {}
  void OnLoopEnded() override {}

  Log quiet{nullptr};
  NetCounters counters;
  std::atomic<int> packets{0};
  CallbackLoop loop{quiet, counters, *this, [](std::int32_t) { return std::string(); }, {}};
};

// A packet answered before the node's identity carries the ports it bound
// gets an answer naming the ports of another instance.
TEST(SocketLoading, NothingIsReadBeforeTheNodeListens) {
  BareLoop bare;
  CallbackLoop::Binding binding;
  ASSERT_EQ(bare.loop.LoadSockets(PortBase(), PortBase() + 20, 4, binding), 0);
  testing_support::RawPeer peer;
  peer.SendTo(binding.dg_port, std::vector<std::uint8_t>(40, 12));
  // Two turns of the loop: a datagram it were reading would be passed on by then.
  bare.loop.RunOnLoop([] {});
  bare.loop.RunOnLoop([] {});
  EXPECT_EQ(bare.packets, 0);
  bare.loop.Listen();
  EXPECT_TRUE(Eventually([&] { return bare.packets == 1; }));
}

// Copies started together on one machine: each gets ports of its own, and
// none fails because another bound the same stream port a moment earlier.
TEST(SocketLoading, LoopsLoadingTogetherEachTakePortsOfTheirOwn) {
  constexpr int kLoops = 16;
  // The clash needs two binds to fall between one bind and its listen:
  // several rounds make a missed one show.
  for (int round = 0; round < 30; ++round) {
    std::vector<std::unique_ptr<BareLoop>> loops;
    for (int i = 0; i < kLoops; ++i) loops.push_back(std::make_unique<BareLoop>());
    std::vector<CallbackLoop::Binding> bindings(kLoops);
    std::vector<std::int32_t> results(kLoops, -1);
    std::atomic<int> waiting{kLoops};
    std::vector<std::thread> threads;
    for (int i = 0; i < kLoops; ++i) {
      threads.emplace_back([&, i] {
        --waiting;
        while (waiting > 0) std::this_thread::yield();
        results[i] = loops[i]->loop.LoadSockets(PortBase(), PortBase() + 20, kLoops, bindings[i]);
      });
    }
    for (std::thread& t : threads) t.join();
    std::set<std::uint16_t> dg_ports;
    std::set<std::uint16_t> s_ports;
    for (int i = 0; i < kLoops; ++i) {
      ASSERT_EQ(results[i], 0) << "round " << round << " loop " << i;
      dg_ports.insert(bindings[i].dg_port);
      s_ports.insert(bindings[i].s_port);
    }
    ASSERT_EQ(dg_ports.size(), std::size_t{kLoops});
    ASSERT_EQ(s_ports.size(), std::size_t{kLoops});
  }
}

TEST(SocketLoading, TakenPortsMoveTheNodeToTheNextOnes) {
  LoopbackNode first;
  ASSERT_EQ(first.Offer("Chat"), 0);
  LoopbackNode second;
  ASSERT_EQ(second.Offer("Chat"), 0);
  const NetID id = second.transport->LocalNetID();
  EXPECT_EQ(id.DGPORT, PortBase() + 1);
  EXPECT_EQ(id.SPORT, PortBase() + 21);
  EXPECT_EQ(second.transport->NetName(), "pc12");
  std::string buffer(10, ' ');
  second.transport->NetOptions(kNetGetDgInstance, std::span<char>(buffer.data(), buffer.size()));
  EXPECT_EQ(buffer.substr(0, 2), "1 ");
}

TEST(SocketLoading, MoreInstancesThanAllowedAreRefused) {
  LoopbackNode first(1);
  ASSERT_EQ(first.Offer("Chat"), 0);
  LoopbackNode second(1, {"/netdlllogerrors"});
  EXPECT_EQ(second.Offer("Chat"), -3);
  EXPECT_TRUE(second.fixture.Logged(
      "LoadWirelaySockets() : Error: Max Instances Reached! Up to 1 instances are allowed"));
  EXPECT_TRUE(second.fixture.Logged("NetSetService() : LoadWirelaySockets returned -3"));
}

TEST(SocketLoading, ARefusedNodeClosesWithoutAGoodbye) {
  LoopbackNode first(1);
  ASSERT_EQ(first.Offer("Chat"), 0);
  LoopbackNode second(1, {"/netdlllog"});
  ASSERT_EQ(second.Offer("Chat"), -3);
  second.transport.reset();
  // Its goodbye would tell every peer that the copy already running here,
  // of the same user's identity, had gone.
  EXPECT_TRUE(second.fixture.Logged("Got Event:CloseDown"));
  EXPECT_FALSE(second.fixture.Logged("NetSendBroadCast() : Sending ICanDo"));
}

TEST(SocketLoading, ANodeThatFailedToKeepItsIdentityNeverStarts) {
  LoopbackNode node;
  node.transport.reset();
  node.fixture.store.fail_writes = true;
  node.transport = node.fixture.Start({"/netdlllogerrors"});
  EXPECT_EQ(node.Offer("Chat"), -31);
  EXPECT_TRUE(node.fixture.Logged("Something went wrong and the DLL must not be loaded."));
  EXPECT_FALSE(node.transport->Active());
}

TEST(SocketLoading, OversizedDatagramsAreReportedAndDropped) {
  LoopbackNode node(4, {"/netdlllogerrors"});
  ASSERT_EQ(node.Offer("Chat"), 0);
  testing_support::RawPeer peer;
  peer.SendTo(PortBase(), std::vector<std::uint8_t>(1300, 12));
  EXPECT_TRUE(
      Eventually([&] { return node.fixture.Logged("DG Accept Error = 10040|(WSAEMSGSIZE)"); }));
}

}  // namespace
}  // namespace wirelay
