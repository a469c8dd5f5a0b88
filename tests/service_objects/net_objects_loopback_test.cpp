// Service objects on real transports on loopback, each object on a plain
// event-loop thread of its own: round trips through sockets. The rules of the
// objects themselves are tested against the in-memory network.
#include <gtest/gtest.h>

#include <mutex>

#include "service_objects/net_client.h"
#include "support/loopback.h"
#include "support/object_thread.h"

namespace service_objects {
namespace {

using testing_support::Eventually;
using testing_support::LoopbackNode;
using testing_support::OnThread;
using testing_support::PumpedThread;

// Both the echo server and the client register under this name; ListsAServer waits for the client
// to see the server's registration.
constexpr char kEcho[] = "Echo";

// What a client object heard back, kept for the test thread to read.
struct Inbox {
  std::mutex mutex;
  std::vector<wirelay::PACKET> packets;
  void Add(const wirelay::PACKET& p) {
    std::lock_guard lock(mutex);
    packets.push_back(p);
  }
  std::size_t Size() {
    std::lock_guard lock(mutex);
    return packets.size();
  }
  std::vector<wirelay::PACKET> All() {
    std::lock_guard lock(mutex);
    return packets;
  }
};

// Answers each request with its own payload, in `parts` packets.
class EchoServer final : public NetClient {
 public:
  // Process resets left_ to parts_ for each request and sets SENDREPLY, so the request packet
  // itself goes back as the reply. MultiPacketReply counts left_ down; with parts 4, the fourth
  // call reaches 0 and marks kLastOfSet, which ends the set at four replies.
  EchoServer(EventDispatcher& dispatcher, int parts) : NetClient(dispatcher), parts_(parts) {}
  void Process() override {
    requests.Add(PACKET);
    left_ = parts_;
    if (parts_ > 1) PACKET.OPTIONS |= wirelay::kOrderedSet;
    SENDREPLY = true;
  }
  void MultiPacketReply() override {
    if (parts_ > 1 && --left_ == 0) PACKET.OPTIONS |= wirelay::kLastOfSet;
  }
  // Filled on the server's thread and read by the test through the mutex.
  Inbox requests;

 private:
  int parts_;
  int left_ = 0;
};

class RecordingClient final : public NetClient {
 public:
  using NetClient::NetClient;
  void Process() override { replies.Add(PACKET); }
  void ServersChanged() override { ++changes; }
  Inbox replies;
  // Atomic because ServersChanged runs on the client's thread while the test reads the count.
  std::atomic<int> changes{0};
};

// Waits until `client` lists a server of its service.
template <class Client>
bool ListsAServer(OnThread<Client>& client) {
  return Eventually([&] {
    std::size_t n = 0;
    // GetServers runs inside Do, on the client's own thread. Eventually retries until exactly one
    // server is listed.
    client.Do([&](Client& c) {
      c.GetServers();
      n = c.SERVERS->size();
    });
    return n == 1;
  });
}

struct TwoNodes {
  LoopbackNode server_node{4, {"/netdlllogerrors"}};
  LoopbackNode client_node{4, {"/netdlllogerrors"}};
};

TEST(NetObjectsOnLoopback, EchoServerAnswersOnePacketAndASet) {
  for (int parts : {1, 4}) {
    TwoNodes nodes;
    OnThread<EchoServer> server(*nodes.server_node.transport, parts);
    server.Do([](EchoServer& s) { s.Init(kEcho, wirelay::kServiceStart); });
    OnThread<RecordingClient> client(*nodes.client_node.transport);
    client.Do([](RecordingClient& c) { c.Init(kEcho, wirelay::kServiceStart); });
    // Sending before the client lists the server would leave it with no server to send to.
    ASSERT_TRUE(ListsAServer(client));
    client.Do([](RecordingClient& c) {
      c.PACKET = wirelay::PACKET{};
      c.PACKET.COMMAND = 42;
      c.PACKET.BINDATA = "ping";
      c.PACKET.BINDATALEN = 4;
      c.Send();
      EXPECT_EQ(c.ERROR, 0);
    });
    ASSERT_TRUE(Eventually([&] {
      return client.object->replies.Size() == static_cast<std::size_t>(parts);
    })) << parts
        << " parts";
    const auto replies = client.object->replies.All();
    for (int i = 0; i < parts; ++i) {
      const wirelay::PACKET& r = replies[static_cast<std::size_t>(i)];
      EXPECT_EQ(r.BINDATA, "ping");
      EXPECT_EQ(r.COMMAND, 42);
      // A single reply is numbered 0, and a set of four is numbered 0 to 3. SETNUMBER is 0 because
      // this is the server's first reply set.
      EXPECT_EQ(r.PACKETNUMBER, parts == 1 ? 0 : i);
      EXPECT_EQ(r.SETNUMBER, 0);
      EXPECT_EQ(r.FROMNETNAME, "pc1");  // names swapped back by the transport
    }
    server.Do([&](EchoServer& s) {
      EXPECT_EQ(s.RUNNINGSTATE, NetServer::kIdle);
      // One reply set has gone out, and the packet counter is back to 0 for the next set.
      EXPECT_EQ(s.NEXTSETNUMBER, 1);
      EXPECT_EQ(s.NEXTPACKETNUMBER, 0);
    });
  }
}

// Requests that arrive while a reply sequence is going out wait their turn:
// each is processed once, in order, and no reply sequence is interleaved.
TEST(NetObjectsOnLoopback, PacketsReportedWhileBusyAreProcessedOnceInOrder) {
  TwoNodes nodes;
  // The server runs on a thread the test pumps itself, so it handles nothing until the three
  // requests are queued.
  PumpedThread server_thread(*nodes.server_node.transport);
  EchoServer server(server_thread.dispatcher(), 3);
  server.SUPPRESSERRORMSG = true;
  server.Init(kEcho, wirelay::kServiceStart);
  OnThread<RecordingClient> client(*nodes.client_node.transport);
  client.Do([](RecordingClient& c) { c.Init(kEcho, wirelay::kServiceStart); });
  ASSERT_TRUE(ListsAServer(client));
  client.Do([](RecordingClient& c) {
    for (int i = 0; i < 3; ++i) {
      c.PACKET = wirelay::PACKET{};
      c.PACKET.COMMAND = i;
      c.PACKET.BINDATALEN = 0;
      c.Send();
    }
  });
  // All three are waiting before the server handles any event.
  ASSERT_TRUE(Eventually(
      [&] { return wirelay::ReadOurNetStats(*nodes.server_node.transport).tables.qInMsg == 3; }));
  // Pumps until a 300 ms wait brings no more events.
  while (server_thread.Pump(std::chrono::milliseconds(300)) > 0) {
  }
  EXPECT_EQ(server.WAITINGSTATE, 0);
  EXPECT_EQ(server.RUNNINGSTATE, NetServer::kIdle);
  const auto requests = server.requests.All();
  ASSERT_EQ(requests.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(requests[static_cast<std::size_t>(i)].COMMAND, i);

  // Three requests of three parts each make 9 replies. i/3 gives the request and set number and
  // i%3 the packet number; for example, reply 7 is set 2, packet 1.
  ASSERT_TRUE(Eventually([&] { return client.object->replies.Size() == 9; }));
  const auto replies = client.object->replies.All();
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(replies[i].COMMAND, static_cast<std::int32_t>(i / 3)) << i;
    EXPECT_EQ(replies[i].SETNUMBER, static_cast<std::int32_t>(i / 3)) << i;
    EXPECT_EQ(replies[i].PACKETNUMBER, static_cast<std::int32_t>(i % 3)) << i;
  }
  server.Kill();
}

// A broadcast reaches every peer that offers the service, each by its own
// stream.
TEST(NetObjectsOnLoopback, BroadcastSendsOneSetPerServer) {
  // Only one real node exists. The three peers are faked by UDP announcements sent to PortBase
  // that name the StreamListener's port, so the client's sends arrive there.
  LoopbackNode node;
  PumpedThread thread(*node.transport);
  NetClient client(thread.dispatcher());
  client.SUPPRESSERRORMSG = true;
  client.Init(kEcho, wirelay::kServiceStart);
  client.BROADCAST = true;
  // Three peers offer the service.
  testing_support::RawPeer udp;
  testing_support::StreamListener stream;
  for (int i = 0; i < 3; ++i) {
    udp.SendTo(testing_support::PortBase(),
               testing_support::AnnouncementFrom({7000 + i, 1, 1, stream.port(), udp.port()},
                                                 {kEcho}, "PEER" + std::to_string(i)));
  }
  ASSERT_TRUE(Eventually([&] {
    client.GetServers();
    return client.SERVERS->size() == 3;
  }));
  client.PACKET.BINDATALEN = 0;
  client.Send();
  EXPECT_EQ(client.ERROR, 0);
  // One set number is used per server reached, so three servers move it from 0 to 3.
  EXPECT_EQ(client.NEXTSETNUMBER, 3);
  ASSERT_TRUE(Eventually([&] { return stream.Packets().size() == 3; }));
  std::set<std::string> receivers;
  for (const auto& bytes : stream.Packets())
    receivers.insert(wirelay::ParseDataPacket(bytes).packet->TONETNAME);
  EXPECT_EQ(receivers, (std::set<std::string>{"PEER0", "PEER1", "PEER2"}));
}

TEST(NetObjectsOnLoopback, TheServerListFollowsPeersThatStartAndStop) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  OnThread<RecordingClient> client(*a.transport);
  client.Do([](RecordingClient& c) { c.Init(kEcho, wirelay::kServiceStart); });
  auto b = std::make_unique<LoopbackNode>();
  auto peer = std::make_unique<OnThread<EchoServer>>(*b->transport, 1);
  peer->Do([](EchoServer& s) { s.Init(kEcho, wirelay::kServiceStart); });
  const auto servers = [&] {
    std::size_t n = 0;
    std::string first;
    client.Do([&](RecordingClient& c) {
      n = c.SERVERS->size();
      first = c.DEFAULTSERVERNETNAME;
    });
    return std::pair(n, first);
  };
  ASSERT_TRUE(
      Eventually([&] { return servers() == std::pair<std::size_t, std::string>(1, "pc12"); }));
  // Only requires at least one change, not an exact count.
  EXPECT_GT(client.object->changes, 0);
  // The peer object is destroyed before its node. Afterwards the list must return to empty and the
  // default server name to blank.
  peer.reset();
  b.reset();
  ASSERT_TRUE(Eventually([&] { return servers() == std::pair<std::size_t, std::string>(0, ""); }));
}

}  // namespace
}  // namespace service_objects
