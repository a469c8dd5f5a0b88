// Services of this node's objects, and packets delivered to them.
#include <gtest/gtest.h>

#include "support/loopback.h"
#include "support/transport_access.h"

namespace wirelay {
namespace {

using testing_support::LoopbackNode;

// Sender identity stamped into every packet that Packet builds; the receive test expects it back
// as DIRECTRESPONSE.
const NetID kSender{4242, 42, 1, 3100, 3101};

// A data packet as the receiving step hands it over; `storage` keeps the payload.
DataPacketView Packet(const std::string& service, std::int32_t number, std::int32_t options = 0,
                      std::int32_t to_thread = 0) {
  // Static so the span put in BINDATA still points at live bytes after Packet returns; a local
  // string would leave the view dangling. Its 7 bytes are what the receive test expects as
  // BINDATALEN.
  static const std::string payload = "payload";
  DataPacketView d;
  d.FROMNETID = kSender;
  d.SERVICENAME = service;
  d.FROMNETNAME = "PC42";
  d.TONETNAME = "pc1";
  d.BINDATA = std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
  // PACKETNUMBER is the place within set 5, and COMMAND is derived from it as 1000 + number, so
  // packet 0 carries 1000, as the receive test checks.
  d.PACKETNUMBER = number;
  d.SETNUMBER = 5;
  d.OPTIONS = options;
  d.TOTHREAD = to_thread;
  d.FROMTHREAD = 77;
  d.COMMAND = 1000 + number;
  return d;
}

// Resets the whole record first so fields left by an earlier receive cannot pass for new ones. A
// blank SERVICENAME or FROMNETNAME filters nothing, while a name that matches no pending packet
// makes NetReceive answer -14.
std::int32_t Receive(Transport& t, PACKET& p, const std::string& service = "",
                     const std::string& from = "") {
  p = PACKET{};
  p.SERVICENAME = service;
  p.FROMNETNAME = from;
  return t.NetReceive(kPacketRecordSize, p);
}

class LocalServicesTest : public ::testing::Test {
 protected:
  // Each test gets a fresh node started with /netdlllogall, so even detail lines reach the fixture
  // log that the assertions search.
  LoopbackNode node{4, {"/netdlllogall"}};
  Transport& t() { return *node.transport; }
};

// Every entry point checks the size it is given against its own record size before looking at the
// record, and refuses a mismatch with -4, including kPacketRecordSize + 1 for NetReceive.
TEST_F(LocalServicesTest, RecordSizesAreChecked) {
  SERVICE s{"Chat", node.events.thread_number(), 1, kServiceStart};
  EXPECT_EQ(t().NetSetService(1116, s), -4);
  EXPECT_TRUE(node.fixture.Logged("Invalid Structure size. Internal size = 1116 Sent size = 1117"));
  EXPECT_EQ(t().NetNotify(1118, s), -4);
  std::vector<ServerRecord> servers;
  EXPECT_EQ(t().NetGetServer(1118, s, servers), -4);
  PACKET p;
  EXPECT_EQ(t().NetReceive(kPacketRecordSize + 1, p), -4);
  EXPECT_EQ(t().NetSend(), -38);
}

// No service has been offered yet, so the transport is not active: subscribing, receiving and
// looking up servers answer -1, and closing the callback window answers -48.
TEST_F(LocalServicesTest, OperationsNeedTheActiveTransport) {
  EXPECT_EQ(node.Subscribe(), -1);
  PACKET p;
  EXPECT_EQ(t().NetReceive(kPacketRecordSize, p), -1);
  std::vector<ServerRecord> servers;
  EXPECT_EQ(t().NetGetServer(kServiceRecordSize, {"Chat", 0, 0, 0}, servers), -1);
  EXPECT_EQ(t().NetCloseCallBackWindow(), -48);
}

// Offer splits at commas without trimming, so " Files" keeps its leading blank, seen as the double
// space below. Offering the same name again from the same thread only warns and announces nothing.
// Adding kServicePrivate counts as a change and announces again. An empty name with kServiceStop
// frees every local service, after which delivery finds none and returns -17.
TEST_F(LocalServicesTest, NamesAreSplitAtCommasAndRegisteredOncePerThread) {
  ASSERT_EQ(node.Offer("Chat, Files"), 0);
  EXPECT_TRUE(
      node.fixture.Logged("Added Service in the qlocalServices Queue. ServiceName = Chat "));
  EXPECT_TRUE(node.fixture.Logged(
      "Added Service in the qlocalServices Queue. ServiceName =  Files "));  // blank kept

  node.fixture.ClearLog();
  ASSERT_EQ(node.Offer("Chat"), 0);
  EXPECT_TRUE(node.fixture.Logged("Warning!*!*!*! Service already exists"));
  EXPECT_FALSE(node.fixture.Logged("Sending ICanDo packets"));  // nothing new to announce

  node.fixture.ClearLog();
  ASSERT_EQ(node.Offer("Chat", kServiceStart | kServicePrivate), 0);
  EXPECT_TRUE(node.fixture.Logged("Sending ICanDo packets"));  // the private bit changed

  node.fixture.ClearLog();
  ASSERT_EQ(node.Offer("", kServiceStop), 0);
  EXPECT_TRUE(node.fixture.Logged("Freeing all entries in the qLocalServices Queue"));
  EXPECT_TRUE(node.fixture.Logged("Sending ICanDo packets"));
  EXPECT_EQ(TransportTestAccess::DeliverLocally(t(), Packet("Chat", 0)), -17);
}

TEST_F(LocalServicesTest, NotifyRefusesStartAndStopTogether) {
  ASSERT_EQ(node.Offer("Chat"), 0);
  // Same name and thread as the offered service, but with both flag bits set; NetNotify refuses
  // the pair with -22 before acting on either bit.
  SERVICE s{"Chat", node.events.thread_number(), 9, kServiceStart | kServiceStop};
  EXPECT_EQ(t().NetNotify(kServiceRecordSize, s), -22);
  EXPECT_TRUE(node.fixture.Logged("You can't start and stop a service in one go!"));
}

// Looking up a service nobody offers answers -16 and clears the caller's vector, so a stale entry
// from an earlier lookup cannot survive.
TEST_F(LocalServicesTest, UnknownServersAreNotFound) {
  ASSERT_EQ(node.Offer("Chat"), 0);
  std::vector<ServerRecord> servers = {{"old", "GONE", "1.2.3.4", 0, "Nobody", {}, 'A'}};
  EXPECT_EQ(t().NetGetServer(kServiceRecordSize, {"Nobody", 0, 0, 0}, servers), -16);
  EXPECT_TRUE(servers.empty());
}

// The private service belongs to another thread. A packet with TOTHREAD 0 is treated as if no such
// service existed (-17). The packet addressed to that thread is delivered, and the event number 7
// from the SERVICE record is posted to that thread's queue.
TEST_F(LocalServicesTest, PrivateServicesGetOnlyPacketsForTheirThread) {
  platform::EventQueue private_thread;
  SERVICE s{"Chat", private_thread.thread_number(), 7, kServiceStart | kServicePrivate};
  ASSERT_EQ(t().NetSetService(kServiceRecordSize, s), 0);
  EXPECT_EQ(TransportTestAccess::DeliverLocally(t(), Packet("Chat", 0)), -17);
  EXPECT_TRUE(node.fixture.Logged(
      "Received a packet for a local service that does not exist. Local ServiceName = Chat"));
  EXPECT_EQ(TransportTestAccess::DeliverLocally(
                t(), Packet("Chat", 0, 0, private_thread.thread_number())),
            0);
  // A zero timeout means the event must already be queued when DeliverLocally returns.
  EXPECT_EQ(private_thread.Take(std::chrono::milliseconds(0)), 7);
}

// With nothing pending, Receive answers -13. One delivered packet raises exactly one service
// event. Filters on a different service or sender answer -14 and leave the packet queued. The
// matching receive copies the payload and fields, after which the queue is empty again.
TEST_F(LocalServicesTest, ReceiveFiltersAndCopiesTheRecord) {
  ASSERT_EQ(node.Offer("Chat,Files"), 0);
  PACKET p;
  EXPECT_EQ(Receive(t(), p), -13);
  ASSERT_EQ(TransportTestAccess::DeliverLocally(t(), Packet("Files", 0)), 0);
  EXPECT_EQ(node.DrainEvents(), std::vector<std::int32_t>{LoopbackNode::kServiceEvent});
  EXPECT_EQ(Receive(t(), p, "Chat"), -14);
  EXPECT_EQ(Receive(t(), p, "", "SOMEONE"), -14);
  ASSERT_EQ(Receive(t(), p, "Files", "PC42"), 0);
  EXPECT_EQ(p.BINDATA, "payload");
  EXPECT_EQ(p.BINDATALEN, 7);
  EXPECT_EQ(p.COMMAND, 1000);
  EXPECT_EQ(p.FROMTHREAD, 77);
  EXPECT_EQ(p.DIRECTRESPONSE, kSender);
  EXPECT_EQ(p.FROMIP, "");  // the sender is not in the peer tables
  EXPECT_EQ(Receive(t(), p), -13);
}

// Packets of an ordered set are handed out in order, whatever order they
// arrive in.
TEST_F(LocalServicesTest, OrderedSetsComeOutInOrder) {
  ASSERT_EQ(node.Offer("Chat"), 0);
  // Per case: the packet numbers in arrival order, the events expected after each arrival, and the
  // events expected after collecting each number in turn.
  struct Case {
    std::vector<std::int32_t> arrival;
    std::vector<std::size_t> events_after_arrival;
    std::vector<std::size_t> events_after_collection;
  };
  const Case cases[] = {
      // 2 waits for 1; collecting 0 makes 2 ready.
      {{0, 2, 1}, {1, 0, 1}, {1, 0, 0}},
      // 1 waits for 0; collecting 0 makes it ready.
      {{1, 0}, {0, 1}, {1, 0}},
  };
  for (const Case& c : cases) {
    // The highest number is the one flagged kLastOfSet; for arrival {0, 2, 1} that is 2.
    const std::int32_t last = static_cast<std::int32_t>(c.arrival.size()) - 1;
    for (std::size_t i = 0; i < c.arrival.size(); ++i) {
      const std::int32_t n = c.arrival[i];
      // Under kOrderedSet, a packet that arrives ahead of its predecessor is held without an
      // event. In {0, 2, 1}, packet 2 raises none until packet 1 has come.
      ASSERT_EQ(TransportTestAccess::DeliverLocally(
                    t(), Packet("Chat", n, kOrderedSet | (n == last ? kLastOfSet : 0))),
                0);
      EXPECT_EQ(node.DrainEvents().size(), c.events_after_arrival[i]) << "after packet " << n;
    }
    // Collecting in ascending order must hand out each number next, whatever the arrival order
    // was.
    for (std::int32_t expected = 0; expected <= last; ++expected) {
      PACKET p;
      ASSERT_EQ(Receive(t(), p, "Chat"), 0) << expected;
      EXPECT_EQ(p.PACKETNUMBER, expected);
      EXPECT_EQ(node.DrainEvents().size(),
                c.events_after_collection[static_cast<std::size_t>(expected)])
          << expected;
    }
    PACKET p;
    EXPECT_EQ(Receive(t(), p), -13);
  }
  // The kLastOfSet packet ends the set, so its ordering entry is dropped and the next case's set
  // starts afresh.
  EXPECT_TRUE(node.fixture.Logged("This is a LastOfSet: deleting it from the qOrderInfo Queue"));
}

// After the callback window is closed and its thread has finished, the transport is shut down. A
// stop is logged and ignored with 0, a server lookup answers 0 rather than the -1 of a
// never-started transport, and a new start offer makes it active again.
TEST_F(LocalServicesTest, AStoppedTransportIgnoresStopsAndRestartsOnAStart) {
  ASSERT_EQ(node.Offer("Chat"), 0);
  ASSERT_EQ(t().NetCloseCallBackWindow(), 0);
  t().WaitForCallbackThread();
  EXPECT_EQ(node.Offer("Chat", kServiceStop), 0);
  EXPECT_TRUE(
      node.fixture.Logged("DLL already shutdown. Ignoring StopService for ServiceName = Chat"));
  std::vector<ServerRecord> servers;
  EXPECT_EQ(t().NetGetServer(kServiceRecordSize, {"Chat", 0, 0, 0}, servers), 0);
  EXPECT_FALSE(t().Active());

  ASSERT_EQ(node.Offer("Chat"), 0);
  EXPECT_TRUE(t().Active());
}

}  // namespace
}  // namespace wirelay
