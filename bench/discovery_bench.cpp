// How fast N nodes on loopback, all started at once as an office does at
// nine, come to list each other, counted from the first start and from the
// last; the CPU each node spends until then; and what one announcement cycle
// costs each node in CPU time (which should grow linearly with N).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/test_environment.h"
#include "support/transport_access.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kStarters = 8;

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Node {
  testing_support::NodeFixture fixture;
  std::unique_ptr<wirelay::Transport> transport;

  Node(std::uint16_t dg_base, std::uint16_t s_base, int instances) {
    fixture.host.interfaces = {testing_support::Ip("127.0.0.1")};
    fixture.tick_period = testing_support::kLiveTick;
    auto environment = fixture.Environment();
    environment.log_sink = nullptr;
    transport = std::make_unique<wirelay::Transport>(std::move(environment));
    Set(wirelay::kNetSetDgPort, dg_base);
    Set(wirelay::kNetSetSPort, s_base);
    Set(wirelay::kNetSetMaxInstances, instances);
  }
  ~Node() {
    transport->NetCloseCallBackWindow();
    transport->WaitForCallbackThread();
  }
  void Set(std::int32_t code, int value) {
    std::string text = std::to_string(value) + std::string(20, ' ');
    transport->NetOptions(code, std::span<char>(text.data(), text.size()));
  }
  std::size_t ServersOfChat() {
    std::vector<wirelay::ServerRecord> servers;
    transport->NetGetServer(wirelay::kServiceRecordSize, {"Chat", 0, 0, 0}, servers);
    return servers.size();
  }
  std::uint32_t BytesReceived() { return transport->counters().BYTESRECEIVED; }
};

// Waits until no node has received anything for a while.
void WaitForQuiet(std::vector<std::unique_ptr<Node>>& nodes) {
  std::uint64_t last = 0;
  for (int quiet = 0; quiet < 10;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::uint64_t total = 0;
    for (auto& n : nodes) total += n->BytesReceived();
    quiet = total == last ? quiet + 1 : 0;
    last = total;
  }
}

void DiscoveryConvergence(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto dg_base = static_cast<std::uint16_t>(30000 + (::getpid() % 200) * 150);
  const auto s_base = static_cast<std::uint16_t>(dg_base + 70);
  for (auto _ : state) {
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < count; ++i) nodes.push_back(std::make_unique<Node>(dg_base, s_base, count));

    const auto start = Clock::now();
    const double start_cpu = ProcessCpuSeconds();
    // Each machine of an office starts its own node: here several threads
    // start them, so one start waiting for its node's thread does not hold
    // up the rest.
    std::vector<std::thread> starters;
    for (std::size_t first = 0; first < kStarters; ++first) {
      starters.emplace_back([&nodes, first] {
        for (std::size_t i = first; i < nodes.size(); i += kStarters) {
          nodes[i]->transport->NetSetService(wirelay::kServiceRecordSize,
                                             {"Chat", 0, 0, wirelay::kServiceStart});
        }
      });
    }
    for (auto& starter : starters) starter.join();
    const std::chrono::duration<double> starting = Clock::now() - start;
    // A listing missed at start is only mended at the next announcement
    // cycle, minutes away: past the deadline it counts as lost.
    const auto deadline = start + std::chrono::seconds(20);
    // Asking a node for its list costs CPU the nodes need, so a node that
    // lists everyone is not asked again: nothing drops out within seconds.
    std::vector<Node*> waiting;
    for (auto& n : nodes) waiting.push_back(n.get());
    std::size_t missing = 0;
    do {
      missing = 0;
      std::erase_if(waiting, [&](Node* n) {
        const std::size_t listed = n->ServersOfChat();
        missing += static_cast<std::size_t>(count - 1) - listed;
        return listed == static_cast<std::size_t>(count - 1);
      });
      if (missing != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (missing != 0 && Clock::now() < deadline);
    const std::chrono::duration<double> converged = Clock::now() - start;
    const double converge_cpu = ProcessCpuSeconds() - start_cpu;
    if (missing != 0) {
      state.SkipWithError((std::to_string(missing) + " listings missing after 20 s").c_str());
      break;
    }
    WaitForQuiet(nodes);

    // One announcement cycle on every node, and everything it sets off.
    const double cpu_before = ProcessCpuSeconds();
    for (auto& n : nodes) wirelay::TransportTestAccess::RunTicks(*n->transport, 1201);
    WaitForQuiet(nodes);
    const double cycle_cpu = ProcessCpuSeconds() - cpu_before;

    state.SetIterationTime(converged.count());
    // Here every node's work shares this machine's cores, so the starts
    // themselves take most of the time; on an office network each node has
    // its own, and needs its share of the CPU figure.
    state.counters["start_ms"] = starting.count() * 1e3;
    state.counters["after_last_start_ms"] = (converged - starting).count() * 1e3;
    state.counters["converge_cpu_ms_per_node"] = converge_cpu / count * 1e3;
    state.counters["cycle_cpu_us_per_node"] = cycle_cpu / count * 1e6;
  }
}

BENCHMARK(DiscoveryConvergence)
    ->Arg(50)
    ->Arg(100)
    ->Arg(250)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
