// Round trips through the service objects (NetClient.Send -> Process ->
// reply) beside the same round trips made with transport calls alone, on
// loopback, one request at a time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>

#include "service_objects/net_client.h"
#include "support/loopback.h"
#include "support/object_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::LoopbackNode;

// Each timed iteration makes this many request-and-reply exchanges, and both rates below divide by
// it. For example, 2000 round trips in 0.5 s give 4000 round trips per second and 250 microseconds
// per round trip.
constexpr int kRoundTrips = 2000;

// Server side of the exchange. Its Process does nothing but set SENDREPLY, so the cost measured is
// the objects' own path.
class Echo final : public service_objects::NetClient {
 public:
  using NetClient::NetClient;
  void Process() override { SENDREPLY = true; }
};

// Client side. Process counts replies on the object's thread, while WaitFor runs on the benchmark
// thread, so the count is shared under the mutex.
class Caller final : public service_objects::NetClient {
 public:
  using NetClient::NetClient;
  void Process() override {
    std::lock_guard lock(mutex);
    ++replies;
    arrived.notify_one();
  }
  void WaitFor(int count) {
    std::unique_lock lock(mutex);
    // The predicate covers a reply that arrives before the wait begins, and also spurious wakeups.
    arrived.wait(lock, [&] { return replies >= count; });
  }
  std::mutex mutex;
  std::condition_variable arrived;
  int replies = 0;
};

void ObjectRoundTrips(benchmark::State& state) {
  for (auto _ : state) {
    // The nodes and objects are built anew for each iteration. Their setup falls outside the
    // manually timed span.
    LoopbackNode server_node{4, {}, testing_support::kLiveTick};
    LoopbackNode client_node{4, {}, testing_support::kLiveTick};
    testing_support::OnThread<Echo> echo(*server_node.transport);
    testing_support::OnThread<Caller> caller(*client_node.transport);
    echo.Do([](Echo& e) { e.Init("Echo", wirelay::kServiceStart); });
    caller.Do([](Caller& c) { c.Init("Echo", wirelay::kServiceStart); });
    bool found = false;
    // Polls, without sleeping, until the caller sees an Echo server, so no timed send goes out
    // before discovery.
    while (!found) {
      caller.Do([&](Caller& c) {
        c.GetServers();
        found = !c.SERVERS->empty();
      });
    }
    const auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
      caller.Do([](Caller& c) {
        // Resetting PACKET stops fields of the last reply from leaking into the next request. The
        // 100-byte payload matches TransportRoundTrips.
        c.PACKET = wirelay::PACKET{};
        c.PACKET.BINDATA.assign(100, 'o');
        c.PACKET.BINDATALEN = 100;
        c.Send();
      });
      // Waits for reply i+1 before the next send, which keeps exactly one request in flight.
      caller.object->WaitFor(i + 1);
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    state.counters["round_trips_per_s"] = kRoundTrips / took.count();
    state.counters["round_trip_us"] = took.count() / kRoundTrips * 1e6;
  }
}

// The same exchange with NetASend and NetReceive only.
void TransportRoundTrips(benchmark::State& state) {
  for (auto _ : state) {
    LoopbackNode a{4, {}, testing_support::kLiveTick};
    LoopbackNode b{4, {}, testing_support::kLiveTick};
    a.Offer("Echo");
    b.Offer("Echo");
    // Both nodes must see an Echo offer before timing starts.
    while (a.Servers("Echo").empty() || b.Servers("Echo").empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool> stop{false};
    std::thread echo([&] {
      wirelay::PACKET p;
      while (!stop) {
        if (!b.events.Take(std::chrono::milliseconds(50))) continue;
        // Drains every queued packet, marks each one as a response and sends it back. The packet
        // is cleared before the next receive.
        while (b.transport->NetReceive(wirelay::kPacketRecordSize, p) == 0) {
          p.OPTIONS |= wirelay::kNetResponse;
          b.transport->NetASend(wirelay::kPacketRecordSize, p);
          p = wirelay::PACKET{};
        }
      }
    });
    wirelay::PACKET request;
    request.TONETNAME = "pc12";
    request.SERVICENAME = "Echo";
    request.BINDATA.assign(100, 'o');
    request.BINDATALEN = 100;
    const auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
      a.transport->NetASend(wirelay::kPacketRecordSize, request);
      wirelay::PACKET reply;
      // Retries until a reply is received, waiting up to 50 ms on the event queue between tries.
      while (a.transport->NetReceive(wirelay::kPacketRecordSize, reply) != 0) {
        a.events.Take(std::chrono::milliseconds(50));
      }
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    // The echo thread is stopped only after the clock is read, so its shutdown, which can take up
    // to 50 ms, is not measured.
    stop = true;
    echo.join();
    state.SetIterationTime(took.count());
    state.counters["round_trips_per_s"] = kRoundTrips / took.count();
    state.counters["round_trip_us"] = took.count() / kRoundTrips * 1e6;
  }
}

// Each of the three repetitions builds its nodes once and times 2000 round trips. Only the
// aggregates are reported.
BENCHMARK(ObjectRoundTrips)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TransportRoundTrips)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
