// Delivery between two transports on loopback: throughput beside plain TCP
// on the same machine, the cost of long queues, and the latency of one packet.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/loopback.h"

namespace {

using testing_support::LoopbackNode;
using Clock = std::chrono::steady_clock;

// Both nodes offer this service; the sender finds the receiver through it.
constexpr char kService[] = "Bench";

// WaitUntilAcknowledged polls this count until it reaches zero.
std::uint32_t QueuedPackets(wirelay::Transport& t) {
  return wirelay::ReadOurNetStats(t).tables.qOutGoingPacketsList;
}

// A sender and a receiver that know each other.
struct Link {
  // Blocks, polling every millisecond with no time limit, until the sender lists a server for the
  // service.
  Link() {
    sender.Offer(kService);
    receiver.Offer(kService);
    std::vector<wirelay::ServerRecord> servers;
    while ((servers = sender.Servers(kService)).empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The receiver's name depends on the ports free when it started (those
    // of the previous run may linger): it is taken from what the sender heard.
    receiver_name = servers.front().NETNAME;
  }
  // The record is made once per size, as an application reuses its own.
  std::int32_t Send(std::size_t size, std::int32_t command) {
    // The record is rebuilt only when the size changes, so repeated sends of the same size reuse
    // it.
    if (packet.BINDATA.size() != size) {
      packet.TONETNAME = receiver_name;
      packet.SERVICENAME = kService;
      packet.BINDATA.assign(size, 'b');
      packet.BINDATALEN = static_cast<std::int32_t>(size);
    }
    // The command field carries the send's sequence number.
    packet.COMMAND = command;
    // The caller treats any nonzero result as a refused send.
    return sender.transport->NetASend(wirelay::kPacketRecordSize, packet);
  }
  // Collects until `count` packets have arrived in all.
  void ReceiveUntil(std::size_t count) {
    wirelay::PACKET p;
    while (received < count) {
      // Waits up to one second for an event, then drains every packet NetReceive gives (it returns
      // 0 for each one); `received` keeps counting across calls.
      if (!receiver.events.Take(std::chrono::milliseconds(1000))) continue;
      while (receiver.transport->NetReceive(wirelay::kPacketRecordSize, p) == 0) ++received;
    }
  }
  void WaitUntilAcknowledged() {
    while (QueuedPackets(*sender.transport) != 0)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }

  // Their own ticks send the acknowledgements, as between real nodes.
  LoopbackNode sender{4, {}, testing_support::kLiveTick};
  LoopbackNode receiver{4, {}, testing_support::kLiveTick};
  std::string receiver_name;
  wirelay::PACKET packet;
  std::size_t received = 0;
};

// Link setup, including discovery, happens before `start`, so only delivery is timed.
void TransportThroughput(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  // Small packets send 100,000 and 16 KiB packets send 10,000, e.g. 10,000 × 16,384 is 163.84 MB
  // of payload.
  const std::size_t count = size <= 1000 ? 100000 : 10000;
  for (auto _ : state) {
    Link link;
    const auto start = Clock::now();
    // The receiver thread starts before the first send, so arrivals are drained while sending goes
    // on.
    std::thread receive([&] { link.ReceiveUntil(count); });
    for (std::size_t i = 0; i < count; ++i) {
      if (link.Send(size, static_cast<std::int32_t>(i)) != 0) state.SkipWithError("send refused");
    }
    receive.join();
    const std::chrono::duration<double> took = Clock::now() - start;
    // UseManualTime makes this measured time the reported time.
    state.SetIterationTime(took.count());
    state.counters["packets_per_s"] = static_cast<double>(count) / took.count();
    state.counters["MB_per_s"] = static_cast<double>(count * size) / took.count() / 1e6;
  }
}

// Plain TCP on loopback, the same bytes in the same writes, read by a thread
// that only counts them: what the machine itself can do.
void RawTcpThroughput(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::size_t count = size <= 1000 ? 100000 : 10000;
  // kDataHeaderLen is added so the stream carries as many bytes as the transport's packets would.
  const std::size_t packet_size = size + wirelay::kDataHeaderLen;
  for (auto _ : state) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays zero, so bind takes a free port and getsockname reads it back.
    a.sin_addr.s_addr = testing_support::Ip("127.0.0.1");
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t length = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    const int writer = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(writer, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The connection already waits in the backlog of one, so accept returns at once.
    const int reader = ::accept(listener, nullptr, nullptr);

    const std::vector<std::uint8_t> packet(packet_size, 'r');
    const auto start = Clock::now();
    std::thread read([&] {
      std::vector<std::uint8_t> buffer(1 << 16);
      // The reader stops after all count × packet_size bytes, or on an error or a closed
      // connection.
      for (std::size_t total = 0; total < count * packet_size;) {
        const ssize_t n = ::recv(reader, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
      }
    });
    for (std::size_t i = 0; i < count; ++i)
      ::send(writer, packet.data(), packet.size(), MSG_NOSIGNAL);
    read.join();
    const std::chrono::duration<double> took = Clock::now() - start;
    ::close(writer);
    ::close(reader);
    ::close(listener);
    state.SetIterationTime(took.count());
    state.counters["packets_per_s"] = static_cast<double>(count) / took.count();
    // Only payload is counted, as in TransportThroughput, so the two figures compare directly.
    state.counters["MB_per_s"] = static_cast<double>(count * size) / took.count() / 1e6;
  }
}

void QueueAndAcknowledge(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    Link link;
    std::thread receive([&] { link.ReceiveUntil(count); });
    const auto start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) link.Send(100, static_cast<std::int32_t>(i));
    // Covers only the Send calls returning; `took` adds delivery and acknowledgement.
    const std::chrono::duration<double> queued = Clock::now() - start;
    receive.join();
    link.WaitUntilAcknowledged();
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    state.counters["queue_us_per_packet"] = queued.count() / static_cast<double>(count) * 1e6;
    state.counters["total_us_per_packet"] = took.count() / static_cast<double>(count) * 1e6;
  }
}

void SinglePacketLatency(benchmark::State& state) {
  constexpr int kSamples = 2000;
  for (auto _ : state) {
    Link link;
    std::vector<double> micros;
    wirelay::PACKET p;
    for (int i = 0; i < kSamples; ++i) {
      const auto start = Clock::now();
      link.Send(100, i);
      // Waits for one event, then reads a single packet, so only one packet is ever in flight.
      while (!link.receiver.events.Take(std::chrono::milliseconds(1000))) {
      }
      link.receiver.transport->NetReceive(wirelay::kPacketRecordSize, p);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    // With 2,000 samples the median is element 1,000 and the 99th percentile is element 1,980.
    state.SetIterationTime(micros[kSamples / 2] / 1e6);
    state.counters["median_us"] = micros[kSamples / 2];
    state.counters["p99_us"] = micros[kSamples * 99 / 100];
  }
}

// Five repetitions of one iteration each; only the aggregates are reported.
BENCHMARK(TransportThroughput)
    ->Arg(100)
    ->Arg(16384)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RawTcpThroughput)
    ->Arg(100)
    ->Arg(16384)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(QueueAndAcknowledge)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SinglePacketLatency)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
