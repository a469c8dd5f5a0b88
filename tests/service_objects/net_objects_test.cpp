// Service objects against an in-memory network: every node's objects and the
// test share one thread, and each step is handed on by the test itself.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "service_objects/net_client.h"
#include "support/fake_network.h"
#include "support/object_thread.h"

namespace service_objects {
namespace {

using testing_support::FakeNetwork;
using testing_support::FakeNode;
using testing_support::PumpedThread;

constexpr char kEcho[] = "Echo";

// Answers each request with its own payload, in `parts` packets, or with a
// payload over the limit when asked to.
class EchoServer final : public NetClient {
 public:
  EchoServer(EventDispatcher& dispatcher, int parts) : NetClient(dispatcher), parts_(parts) {}
  void Process() override {
    requests.push_back(PACKET);
    if (meanwhile) std::exchange(meanwhile, nullptr)();
    left_ = parts_;
    if (parts_ > 1) PACKET.OPTIONS |= wirelay::kOrderedSet;
    if (oversize) PACKET.BINDATALEN = 16385;
    SENDREPLY = true;
  }
  void MultiPacketReply() override {
    if (parts_ > 1 && --left_ == 0) PACKET.OPTIONS |= wirelay::kLastOfSet;
  }
  std::vector<wirelay::PACKET> requests;
  bool oversize = false;
  // Runs once inside the next Process, as a modal window's own loop would.
  std::function<void()> meanwhile;

 private:
  int parts_;
  int left_ = 0;
};

class RecordingClient final : public NetClient {
 public:
  using NetClient::NetClient;
  void Process() override { replies.push_back(PACKET); }
  void ServersChanged() override { ++changes; }
  std::vector<wirelay::PACKET> replies;
  int changes = 0;
};

// Hands on the events of every thread until none of them has any left.
void Settle(std::initializer_list<PumpedThread*> threads) {
  for (bool any = true; any;) {
    any = false;
    for (PumpedThread* t : threads) any = t->Pump() > 0 || any;
  }
}

// Node pc1 runs a client, pc2 an echo server of `parts` packets a reply.
struct ClientAndServer {
  explicit ClientAndServer(int parts = 1) : server(server_thread.dispatcher(), parts) {
    client.SUPPRESSERRORMSG = true;
    server.SUPPRESSERRORMSG = true;
    server.Init(kEcho, wirelay::kServiceStart);
    client.Init(kEcho, wirelay::kServiceStart);
  }
  void Request(std::int32_t command, const std::string& payload = "ping") {
    client.PACKET = wirelay::PACKET{};
    client.PACKET.COMMAND = command;
    client.PACKET.BINDATA = payload;
    client.PACKET.BINDATALEN = static_cast<std::int32_t>(payload.size());
    client.Send();
  }
  void Settle() { service_objects::Settle({&client_thread, &server_thread}); }

  FakeNetwork network;
  FakeNode& client_node = network.AddNode();
  FakeNode& server_node = network.AddNode();
  PumpedThread client_thread{client_node, {"/wirelaylog"}};
  PumpedThread server_thread{server_node, {"/wirelaylog"}};
  RecordingClient client{client_thread.dispatcher()};
  EchoServer server;
};

TEST(NetObjects, AReplySetGoesOutNumberedThenTheServerIsIdle) {
  ClientAndServer nodes(3);
  EXPECT_EQ(nodes.client.DEFAULTSERVERNETNAME, "pc2");  // listed when the client started
  nodes.Request(42);
  EXPECT_EQ(nodes.client.ERROR, 0);
  nodes.Request(43);
  nodes.Settle();
  ASSERT_EQ(nodes.server_node.sent.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const wirelay::PACKET& reply = nodes.server_node.sent[i];
    EXPECT_EQ(reply.COMMAND, 42 + static_cast<std::int32_t>(i / 3)) << i;
    EXPECT_EQ(reply.SETNUMBER, static_cast<std::int32_t>(i / 3)) << i;
    EXPECT_EQ(reply.PACKETNUMBER, static_cast<std::int32_t>(i % 3)) << i;
    EXPECT_EQ((reply.OPTIONS & wirelay::kLastOfSet) != 0, i % 3 == 2) << i;
    EXPECT_EQ(reply.TONETNAME, "pc1") << i;  // back to the requester
    EXPECT_EQ(reply.BINDATA, "ping") << i;
  }
  EXPECT_EQ(nodes.client.replies.size(), 6u);
  EXPECT_EQ(nodes.server.RUNNINGSTATE, NetServer::kIdle);
  EXPECT_EQ(nodes.server.NEXTSETNUMBER, 2);
  EXPECT_EQ(nodes.server.NEXTPACKETNUMBER, 0);
}

// Requests reported while the server is busy (here: while Process runs a
// loop of its own) wait their turn: each is processed once, in order, and no
// reply set is interleaved with another.
TEST(NetObjects, PacketsReportedWhileBusyAreProcessedOnceInOrder) {
  ClientAndServer nodes(2);
  nodes.server.meanwhile = [&] {
    for (int i = 1; i <= 3; ++i) nodes.Request(i);
    EXPECT_EQ(nodes.server_thread.PumpWaiting(), 3);  // reported: three collect events queued
    EXPECT_EQ(nodes.server.WAITINGSTATE, 3);
    EXPECT_EQ(nodes.server_thread.PumpWaiting(), 3);  // busy: each is queued again
    EXPECT_EQ(nodes.server.requests.size(), 1u);
  };
  nodes.Request(0);
  nodes.Settle();
  EXPECT_EQ(nodes.server.WAITINGSTATE, 0);
  EXPECT_EQ(nodes.server.RUNNINGSTATE, NetServer::kIdle);
  std::vector<std::int32_t> processed;
  for (const auto& request : nodes.server.requests) processed.push_back(request.COMMAND);
  EXPECT_EQ(processed, (std::vector<std::int32_t>{0, 1, 2, 3}));
  std::vector<std::int32_t> replies;
  for (const auto& reply : nodes.server_node.sent) replies.push_back(reply.COMMAND);
  EXPECT_EQ(replies, (std::vector<std::int32_t>{0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_FALSE(nodes.server_thread.context.lines.Has("Assert failed"));
}

TEST(NetObjects, AnOversizeReplyIsRefusedAndTheServerGoesOnServing) {
  ClientAndServer nodes;
  nodes.server.oversize = true;
  nodes.Request(1);
  nodes.Settle();
  EXPECT_EQ(nodes.server.ERROR, -4);
  EXPECT_TRUE(nodes.server_node.sent.empty());
  EXPECT_EQ(nodes.server.RUNNINGSTATE, NetServer::kIdle);
  nodes.server.oversize = false;
  nodes.Request(2);
  nodes.Settle();
  ASSERT_EQ(nodes.server_node.sent.size(), 1u);
  EXPECT_EQ(nodes.server_node.sent[0].COMMAND, 2);
}

// A failed collection leaves the server idle; the packet it was told of is
// not counted again.
TEST(NetObjects, AFailedCollectionMakesTheServerIdle) {
  ClientAndServer nodes;
  nodes.Request(1);
  nodes.server_node.next_receive_result = -14;
  nodes.Settle();
  EXPECT_EQ(nodes.server.ERROR, -14);
  EXPECT_EQ(nodes.server.RUNNINGSTATE, NetServer::kIdle);
  EXPECT_EQ(nodes.server.WAITINGSTATE, 0);
  EXPECT_TRUE(nodes.server.requests.empty());
  EXPECT_NE(nodes.server.ERRORSTRING.find("An error occurred while attempting to receive a Packet "
                                          "for the Echo service."),
            std::string::npos);
}

TEST(NetObjects, ACollectEventWithNothingWaitingOnlyLogs) {
  FakeNetwork network;
  FakeNode& node = network.AddNode();
  PumpedThread thread(node, {"/wirelaylogerrors"});
  NetServer server(thread.dispatcher());
  server.Init(kEcho, wirelay::kServiceStart);
  EXPECT_TRUE(thread.dispatcher().Dispatch(server.SERVICE.EVENT + NetServer::kCollect));
  EXPECT_TRUE(thread.context.lines.Has(
      "[Net] NetServer.TakeEvent - Assert failed. ServiceName = Echo self.waitingState = 0 "
      "self.runningState = 1"));
  EXPECT_EQ(server.RUNNINGSTATE, NetServer::kIdle);
  EXPECT_EQ(thread.Pump(), 0);  // nothing was posted
}

TEST(NetObjects, EachObjectTakesFiveEventNumbersOfItsThread) {
  FakeNetwork network;
  FakeNode& node = network.AddNode();
  PumpedThread thread(node);
  NetServer first(thread.dispatcher());
  NetServer second(thread.dispatcher());
  first.Init("One", wirelay::kServiceStart);
  second.Init("Two", wirelay::kServiceStart);
  EXPECT_EQ(first.SERVICE.EVENT, 2053);
  EXPECT_EQ(second.SERVICE.EVENT, 2058);
  EXPECT_EQ(thread.dispatcher().EventCounter(), 1034);
  // The dispatcher hands each event to its own object only.
  EXPECT_TRUE(thread.dispatcher().Dispatch(2058 + NetServer::kPacketReady));
  EXPECT_EQ(first.WAITINGSTATE, 0);
  EXPECT_EQ(second.WAITINGSTATE, 1);
  EXPECT_FALSE(thread.dispatcher().Dispatch(2063));
  EXPECT_FALSE(thread.dispatcher().Dispatch(2052));
  // Another thread counts from the start again.
  PumpedThread other(node);
  NetServer third(other.dispatcher());
  third.Init("Three", wirelay::kServiceStart);
  EXPECT_EQ(third.SERVICE.EVENT, 2053);
  // A gone object's events reach nobody.
  {
    NetServer gone(other.dispatcher());
    gone.Init("Gone", wirelay::kServiceStart);
    EXPECT_EQ(gone.SERVICE.EVENT, 2058);
  }
  EXPECT_FALSE(other.dispatcher().Dispatch(2058));
}

class SendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client.SUPPRESSERRORMSG = true;
    client.Init(kEcho, wirelay::kServiceStart);
  }
  // Three peers offer the service.
  void ThreeServers() {
    for (int i = 0; i < 3; ++i) {
      FakeNode& peer = network.AddNode();
      peer.NetSetService(wirelay::kServiceRecordSize, {kEcho, 1, 0x500, wirelay::kServiceStart});
    }
    thread.Pump();
    ASSERT_EQ(client.SERVERS->size(), 3u);
  }

  FakeNetwork network;
  FakeNode& node = network.AddNode();
  PumpedThread thread{node, {"/wirelaylogerrors"}};
  NetClient client{thread.dispatcher()};
};

TEST_F(SendTest, ThePayloadLimitIs16384Bytes) {
  ThreeServers();
  client.PACKET.BINDATA.assign(16385, 'x');
  client.PACKET.BINDATALEN = 16385;
  client.Send();
  EXPECT_EQ(client.ERROR, -4);
  EXPECT_NE(client.ERRORSTRING.find("(16385) is larger than allowed (16384)"), std::string::npos);
  EXPECT_EQ(client.NEXTSETNUMBER, 0);
  EXPECT_TRUE(node.sent.empty());

  client.PACKET.BINDATALEN = 16384;
  client.Send();
  EXPECT_EQ(client.ERROR, 0);
  EXPECT_EQ(client.NEXTSETNUMBER, 1);
  ASSERT_EQ(node.sent.size(), 1u);
  EXPECT_EQ(node.sent[0].TONETNAME, "pc2");  // the default server
  EXPECT_EQ(node.sent[0].FROMNETNAME, "pc1");
  EXPECT_EQ(node.sent[0].FROMTHREAD, thread.dispatcher().thread());
}

TEST_F(SendTest, BroadcastSendsOneSetPerServer) {
  client.BROADCAST = true;
  client.ERROR = 123;
  client.Send();  // nobody to send to
  EXPECT_EQ(client.ERROR, 123);
  EXPECT_EQ(client.NEXTSETNUMBER, 0);
  EXPECT_TRUE(node.sent.empty());

  ThreeServers();
  client.PACKET.BINDATALEN = 0;
  client.Send();
  EXPECT_EQ(client.ERROR, 0);
  ASSERT_EQ(node.sent.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(node.sent[i].TONETNAME, "pc" + std::to_string(i + 2));
    EXPECT_EQ(node.sent[i].SETNUMBER, static_cast<std::int32_t>(i));
  }
}

// With no server found, a blank receiver goes to the transport, which
// refuses it; the refusal is reported.
TEST_F(SendTest, ABlankReceiverWithoutServersIsRefusedAndReported) {
  client.GetServers();
  EXPECT_EQ(client.ERROR, -16);
  EXPECT_EQ(client.DEFAULTSERVERNETNAME, "");
  client.Send();
  EXPECT_EQ(client.ERROR, -12);
  EXPECT_NE(client.ERRORSTRING.find("The error number was -12"), std::string::npos);
  EXPECT_TRUE(thread.context.lines.Has(
      "<no display> Error = -12 = An error occurred while attempting to send a packet from "
      "service Echo"));
  EXPECT_EQ(client.NEXTSETNUMBER, 1);  // the set number moves on all the same
}

TEST_F(SendTest, TheRetiredSendAlwaysFails) {
  ThreeServers();
  client.PACKET.OPTIONS = kRetiredSend;
  client.Send();
  EXPECT_EQ(client.ERROR, -38);
  EXPECT_TRUE(node.sent.empty());
}

TEST_F(SendTest, UseNextServerDoesNotWrapAround) {
  struct Case {
    std::vector<std::string> servers;
    const char* current;
    std::int32_t error;
    const char* next;
  };
  const Case cases[] = {
      {{"A", "B", "C"}, "", -15, ""},  // GetServers never found one
      {{}, "A", -15, "A"},             // nothing to cycle through
      {{"A", "B", "C"}, "A", 0, "B"},
      {{"A", "B", "C"}, "B  ", 0, "C"},  // trailing blanks do not count
      {{"A", "B", "C"}, "C", -15, "C"},  // no wrap-around
      {{"A", "B", "C"}, "X", -15, "X"},  // no longer listed
  };
  for (const Case& c : cases) {
    client.SERVERS->clear();
    for (const auto& name : c.servers) client.SERVERS->push_back({"", name, "", 0, kEcho, {}, 'A'});
    client.DEFAULTSERVERNETNAME = c.current;
    client.UseNextServer();
    EXPECT_EQ(client.ERROR, c.error) << c.current;
    EXPECT_EQ(client.DEFAULTSERVERNETNAME, c.next) << c.current;
  }
  EXPECT_TRUE(
      thread.context.lines.Has("There are no more Servers to cycle through. self.error = -15"));
}

// The first list is fetched with error messages shown; afterwards the
// caller's choice and the result of the start are back.
TEST(NetObjects, InitReportsTheFirstListAndKeepsTheStartResult) {
  FakeNetwork network;
  FakeNode& node = network.AddNode();
  PumpedThread thread(node);
  NetClient client(thread.dispatcher());
  client.SUPPRESSERRORMSG = true;
  node.next_set_service_result = -31;
  node.next_get_server_result = -1;
  client.Init(kEcho, wirelay::kServiceStart);
  EXPECT_EQ(client.ERROR, -31);
  EXPECT_EQ(client.RUNNINGSTATE, NetServer::kStopped);
  EXPECT_TRUE(client.SUPPRESSERRORMSG);
  ASSERT_EQ(thread.context.boxes.size(), 1u);  // the list, not the start
  EXPECT_NE(thread.context.boxes[0].find("Get Servers on service Echo"), std::string::npos);
  EXPECT_EQ(node.get_server_calls, 1);
}

TEST(NetObjects, TheServerListFollowsPeersThatStartAndStop) {
  FakeNetwork network;
  FakeNode& a = network.AddNode();
  FakeNode& b = network.AddNode();
  PumpedThread client_thread(a);
  PumpedThread peer_thread(b);
  RecordingClient client(client_thread.dispatcher());
  client.SUPPRESSERRORMSG = true;
  client.Init(kEcho, wirelay::kServiceStart);
  EXPECT_EQ(client.ERROR, 0);
  EXPECT_TRUE(client.SERVERS->empty());
  auto peer = std::make_unique<EchoServer>(peer_thread.dispatcher(), 1);
  peer->Init(kEcho, wirelay::kServiceStart);
  Settle({&client_thread, &peer_thread});
  ASSERT_EQ(client.SERVERS->size(), 1u);
  EXPECT_EQ(client.DEFAULTSERVERNETNAME, "pc2");
  EXPECT_EQ(client.changes, 1);
  peer->Kill();
  Settle({&client_thread, &peer_thread});
  EXPECT_TRUE(client.SERVERS->empty());
  EXPECT_EQ(client.DEFAULTSERVERNETNAME, "");
  EXPECT_EQ(client.changes, 2);
}

// A window that shares the object's list keeps a valid list after Kill, and
// news of servers that comes later leaves it alone.
TEST(NetObjects, AListSharedByAWindowOutlivesKill) {
  FakeNetwork network;
  FakeNode& a = network.AddNode();
  FakeNode& b = network.AddNode();
  PumpedThread thread(a);
  RecordingClient client(thread.dispatcher());
  const auto shown = std::make_shared<NetClient::ServerList>();
  client.Init(kEcho, wirelay::kServiceStart);
  client.SERVERS = shown;
  b.NetSetService(wirelay::kServiceRecordSize, {kEcho, 1, 0x500, wirelay::kServiceStart});
  thread.Pump();
  ASSERT_EQ(shown->size(), 1u);
  client.Kill();
  const int calls = a.get_server_calls;
  b.NetSetService(wirelay::kServiceRecordSize, {kEcho, 1, 0x500, wirelay::kServiceStop});
  thread.Pump();
  EXPECT_EQ(a.get_server_calls, calls);
  EXPECT_EQ(shown->size(), 1u);
  EXPECT_EQ(client.changes, 1);
}

TEST(NetObjects, ErrorsAreShownWithTheObjectsTexts) {
  FakeNetwork network;
  FakeNode& node = network.AddNode();
  PumpedThread thread(node);
  NetServer server(thread.dispatcher());
  const std::vector<std::string>& shown = thread.context.boxes;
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
  EXPECT_TRUE(server.InterpretError().ends_with(" [listed by NetErrorStr]"));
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
}

// Which object lines the switches let through.
TEST(NetObjects, TheSwitchesChooseTheObjectLines) {
  struct Case {
    std::vector<std::string> arguments;
    bool information;
    bool errors;
  };
  const Case cases[] = {
      {{}, false, false},
      {{"/netdlllog"}, false, false},  // the transport's own logging
      {{"/wirelaylog"}, true, true},
      {{"/wirelaylogerrors"}, false, true},
      {{"/netall"}, true, true},
      {{"/neterrors"}, false, true},
  };
  for (const Case& c : cases) {
    FakeNetwork network;
    FakeNode& node = network.AddNode();
    PumpedThread thread(node, c.arguments);
    NetServer server(thread.dispatcher());
    server.Init(kEcho, wirelay::kServiceStart);
    server.Log("an error", "Test", ObjectLog::kError);
    const std::string shown = c.arguments.empty() ? "none" : c.arguments[0];
    EXPECT_EQ(thread.context.lines.Has("[Net] _NetAll.InitServer - Initialisation"), c.information)
        << shown;
    EXPECT_EQ(thread.context.lines.Has("[Net] Test - an error"), c.errors) << shown;
    const auto lines = thread.context.lines.All();
    if (c.errors) {
      // The first line of the log is preceded by the version lines.
      ASSERT_GE(lines.size(), 3u) << shown;
      EXPECT_EQ(lines[0],
                "[Net] Using Wirelay (objects) version 1.0 Beta 15a in application "
                "/usr/bin/bureau-telegraph")
          << shown;
      EXPECT_EQ(lines[1].rfind("[Net] Wirelay (Object) Information: Net:MaxBinData = 16384", 0),
                0u);
    } else {
      EXPECT_TRUE(lines.empty()) << shown;
    }
  }
}

}  // namespace
}  // namespace service_objects
