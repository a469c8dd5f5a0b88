// Service objects on two transports on loopback, each object on a plain
// event-loop thread of its own.
#include <gtest/gtest.h>

#include <mutex>

#include "service_objects/net_client.h"
#include "support/loopback.h"

namespace service_objects {
namespace {

using testing_support::Eventually;
using testing_support::LoopbackNode;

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
  EchoServer(wirelay::Transport& t, std::int32_t thread, int parts)
      : NetClient(t, thread), parts_(parts) {}
  void Process() override {
    requests.Add(PACKET);
    left_ = parts_;
    if (parts_ > 1) PACKET.OPTIONS |= wirelay::kOrderedSet;
    SENDREPLY = true;
  }
  void MultiPacketReply() override {
    if (parts_ > 1 && --left_ == 0) PACKET.OPTIONS |= wirelay::kLastOfSet;
  }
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
  std::atomic<int> changes{0};
};

// An object on an event-loop thread of its own: every event of the thread
// goes to it.
template <class Object>
struct OnThread {
  template <class... Args>
  explicit OnThread(LoopbackNode& node, Args... args)
      : loop([this](std::int32_t e) { object->TakeEvent(e); }) {
    object = std::make_unique<Object>(*node.transport, loop.thread_number(), args...);
    object->SUPPRESSERRORMSG = true;
  }
  ~OnThread() {
    loop.Run([&] { object->Kill(); });
  }
  void Do(const std::function<void(Object&)>& work) {
    loop.Run([&] { work(*object); });
  }
  std::unique_ptr<Object> object;
  platform::EventLoopThread loop;
};

// Waits until `client` lists a server of its service.
template <class Client>
bool ListsAServer(OnThread<Client>& client) {
  return Eventually([&] {
    std::size_t n = 0;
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

TEST(NetObjects, EchoServerAnswersOnePacketAndASet) {
  for (int parts : {1, 4}) {
    TwoNodes nodes;
    OnThread<EchoServer> server(nodes.server_node, parts);
    server.Do([](EchoServer& s) { s.Init(kEcho, wirelay::kServiceStart); });
    OnThread<RecordingClient> client(nodes.client_node);
    client.Do([](RecordingClient& c) { c.Init(kEcho, wirelay::kServiceStart); });
    ASSERT_TRUE(ListsAServer(client));
    client.Do([](RecordingClient& c) {
      c.PACKET = wirelay::PACKET{};
      c.PACKET.COMMAND = 42;
      c.PACKET.BINDATA = "ping";
      c.PACKET.BINDATALEN = 4;
      c.Send();
      EXPECT_EQ(c.ERROR, 0);
    });
    ASSERT_TRUE(Eventually([&] { return client.object->replies.Size() == static_cast<std::size_t>(parts); }))
        << parts << " parts";
    const auto replies = client.object->replies.All();
    for (int i = 0; i < parts; ++i) {
      const wirelay::PACKET& r = replies[static_cast<std::size_t>(i)];
      EXPECT_EQ(r.BINDATA, "ping");
      EXPECT_EQ(r.COMMAND, 42);
      EXPECT_EQ(r.PACKETNUMBER, parts == 1 ? 0 : i);
      EXPECT_EQ(r.SETNUMBER, 0);
      EXPECT_EQ(r.FROMNETNAME, "pc1");  // names swapped back by the transport
    }
    server.Do([&](EchoServer& s) {
      EXPECT_EQ(s.RUNNINGSTATE, NetServer::kIdle);
      EXPECT_EQ(s.NEXTSETNUMBER, 1);
      EXPECT_EQ(s.NEXTPACKETNUMBER, 0);
    });
  }
}

// Requests that arrive while a reply sequence is going out wait their turn:
// each is processed once, in order, and no reply sequence is interleaved.
TEST(NetObjects, PacketsReportedWhileBusyAreProcessedOnceInOrder) {
  TwoNodes nodes;
  platform::EventQueue server_queue;  // pumped by hand below
  EchoServer server(*nodes.server_node.transport, server_queue.thread_number(), 3);
  server.SUPPRESSERRORMSG = true;
  server.Init(kEcho, wirelay::kServiceStart);
  OnThread<RecordingClient> client(nodes.client_node);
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
  ASSERT_TRUE(Eventually([&] {
    std::string stats(wirelay::kOurNetStatsSize, ' ');
    nodes.server_node.transport->NetOptions(wirelay::kNetGetStats,
                                            std::span<char>(stats.data(), stats.size()));
    return wirelay::GetU32(std::span(reinterpret_cast<const std::uint8_t*>(stats.data()), 433), 32) == 3;
  }));
  while (auto e = server_queue.Take(std::chrono::milliseconds(300))) server.TakeEvent(*e);
  EXPECT_EQ(server.WAITINGSTATE, 0);
  EXPECT_EQ(server.RUNNINGSTATE, NetServer::kIdle);
  const auto requests = server.requests.All();
  ASSERT_EQ(requests.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(requests[static_cast<std::size_t>(i)].COMMAND, i);

  ASSERT_TRUE(Eventually([&] { return client.object->replies.Size() == 9; }));
  const auto replies = client.object->replies.All();
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(replies[i].COMMAND, static_cast<std::int32_t>(i / 3)) << i;
    EXPECT_EQ(replies[i].SETNUMBER, static_cast<std::int32_t>(i / 3)) << i;
    EXPECT_EQ(replies[i].PACKETNUMBER, static_cast<std::int32_t>(i % 3)) << i;
  }
  server.Kill();
}

TEST(NetObjects, ACollectEventWithNothingWaitingOnlyLogs) {
  LoopbackNode node(4, {"/wirelaylogerrors"});
  platform::EventQueue queue;
  NetServer server(*node.transport, queue.thread_number());
  server.Init(kEcho, wirelay::kServiceStart);
  server.TakeEvent(server.SERVICE.EVENT + NetServer::kCollect);
  EXPECT_TRUE(node.fixture.Logged(
      "[Net] NetServer.TakeEvent - Assert failed. ServiceName = Echo self.waitingState = 0 "
      "self.runningState = 1"));
  EXPECT_EQ(server.RUNNINGSTATE, NetServer::kIdle);
  server.Kill();
}

TEST(NetObjects, EachObjectTakesFiveEventNumbers) {
  LoopbackNode node;
  platform::EventQueue queue;
  const std::int32_t counter = NetServer::EventCounter();
  NetServer first(*node.transport, queue.thread_number());
  NetServer second(*node.transport, queue.thread_number());
  first.Init("One", wirelay::kServiceStart);
  second.Init("Two", wirelay::kServiceStart);
  // In a fresh process the counter starts at 1024: the first object gets 2053.
  EXPECT_EQ(first.SERVICE.EVENT, counter + 5 + 1024);
  EXPECT_EQ(second.SERVICE.EVENT, first.SERVICE.EVENT + 5);
  // Two objects on one thread each take only their own events.
  second.TakeEvent(first.SERVICE.EVENT + NetServer::kPacketReady);
  EXPECT_EQ(second.WAITINGSTATE, 0);
  first.Kill();
  second.Kill();
}

class SendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client.SUPPRESSERRORMSG = true;
    client.Init(kEcho, wirelay::kServiceStart);
  }
  void TearDown() override { client.Kill(); }

  LoopbackNode node{4, {"/wirelaylogerrors"}};
  platform::EventQueue queue;
  NetClient client{*node.transport, queue.thread_number()};
};

TEST_F(SendTest, ThePayloadLimitIs16384Bytes) {
  client.DEFAULTSERVERNETNAME = "pc1";  // itself: its own service is listed nowhere, but it is known
  client.PACKET.BINDATA.assign(16385, 'x');
  client.PACKET.BINDATALEN = 16385;
  client.Send();
  EXPECT_EQ(client.ERROR, -4);
  EXPECT_NE(client.ERRORSTRING.find("(16385) is larger than allowed (16384)"), std::string::npos);
  EXPECT_EQ(client.NEXTSETNUMBER, 0);  // nothing went out

  client.PACKET.BINDATALEN = 16384;
  client.Send();
  EXPECT_EQ(client.ERROR, -12);  // sent to the transport, which knows no such receiver
  EXPECT_EQ(client.NEXTSETNUMBER, 1);
}

TEST_F(SendTest, BroadcastSendsOneSetPerServer) {
  client.BROADCAST = true;
  client.ERROR = 123;
  client.Send();  // nobody to send to
  EXPECT_EQ(client.ERROR, 123);
  EXPECT_EQ(client.NEXTSETNUMBER, 0);

  // Three peers offer the service.
  testing_support::RawPeer udp;
  testing_support::StreamListener stream;
  for (int i = 0; i < 3; ++i) {
    udp.SendTo(testing_support::PortBase(),
               testing_support::AnnouncementFrom({7000 + i, 1, 1, stream.port(), udp.port()}, {kEcho},
                                                 "PEER" + std::to_string(i)));
  }
  ASSERT_TRUE(Eventually([&] {
    client.GetServers();
    return client.SERVERS->size() == 3;
  }));
  client.PACKET.BINDATALEN = 0;
  client.Send();
  EXPECT_EQ(client.ERROR, 0);
  EXPECT_EQ(client.NEXTSETNUMBER, 3);
  ASSERT_TRUE(Eventually([&] { return stream.Packets().size() == 3; }));
  std::set<std::string> receivers;
  for (const auto& bytes : stream.Packets()) receivers.insert(wirelay::ParseDataPacket(bytes).packet->TONETNAME);
  EXPECT_EQ(receivers, (std::set<std::string>{"PEER0", "PEER1", "PEER2"}));
}

TEST_F(SendTest, UseNextServerDoesNotWrapAround) {
  client.UseNextServer();
  EXPECT_EQ(client.ERROR, -15);  // no default yet
  *client.SERVERS = {{"", "A", "", 0, kEcho, {}, 'A'}, {"", "B", "", 0, kEcho, {}, 'A'},
                     {"", "C", "", 0, kEcho, {}, 'A'}};
  client.DEFAULTSERVERNETNAME = "A";
  client.UseNextServer();
  EXPECT_EQ(client.ERROR, 0);
  EXPECT_EQ(client.DEFAULTSERVERNETNAME, "B");
  client.DEFAULTSERVERNETNAME = "C";
  client.UseNextServer();
  EXPECT_EQ(client.ERROR, -15);
  EXPECT_EQ(client.DEFAULTSERVERNETNAME, "C");
  EXPECT_TRUE(node.fixture.Logged("There are no more Servers to cycle through. self.error = -15"));
}

TEST(NetObjects, TheServerListFollowsPeersThatStartAndStop) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  OnThread<RecordingClient> client(a);
  client.Do([](RecordingClient& c) { c.Init(kEcho, wirelay::kServiceStart); });
  auto b = std::make_unique<LoopbackNode>();
  auto peer = std::make_unique<OnThread<EchoServer>>(*b, 1);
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
  ASSERT_TRUE(Eventually([&] { return servers() == std::pair<std::size_t, std::string>(1, "pc12"); }));
  EXPECT_GT(client.object->changes, 0);
  peer.reset();
  b.reset();
  ASSERT_TRUE(Eventually([&] { return servers() == std::pair<std::size_t, std::string>(0, ""); }));
}

TEST(NetObjects, NewsOfServersAfterKillIsIgnored) {
  LoopbackNode node;
  platform::EventQueue queue;
  NetClient client(*node.transport, queue.thread_number());
  client.Init(kEcho, wirelay::kServiceStart);
  client.Kill();
  EXPECT_EQ(client.SERVERS, nullptr);
  client.TakeEvent(client.SERVICE.EVENT + NetServer::kServersChanged);  // must not touch the freed list
  EXPECT_EQ(client.RUNNINGSTATE, NetServer::kStopped);
}

TEST(NetObjects, ErrorsAreShownWithTheObjectsTexts) {
  LoopbackNode node;
  platform::EventQueue queue;
  NetServer server(*node.transport, queue.thread_number());
  std::vector<std::string> shown;
  SetObjectMessageBox([&](std::string_view caption, std::string_view text) {
    shown.push_back(std::string(caption) + "|" + std::string(text));
  });
  struct Case {
    std::int32_t error;
    const char* meaning;
  };
  const Case cases[] = {
      {0, "General Object level error"},
      {-12, "You are trying to send data to someone who is not in the receivers (servers) list."},
      {-44, "The Ras Object is not in the DLL queue."},
      {10061, "(WSAECONNREFUSED) Connection refused."},
  };
  for (const Case& c : cases) {
    server.ERROR = c.error;
    EXPECT_EQ(server.InterpretError().rfind(c.meaning, 0), 0u) << c.error;
  }
  server.ERROR = -16;
  server.ErrorTrap("Could not do it", "Test.Routine");
  EXPECT_EQ(server.ERRORSTRING,
            "Could not do it. The error number was -16 which means Server not found.");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "Wirelay Object Error|A wirelay network communication error has occurred.||Error = "
            "Could not do it.||The error number was -16 which means Server not found.||Error "
            "occurred in function Test.Routine|ServiceName = ");
  server.SUPPRESSERRORMSG = true;
  server.ErrorTrap("Quietly", "Test.Routine");
  EXPECT_EQ(shown.size(), 1u);
  SetObjectMessageBox(nullptr);
}

}  // namespace
}  // namespace service_objects
