// The transport lock is never held while the transport calls out (log sink,
// event queue) or waits on the network.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/loopback.h"

namespace wirelay {
namespace {

using testing_support::AnnouncementFrom;
using testing_support::Eventually;
using testing_support::FullListener;
using testing_support::LoopbackNode;
using testing_support::NodeFixture;
using testing_support::RawPeer;

constexpr char kChat[] = "Chat";

// A sink and an event queue that call back into the transport, as a window
// that logs and collects on the spot would.
TEST(TransportLock, SinksAndEventQueuesMayCallBackIntoTheTransport) {
  std::atomic<Transport*> self{nullptr};
  std::atomic<int> calls_back{0};
  std::mutex got_mutex;
  std::vector<std::string> got;
  LoopbackNode a(4, {"/netdlllogall"}, {}, [&](NodeFixture& f) {
    f.adjust_environment = [&](TransportEnvironment& env) {
      env.log_sink = [&](std::string_view) {
        if (Transport* t = self.load()) {
          (void)t->PeerNodes();
          ++calls_back;
        }
      };
      env.post_event = [&](std::int32_t, std::int32_t) {
        Transport* t = self.load();
        if (t == nullptr) return true;
        std::vector<ServerRecord> servers;
        t->NetGetServer(kServiceRecordSize, {kChat, 0, 0, 0}, servers);
        PACKET p;
        p.SERVICENAME = kChat;
        if (t->NetReceive(kPacketRecordSize, p) == 0) {
          std::lock_guard lock(got_mutex);
          got.push_back(p.BINDATA);
        }
        return true;
      };
    };
  });
  self = a.transport.get();
  a.Offer(kChat);
  a.Subscribe(kChat);
  LoopbackNode b;
  b.Offer(kChat);
  ASSERT_TRUE(Eventually([&] { return !b.Servers(kChat).empty(); }));

  PACKET p = testing_support::ChatPacket(b.Servers(kChat)[0].NETNAME, "hello");
  ASSERT_EQ(b.transport->NetASend(kPacketRecordSize, p), 0);
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(got_mutex);
    return got == std::vector<std::string>{"hello"};
  }));
  EXPECT_GT(calls_back.load(), 0);
  self = nullptr;
}

// Replies by TCP connect on the callback thread; the tables stay open to
// every other caller meanwhile.
TEST(TransportLock, AReplyThatCannotConnectHoldsNobodyUp) {
  LoopbackNode a(4, {"/netdlllogerrors"});
  ASSERT_EQ(a.Option(kNetSetBackProtocol, "1"), 0);
  a.Offer(kChat);
  FullListener full;
  RawPeer udp;
  udp.SendTo(a.DgPort(), AnnouncementFrom({4545, 4, 1, full.port(), udp.port()}, {kChat}, "HUNG"));
  ASSERT_TRUE(Eventually([&] { return !a.Servers(kChat).empty(); }));

  // The reply's connect waits up to three seconds; callers do not.
  std::chrono::steady_clock::duration longest{};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    const auto start = std::chrono::steady_clock::now();
    (void)a.Servers(kChat);
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
  }
  const auto longest_ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
  std::printf("longest NetGetServer wait while a reply connects: %lld ms\n",
              static_cast<long long>(longest_ms));
  EXPECT_LT(longest_ms, 1000);
  ASSERT_TRUE(
      Eventually([&] { return a.fixture.Logged("SSendMsg() : Error connecting to machine"); },
                 std::chrono::seconds(10)));
}

// Closing everything from another thread happens on the callback thread,
// which owns the sockets.
TEST(TransportLock, NetCloseAllFromAnotherThreadRunsOnTheCallbackThread) {
  std::mutex mutex;
  std::thread::id closed_on;
  LoopbackNode a(4, {"/netdlllogerrors"}, {}, [&](NodeFixture& f) {
    f.adjust_environment = [&](TransportEnvironment& env) {
      env.log_sink = [&](std::string_view line) {
        if (line.find("NetCloseAll() : Information: Closing Sockets") == std::string_view::npos)
          return;
        std::lock_guard lock(mutex);
        closed_on = std::this_thread::get_id();
      };
    };
  });
  a.Offer(kChat);
  EXPECT_EQ(a.transport->NetCloseAll(), 0);
  std::lock_guard lock(mutex);
  EXPECT_NE(closed_on, std::thread::id());
  EXPECT_NE(closed_on, std::this_thread::get_id());
  EXPECT_TRUE(a.transport->PeerServices().empty());
}

}  // namespace
}  // namespace wirelay
